#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs every test: the native build
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under
# Wine, then each fuzzer for a bounded time. Exits non-zero on any failure and
# ends with one summary line over all of them.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logs="$root/build/logs"
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1
mkdir -p "$logs"

status=0
echo "== native tests (ASan, UBSan)"
(cd "$root/build/native" && ctest -j "$(nproc)" --output-on-failure) 2>&1 | tee "$logs/native.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

echo "== Windows tests (Wine)"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix" || exit 1
(cd "$root/build/win64" && ctest -j "$(nproc)" --output-on-failure) 2>&1 | tee "$logs/win64.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
"$root/scripts/wine-session.sh" stop "$prefix"

echo "== fuzzers"
"$root/scripts/fuzz.sh" 2>&1 | tee "$logs/fuzz.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

# One closing line over both test runs and the fuzzers.
passed=0 failed=0
for f in native win64; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/$f.log" | tail -n 1)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
done
line=$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed' "$logs/fuzz.log" | tail -n 1)
if [ -n "$line" ]; then
  passed=$((passed + $(sed -E 's/fuzz: ([0-9]+) passed.*/\1/' <<<"$line")))
  failed=$((failed + $(sed -E 's/.*passed, ([0-9]+) failed.*/\1/' <<<"$line")))
fi
[ $failed -eq 0 ] || status=1
echo "all: $passed passed, $failed failed"
exit $status
