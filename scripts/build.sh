#!/usr/bin/env bash
# Configures and builds.
#
#   build.sh        both builds in full: build/win64 (the product, its tools
#                   and the Windows tests) and build/native (sanitizers, the
#                   native tests and benchmarks); what scripts/test.sh runs.
#                   Extra arguments go to both configure steps.
#   build.sh game   only what the main job (scripts/run.sh) needs: in
#                   build/win64 the engine kestrune.exe, the game library
#                   core.vrx, the launcher, the start-up script images and
#                   dlgdriver.exe (and wine_warmup.exe, which holds the Wine
#                   session); in build/tools, a plain native build without
#                   the sanitizers, the data generator mkgamedata and the set
#                   it writes (build/tools/gamedata, again only when the
#                   generator changed).
#   build.sh demo   only the engine demo of "run.sh demo" (build/win64/demo).
#   With game or demo, the compilers' output goes to build/build.log and a
#   progress line ("build: win64 step N of M") is printed at least every ten
#   seconds while a build runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KS_JOBS:-$(nproc)}  # KS_JOBS caps parallel compiles
mode=all
case "${1:-}" in
  game | demo) mode=$1; shift ;;
esac

# ccache, where installed, shares compiled objects between builds and clones.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() {  # folder, cmake arguments...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    [ "$mode" = all ] || echo "build: configuring ${dir#"$root"/}"
    cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  fi
}

win64_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh;--prefix;$root/build/win64/wineprefix")

if [ "$mode" != all ]; then
  log=$root/build/build.log
  mkdir -p "$root/build"
  : >"$log"
  # Ninja's lines go to the log; the terminal gets one progress line at most
  # every ten seconds and the last one.
  progress() {  # name
    local line last=-10 n m
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$log"
      if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
        n=${BASH_REMATCH[1]} m=${BASH_REMATCH[2]}
        # (Step 0 is ninja's own check of the source globs.)
        if ((n > 0 && (SECONDS - last >= 10 || n == m))); then
          echo "build: $1 step $n of $m"
          last=$SECONDS
        fi
      fi
    done
  }
  build() {  # folder, name, targets...
    local dir=$1 name=$2; shift 2
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    echo "build: $name (${dir#"$root"/}): $*"
    if ! cmake --build "$dir" -j "$jobs" "${targets[@]}" 2>&1 | progress "$name"; then
      echo "build: $name failed; the end of build/build.log:" >&2
      tail -n 30 "$log" >&2
      exit 1
    fi
  }
  if [ "$mode" = game ]; then
    configure "$root/build/tools" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DKS_SANITIZE=OFF \
      -DKS_RUN_LOOP_PROFILE=OFF -DCMAKE_BUILD_TYPE=Release
    build "$root/build/tools" tools mkgamedata gamedata
  fi
  configure "$root/build/win64" "${win64_args[@]}"
  if [ "$mode" = game ]; then
    build "$root/build/win64" win64 kestrune_game launcher wine_warmup
  else
    build "$root/build/win64" win64 kestrune_demo demo wine_warmup
  fi
  exit 0
fi

configure "$root/build/win64" "${win64_args[@]}" "$@"
configure "$root/build/native" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "$@"

cmake --build "$root/build/native" -j "$jobs"
cmake --build "$root/build/win64" -j "$jobs"

# The game data set beside the Windows build: the native generator's bytes are
# the Windows one's (tools_mkgamedata_cli checks one golden hash in both
# builds), so it is written again only when the native set is newer.
if [ ! -f "$root/build/win64/gamedata.stamp" ] ||
   [ "$root/build/native/gamedata.stamp" -nt "$root/build/win64/gamedata.stamp" ]; then
  rm -rf "$root/build/win64/gamedata"
  "$root/build/native/tools/mkgamedata/mkgamedata" --out "$root/build/win64/gamedata" >/dev/null
  touch "$root/build/win64/gamedata.stamp"
fi
