#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# bounded time. Seeds for a fuzzer NAME come from tests/fuzz/NAME/ (small
# committed inputs) and from a generator program NAME_seeds built in the native
# build, which is run with the corpus folder as its argument.
#   KS_FUZZ_SECONDS  time per fuzzer (default 30)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
secs=${KS_FUZZ_SECONDS:-30}
dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$dir" -j "$(nproc)" >/dev/null || { cmake --build "$dir" 2>&1 | tail -20; exit 1; }

mapfile -t fuzzers < <(find "$dir" -type f -executable -name 'fuzz_*' ! -name '*_seeds' ! -name '*.so' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers built"
  exit 0
fi

passed=0 failed=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$root/tests/fuzz/$name" ] && cp -n "$root/tests/fuzz/$name"/* "$corpus"/ 2>/dev/null
  gen=$(find "$root/build/native" -type f -executable -name "${name}_seeds" | head -n 1)
  [ -n "$gen" ] && "$gen" "$corpus" >/dev/null
  log="$dir/$name.log"
  if (cd "$dir" && "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" >"$log" 2>&1); then
    echo "fuzz: $name ok ($(grep -c . "$log") log lines, $(ls "$corpus" | wc -l) corpus files)"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
