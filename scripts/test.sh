#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs every test: the native build
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under
# Wine, then each fuzzer for a bounded time. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

status=0
echo "== native tests (ASan, UBSan)"
(cd "$root/build/native" && ctest -j "$(nproc)" --output-on-failure) || status=1

echo "== Windows tests (Wine)"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix" || exit 1
(cd "$root/build/win64" && ctest -j "$(nproc)" --output-on-failure) || status=1
"$root/scripts/wine-session.sh" stop "$prefix"

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzers"
  "$root/scripts/fuzz.sh" || status=1
fi
exit $status
