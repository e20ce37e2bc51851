#!/usr/bin/env bash
# The TSS unit in full screen under Wine's virtual desktop (where mode
# switches work): at 32 and 16 bits the 640 × 480 mode is entered, the front
# buffer shows the scene after flips, in GDI mode and with blit presents,
# and the window comes back where it was and renders again.
#   tss_fullscreen_test.sh SCRIPTS_DIR PREFIX_DIR TSS_FULLSCREEN.exe
set -euo pipefail
scripts=$1 prefix=$2 program=$3
source "$(dirname "${BASH_SOURCE[0]}")/fullscreen_support.sh" "$scripts" "$prefix"
status=0
for depth in 32 16; do
  line=$(ks_fullscreen_result kestrune-tss "$program" "$depth")
  echo "$line"
  case "$line" in
    *"depth $depth available 1 entered 1 fullscreen 1 flipped 6/6 gdi 6/6 blit 6/6 left 1 windowed 1 placed 1 drawn 6/6"*) ;;
    *) echo "TSS full screen at $depth bits failed"; status=1 ;;
  esac
done
exit $status
