#!/usr/bin/env bash
# Configures and builds both builds: build/win64 (the product) and build/native
# (sanitizers). Extra arguments go to the native and Windows configure steps.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KS_JOBS:-$(nproc)}  # KS_JOBS caps parallel compiles

# ccache, where installed, shares compiled objects between builds and clones.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() {  # folder, cmake arguments...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
  fi
}

configure "$root/build/win64" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh;--prefix;$root/build/win64/wineprefix"
configure "$root/build/native" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++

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
