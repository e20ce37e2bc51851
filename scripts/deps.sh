#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build as static
# MinGW-w64 (x86_64) libraries from Debian's source packages:
#   libpng1.6, libjpeg-turbo (the IJG 6b API, its default), libogg, libvorbis.
# zlib comes prebuilt from Debian's libz-mingw-w64-dev (/usr/x86_64-w64-mingw32).
#
# Everything lives outside the checkout, in the cache folder
#   ${KS_DEPS_DIR:-/var/cache/kestrune-deps}
#     mingw64/   install prefix: include/, lib/ (libpng16.a libjpeg.a libogg.a
#                libvorbis.a libvorbisfile.a), one .stamp-<package> per library
#     src/       unpacked Debian sources (apt-get source), build/  build trees,
#     log/       one log per library (shown when a step fails)
# cmake/KsDeps.cmake reads the same folder (configure with -DKS_DEPS_DIR=... to
# use another one).
#
# Idempotent: a library whose stamp matches this recipe and the toolchain file
# is skipped, so a second run prints nothing and takes well under a second.
# The first run enables deb-src, runs apt-get update and installs dpkg-dev and
# nasm (libjpeg-turbo's SIMD code) if they are missing; it needs root for that.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

deps_dir=${KS_DEPS_DIR:-/var/cache/kestrune-deps}
prefix=$deps_dir/mingw64
toolchain=$root/cmake/toolchain-mingw64.cmake
triple=x86_64-w64-mingw32
jobs=$(nproc)

# Bump a number to rebuild that library with a changed recipe.
declare -A recipe=([libogg]=1 [libvorbis]=1 [libpng1.6]=1 [libjpeg-turbo]=1)
packages=(libogg libvorbis libpng1.6 libjpeg-turbo)

toolchain_sum=$(sha256sum "$toolchain" | cut -c1-16)
stamp_text() { echo "recipe=${recipe[$1]} toolchain=$toolchain_sum"; }
stamp_ok() { [ "$(cat "$prefix/.stamp-$1" 2>/dev/null)" = "$(stamp_text "$1")" ]; }

todo=()
for p in "${packages[@]}"; do
  stamp_ok "$p" || todo+=("$p")
done
[ ${#todo[@]} -eq 0 ] && exit 0

# --- tools -------------------------------------------------------------------
export DEBIAN_FRONTEND=noninteractive
need_tools=()
for t in dpkg-dev nasm cmake ninja-build gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev; do
  dpkg-query -W -f='${Status}' "$t" 2>/dev/null | grep -q "install ok installed" || need_tools+=("$t")
done
if [ ${#need_tools[@]} -gt 0 ]; then
  echo "deps: installing ${need_tools[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need_tools[@]}" >/dev/null
fi

# --- Debian source index -----------------------------------------------------
# Enable deb-src for the same archives as the binary entries: Debian 12 keeps
# them in deb822 form (sources.list.d/debian.sources), older setups in
# sources.list.
src_list=/etc/apt/sources.list.d/kestrune-deb-src.sources
if ! grep -rqsE '^(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$src_list"
  elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list \
      > /etc/apt/sources.list.d/kestrune-deb-src.list
  else
    echo "deps: no Debian archive found in /etc/apt to take sources from" >&2
    exit 1
  fi
fi
if ! apt-cache showsrc "${todo[0]}" 2>/dev/null | grep -q '^Package:'; then
  apt-get update -qq
fi

# --- fetch -------------------------------------------------------------------
mkdir -p "$prefix" "$deps_dir/src" "$deps_dir/build" "$deps_dir/log"
srcdir() {  # the unpacked tree of a source package (the one with debian/)
  local d
  for d in "$deps_dir/src/$1"/*/debian; do
    [ -d "$d" ] && { dirname "$d"; return 0; }
  done
  return 1
}
fetch=()
for p in "${todo[@]}"; do
  srcdir "$p" >/dev/null || fetch+=("$p")
done
[ ${#fetch[@]} -eq 0 ] || echo "deps: fetching the Debian sources of ${fetch[*]} (apt-get source)"
for p in "${fetch[@]}"; do
  rm -rf "${deps_dir:?}/src/$p" && mkdir -p "$deps_dir/src/$p"
  # Downloads run in parallel; apt-get source unpacks and applies Debian's
  # patches. The newest version first; an archive that no longer (or not yet)
  # serves it falls back to the next one the index lists.
  (
    cd "$deps_dir/src/$p"
    for v in $(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -ruV); do
      apt-get source -q "$p=$v" && break
      rm -rf ./*
    done >"$deps_dir/log/$p-fetch.log" 2>&1
  ) &
done
fail=0
for job in $(jobs -p); do wait "$job" || fail=1; done
for p in "${fetch[@]}"; do
  if ! srcdir "$p" >/dev/null; then
    echo "deps: apt-get source $p failed:" >&2
    tail -n 20 "$deps_dir/log/$p-fetch.log" >&2
    fail=1
  fi
done
[ $fail -eq 0 ] || exit 1

# --- build -------------------------------------------------------------------
cmake_lib() {  # package, extra cmake arguments...
  local p=$1; shift
  local b=$deps_dir/build/$p
  rm -rf "$b"
  cmake -S "$(srcdir "$p")" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_TESTING=OFF \
    "$@"
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_one() {  # package; runs with its output in the package's log
  case $1 in
    libogg)
      cmake_lib libogg -DINSTALL_DOCS=OFF ;;
    libvorbis)
      # Point its FindOgg at the libogg just installed (the toolchain keeps
      # package searches inside the MinGW root).
      cmake_lib libvorbis \
        -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a" ;;
    libpng1.6)
      cmake_lib libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON \
        -DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a ;;
    libjpeg-turbo)
      # Default API (IJG 6b); SIMD through nasm.
      cmake_lib libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm ;;
  esac
  stamp_text "$1" > "$prefix/.stamp-$1"
}

run() {  # package: build it, log to a file, say so if it fails
  local p=$1
  rm -f "$prefix/.stamp-$p"
  echo "deps: building $p (log: $deps_dir/log/$p.log)"
  if build_one "$p" >"$deps_dir/log/$p.log" 2>&1; then
    echo "deps: built $p"
  else
    echo "deps: building $p failed (log: $deps_dir/log/$p.log):" >&2
    tail -n 30 "$deps_dir/log/$p.log" >&2
    return 1
  fi
}

in_todo() { local x; for x in "${todo[@]}"; do [ "$x" = "$1" ] && return 0; done; return 1; }

# Three independent chains in parallel: ogg then vorbis, png, jpeg.
pids=()
if in_todo libogg || in_todo libvorbis; then
  (
    if in_todo libogg; then run libogg; fi
    # vorbis is rebuilt whenever ogg is, since it compiles against ogg's headers.
    if in_todo libogg || in_todo libvorbis; then run libvorbis; fi
  ) & pids+=($!)
fi
if in_todo libpng1.6; then run libpng1.6 & pids+=($!); fi
if in_todo libjpeg-turbo; then run libjpeg-turbo & pids+=($!); fi
fail=0
for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
exit $fail
