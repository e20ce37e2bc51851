#!/usr/bin/env bash
# Installs what a fresh machine lacks and builds the third-party libraries into
# a cache outside the checkout. Idempotent: a second run only checks stamps.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

packages=(
  ninja-build cmake g++ clang libclang-rt-14-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64 xvfb xauth x11-utils x11-apps fonts-ipafont-gothic locales
  dpkg-dev fakeroot procps util-linux ccache
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libpixman-1-dev libsdl2-dev liblua5.4-dev
  lame twolame mpg123 libmpg123-dev python3 xdotool sox vorbis-tools
  python3-mido python3-pil libjpeg-turbo-progs pngcheck
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

# One query for all of them (a second run only checks). dpkg-query fails when
# a package is unknown to this machine's dpkg, as on a fresh one: its list of
# the known ones is what counts.
installed=" $( (dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true) |
  sed -n 's/^installed //p' | tr '\n' ' ')"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
# apt-get's machine-readable status (APT::Status-Fd) becomes one line per ten
# percent of the download and of the installation; its other output goes to
# a log shown when it fails.
apt_progress() {  # reads the status lines
  local kind pkg pct what shown=""
  while IFS=: read -r kind pkg pct what; do
    case $kind in
      dlstatus) kind="downloading" ;;
      pmstatus) kind="installing" ;;
      *) continue ;;
    esac
    pct=${pct%%.*}
    if [ "$kind $((pct / 10))" != "$shown" ]; then
      shown="$kind $((pct / 10))"
      echo "setup: $kind packages, $pct% ($what)"
    fi
  done
}
apt_install() {  # packages...
  local log
  log=$(mktemp)
  if ! apt-get install -y -qq --no-install-recommends -o APT::Status-Fd=3 "$@" 3>&1 >"$log" 2>&1 |
    apt_progress; then
    tail -n 30 "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: apt-get update"
  apt-get update -qq
  apt_install "${missing[@]}"
fi

# Wine turns Shift-JIS file names into UTF-8 ones only when the host has the
# Japanese UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# Third-party libraries, cross-built from Debian's sources (cached).
if [ -x "$here/deps.sh" ]; then
  "$here/deps.sh"
fi
