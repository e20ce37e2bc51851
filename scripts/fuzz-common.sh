# What scripts/fuzz.sh and scripts/fuzz-coverage.sh share (sourced, with
# $root set to the source tree): configuring and building a clang fuzz build,
# listing its fuzzers, filling a fuzzer's corpus with its seeds, its libFuzzer
# options, and running a function over many fuzzers a few at a time.
#
# Per fuzzer NAME, under tests/fuzz/:
#   NAME/          small committed inputs, copied into the corpus
#   NAME.dict      a dictionary, passed with -dict=
#   NAME.options   further libFuzzer options, one a line (-max_len=65536 where
#                  a reader's cost grows with the count of its records)
# and, for all of them, lsan.supp (leak suppressions of third-party libraries)
# and a generator program NAME_seeds (native build, or the fuzz build itself),
# run with the corpus folder as its argument.

# Leaks inside third-party libraries that the fuzzers reach (see the file).
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# fuzz_build DIR [CMAKE ARGUMENTS...]: configures DIR once, then builds it.
fuzz_build() {
  local dir=$1 launcher=()
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
      -DKS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
  fi
  local jobs=${KS_JOBS:-$(nproc)}
  # The build's output goes to DIR/build.log; a failure shows its errors.
  cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 ||
    { grep -E -A5 'FAILED|error' "$dir/build.log" | head -40; return 1; }
}

# fuzz_list DIR: the fuzzer programs of a build, one a line.
fuzz_list() {
  find "$1" -type f -executable -name 'fuzz_*' ! -name '*_seeds' ! -name '*.so' | sort
}

# fuzz_seed NAME CORPUS GENERATOR-FOLDERS...: the committed inputs and the
# seeds of the first NAME_seeds found in the folders.
fuzz_seed() {
  local name=$1 corpus=$2 gen
  shift 2
  mkdir -p "$corpus"
  [ -d "$root/tests/fuzz/$name" ] && cp -n "$root/tests/fuzz/$name"/* "$corpus"/ 2>/dev/null
  gen=$(find "$@" -type f -executable -name "${name}_seeds" 2>/dev/null | head -n 1)
  [ -z "$gen" ] || "$gen" "$corpus" >/dev/null
}

# fuzz_options NAME: the dictionary and options of a fuzzer, one a line.
fuzz_options() {
  [ -f "$root/tests/fuzz/$1.dict" ] && echo "-dict=$root/tests/fuzz/$1.dict"
  [ -f "$root/tests/fuzz/$1.options" ] && grep -v '^[[:space:]]*\(#\|$\)' "$root/tests/fuzz/$1.options"
  return 0
}

# fuzz_parallel JOBS FUNCTION ITEMS...: FUNCTION ITEM for every item, JOBS at once.
fuzz_parallel() {
  local jobs=$1 function=$2 running=0 item
  shift 2
  for item in "$@"; do
    if [ $running -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
    "$function" "$item" &
    running=$((running + 1))
  done
  wait
}
