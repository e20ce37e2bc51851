#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# bounded time, several at once. Seeds, dictionaries and options of a fuzzer
# NAME: see scripts/fuzz-common.sh (tests/fuzz/NAME/, NAME.dict, NAME.options
# and the generator NAME_seeds of the native build).
#   KS_FUZZ_SECONDS  time per fuzzer (default 30)
#   KS_FUZZ_JOBS     fuzzers run at once (default: every processor; each
#                    fuzzer is one process, and the test run runs nothing
#                    beside them)
# Fails when the build fails, when no fuzzer was built, or when any fuzzer
# finds a crash, a leak, a timeout or any sanitizer report: the fuzz build
# makes every report fatal, and a log that shows one fails the run even so.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/fuzz-common.sh"
secs=${KS_FUZZ_SECONDS:-30}
jobs=${KS_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1
dir="$root/build/fuzz"
fuzz_build "$dir" || exit 1

mapfile -t fuzzers < <(fuzz_list "$dir")
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers built"
  echo "fuzz: 0 passed, 1 failed"
  exit 1
fi

# What a sanitizer or libFuzzer prints when it finds a fault.
report='^(==[0-9]+==ERROR: |SUMMARY: |.*: runtime error: )'

# Runs one fuzzer; its verdict goes to $dir/NAME.result ("ok ..." or "FAILED").
run_one() {
  local f=$1 name corpus log options
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  log="$dir/$name.log"
  fuzz_seed "$name" "$corpus" "$root/build/native" "$dir"
  mapfile -t options < <(fuzz_options "$name")
  # Each fuzzer works in a folder of its own: some write files while they run.
  mkdir -p "$dir/work/$name"
  if (cd "$dir/work/$name" && "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "${options[@]}" "$corpus" >"$log" 2>&1) && ! grep -Eq "$report" "$log"; then
    echo "ok ($(grep -c . "$log") log lines, $(ls "$corpus" | wc -l) corpus files)" >"$dir/$name.result"
  else
    echo "FAILED" >"$dir/$name.result"
  fi
}

rm -f "$dir"/*.result
fuzz_parallel "$jobs" run_one "${fuzzers[@]}"

passed=0 failed=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  result=$(cat "$dir/$name.result" 2>/dev/null || echo FAILED)
  if [[ $result == ok* ]]; then
    echo "fuzz: $name $result"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED"
    tail -n 40 "$dir/$name.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
