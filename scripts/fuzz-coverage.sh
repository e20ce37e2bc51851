#!/usr/bin/env bash
# What the fuzzers reach: builds the fuzzers of a source tree with clang's
# source-based coverage (build/fuzz-cov), runs each for a fixed time from its
# seeds alone (a fresh corpus: committed inputs and its NAME_seeds generator),
# replays the corpus it grew, merges the profiles of all fuzzers and prints a
# table of the line, function and region coverage of every source file of the
# engine they reach (tests and libraries left out).
#   scripts/fuzz-coverage.sh [SOURCE_TREE]      table of one tree (default: this one)
#   scripts/fuzz-coverage.sh --table [SOURCE_TREE]   the table of the last run again
#   scripts/fuzz-coverage.sh --compare BEFORE AFTER   two such tables side by side
#                    (lines and regions covered, before and after)
#   KS_FUZZ_SECONDS  time per fuzzer (default 60)
#   KS_FUZZ_JOBS     fuzzers run at once (default: half the processors)
# Generators come from the coverage build or the tree's build/native.
set -uo pipefail

if [ "${1:-}" = "--compare" ]; then
  # Rows "file lines line% functions% regions%" of both tables, joined by file.
  join -a 1 -a 2 -e - -o 0,1.2,1.3,1.5,2.2,2.3,2.5 \
    <(grep -v '^#' "$2" | sort -k1,1) <(grep -v '^#' "$3" | sort -k1,1) |
    awk 'BEGIN { printf "%-40s %6s %8s %8s %8s %8s\n", "file", "lines", "lines%", "", "regions%", ""
                 printf "%-40s %6s %8s %8s %8s %8s\n", "", "", "before", "after", "before", "after" }
         { printf "%-40s %6s %8s %8s %8s %8s\n", $1, ($5 == "-" ? $2 : $5), $3, $6, $4, $7 }'
  exit 0
fi

table_only=0
if [ "${1:-}" = "--table" ]; then
  table_only=1
  shift
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=$(cd "${1:-$here}" && pwd)
# The shared helpers of this script's own tree work on any tree through $root.
. "$here/scripts/fuzz-common.sh"
secs=${KS_FUZZ_SECONDS:-60}
jobs=${KS_FUZZ_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
dir="$root/build/fuzz-cov"
cov=(-fprofile-instr-generate -fcoverage-mapping)
[ $table_only -eq 1 ] || fuzz_build "$dir" "-DCMAKE_C_FLAGS=${cov[*]}" "-DCMAKE_CXX_FLAGS=${cov[*]}" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" || exit 1
mapfile -t fuzzers < <(fuzz_list "$dir")
[ ${#fuzzers[@]} -gt 0 ] || { echo "fuzz-coverage: no fuzzers built" >&2; exit 1; }

[ $table_only -eq 1 ] || rm -rf "$dir/corpus" "$dir/profiles"
mkdir -p "$dir/profiles"

# Grows a fresh corpus for the set time, then replays it once to record the
# profile (a run stopped by a finding writes none).
run_one() {
  local f=$1 name corpus options
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  # Generators of this build are instrumented too: their profiles go nowhere.
  LLVM_PROFILE_FILE=/dev/null fuzz_seed "$name" "$corpus" "$dir" "$root/build/native"
  mapfile -t options < <(fuzz_options "$name")
  mkdir -p "$dir/work/$name"
  (cd "$dir/work/$name" &&
    LLVM_PROFILE_FILE=/dev/null "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      "${options[@]}" "$corpus" >"$dir/$name.log" 2>&1
    LLVM_PROFILE_FILE="$dir/profiles/$name.profraw" "$f" -runs=0 -timeout=10 -rss_limit_mb=2048 \
      "${options[@]}" "$corpus" >>"$dir/$name.log" 2>&1)
  echo "fuzz-coverage: $name $(ls "$corpus" | wc -l) corpus files" >&2
}
[ $table_only -eq 1 ] || fuzz_parallel "$jobs" run_one "${fuzzers[@]}"

llvm-profdata merge -sparse "$dir"/profiles/*.profraw -o "$dir/merged.profdata" || exit 1
objects=("${fuzzers[0]}")
for f in "${fuzzers[@]:1}"; do objects+=(-object "$f"); done
echo "# fuzz coverage of $root: ${#fuzzers[@]} fuzzers, ${secs} s each"
echo "# file lines line% functions% regions%"
# Per file: lines, and the percentages of lines, functions and regions.
llvm-cov export -summary-only -instr-profile "$dir/merged.profdata" "${objects[@]}" |
  python3 -c '
import json, os, sys
root = sys.argv[1] + "/"
rows = {}
for data in json.load(sys.stdin)["data"]:
    for f in data["files"]:
        name = os.path.normpath(os.path.join(sys.argv[2], f["filename"]))
        if not name.startswith(root):
            continue
        name = name[len(root):]
        if name.split("/")[0] in ("tests", "build") or "_gtest" in name:
            continue
        s = f["summary"]
        if s["lines"]["count"] > 0:
            rows[name] = "%s %d %.2f %.2f %.2f" % (name, s["lines"]["count"], s["lines"]["percent"],
                                                   s["functions"]["percent"], s["regions"]["percent"])
print("\n".join(rows[k] for k in sorted(rows)))
' "$root" "$dir"
