#!/usr/bin/env bash
# Checks the test scripts: wine-session.sh stops only the Xvfb its prefix
# started (another run's Xvfb on a display of its own, or on the display the
# session was told to use, keeps running), and fuzz.sh fails when it built no
# fuzzer or when a fuzzer's log shows a sanitizer report, even from a run that
# ended well.
#   scripts_test.sh SOURCE_ROOT WORK_FOLDER
set -uo pipefail
src=${1:?source root}
work=${2:?work folder}
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

alive() { kill -0 "$1" 2>/dev/null && grep -qa Xvfb "/proc/$1/cmdline" 2>/dev/null; }

# Another run's Xvfb, on a free display.
setsid sh -c 'echo $$ >"$0"; exec Xvfb -displayfd 9 -screen 0 64x64x24 -nolisten tcp' \
  "$work/other.pid" >/dev/null 2>&1 </dev/null 9>"$work/other.display" &
for _ in $(seq 100); do
  [ -s "$work/other.display" ] && [ -s "$work/other.pid" ] && break
  sleep 0.1
done
other_pid=$(cat "$work/other.pid" 2>/dev/null)
other_display=$(head -n 1 "$work/other.display" 2>/dev/null)
[ -n "$other_pid" ] && [ -n "$other_display" ] || { echo "FAIL: cannot start an Xvfb"; exit 1; }
cleanup() { kill "$other_pid" 2>/dev/null; }
trap cleanup EXIT

# 1. A session told to use the other run's display uses it and leaves it running.
prefix="$work/prefix-fixed"
( unset DISPLAY; export KS_XVFB_DISPLAY=$other_display
  source "$src/scripts/wine-env.sh" "$prefix"
  ks_wine_display_ready
  [ "$DISPLAY" = ":$other_display" ] ) || fail "the fixed display was not used"
( unset DISPLAY; export KS_XVFB_DISPLAY=$other_display
  WINESERVER=true bash "$src/scripts/wine-session.sh" stop "$prefix" >/dev/null 2>&1 )
alive "$other_pid" || fail "stopping a session killed an Xvfb it did not start"

# 2. A session of its own starts its own Xvfb and stops exactly that one.
prefix="$work/prefix-own"
own=$( unset DISPLAY KS_XVFB_DISPLAY
  source "$src/scripts/wine-env.sh" "$prefix"
  ks_wine_display_ready && echo "$DISPLAY $(cut -d' ' -f2 "$prefix/xvfb")" )
own_display=${own%% *}
own_pid=${own##* }
[ -n "$own_display" ] && [ "$own_display" != ":$other_display" ] ||
  fail "no display of its own ($own)"
alive "$own_pid" || fail "the session's Xvfb is not running ($own)"
xdpyinfo -display "$own_display" >/dev/null 2>&1 || fail "the session's display does not answer"
( unset DISPLAY KS_XVFB_DISPLAY
  bash "$src/scripts/wine-session.sh" stop "$prefix" >/dev/null 2>&1 )
for _ in $(seq 50); do alive "$own_pid" || break; sleep 0.1; done
alive "$own_pid" && fail "the session's own Xvfb still runs after stop"
alive "$other_pid" || fail "stopping a session killed another run's Xvfb"

# 3. fuzz.sh over a tree that declares no fuzzer fails.
tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$src/scripts/fuzz.sh" "$src/scripts/fuzz-common.sh" "$tree/scripts/"
cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(nofuzz CXX)
CMAKE
if KS_FUZZ_SECONDS=1 bash "$tree/scripts/fuzz.sh" >"$work/fuzz.log" 2>&1; then
  fail "fuzz.sh passed without a fuzzer: $(tail -n 3 "$work/fuzz.log")"
fi
grep -q "no fuzzers built" "$work/fuzz.log" || fail "fuzz.sh did not say why: $(cat "$work/fuzz.log")"

# 4. A fuzzer whose run ends well but whose log holds a sanitizer report fails
# the run; one with a clean log passes.
rm -rf "$tree/build"
cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(reports CXX)
add_executable(fuzz_quiet quiet.cpp)
add_executable(fuzz_report report.cpp)
CMAKE
echo '#include <cstdio>
int main() { std::puts("Done 10 runs in 1 second(s)"); }' >"$tree/quiet.cpp"
echo '#include <cstdio>
int main() { std::fputs("report.cpp:2:5: runtime error: signed integer overflow\n", stderr); }' >"$tree/report.cpp"
if KS_FUZZ_SECONDS=1 bash "$tree/scripts/fuzz.sh" >"$work/fuzz.log" 2>&1; then
  fail "fuzz.sh passed a sanitizer report: $(cat "$work/fuzz.log")"
fi
grep -q "fuzz: fuzz_report FAILED" "$work/fuzz.log" || fail "the report did not fail its fuzzer: $(cat "$work/fuzz.log")"
grep -q "fuzz: fuzz_quiet ok" "$work/fuzz.log" || fail "a clean fuzzer failed: $(cat "$work/fuzz.log")"

[ $failures -eq 0 ] && echo "scripts: all checks passed"
exit $failures
