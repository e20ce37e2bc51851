#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for a
# bounded time, several at once. Seeds for a fuzzer NAME come from
# tests/fuzz/NAME/ (small committed inputs) and from a generator program
# NAME_seeds built in the native build, which is run with the corpus folder as
# its argument; a dictionary tests/fuzz/NAME.dict is passed when present.
#   KS_FUZZ_SECONDS  time per fuzzer (default 30)
#   KS_FUZZ_JOBS     fuzzers run at once (default: half the processors)
# Fails when the build fails, when no fuzzer was built, or when any fuzzer
# finds a crash, a leak or a timeout.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
secs=${KS_FUZZ_SECONDS:-30}
jobs=${KS_FUZZ_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  launcher=()  # ccache, where installed, shares objects between builds
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DKS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$dir" -j "$(nproc)" >/dev/null || { cmake --build "$dir" 2>&1 | tail -20; exit 1; }

mapfile -t fuzzers < <(find "$dir" -type f -executable -name 'fuzz_*' ! -name '*_seeds' ! -name '*.so' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers built"
  echo "fuzz: 0 passed, 1 failed"
  exit 1
fi

# Runs one fuzzer; its verdict goes to $dir/NAME.result ("ok ..." or "FAILED").
run_one() {
  local f=$1 name corpus gen log dict=()
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  log="$dir/$name.log"
  mkdir -p "$corpus"
  [ -d "$root/tests/fuzz/$name" ] && cp -n "$root/tests/fuzz/$name"/* "$corpus"/ 2>/dev/null
  gen=$(find "$root/build/native" -type f -executable -name "${name}_seeds" 2>/dev/null | head -n 1)
  [ -n "$gen" ] && "$gen" "$corpus" >/dev/null
  [ -f "$root/tests/fuzz/$name.dict" ] && dict=(-dict="$root/tests/fuzz/$name.dict")
  # Each fuzzer works in a folder of its own: some write files while they run.
  mkdir -p "$dir/work/$name"
  if (cd "$dir/work/$name" && "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "${dict[@]}" "$corpus" >"$log" 2>&1); then
    echo "ok ($(grep -c . "$log") log lines, $(ls "$corpus" | wc -l) corpus files)" >"$dir/$name.result"
  else
    echo "FAILED" >"$dir/$name.result"
  fi
}

rm -f "$dir"/*.result
running=0
for f in "${fuzzers[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$f" &
  running=$((running + 1))
done
wait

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
