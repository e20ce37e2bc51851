#!/usr/bin/env bash
# Full screen of the demo scene under Wine's virtual desktop (where mode
# switches work): in RGB565 as probed and in RGB555 forced, the 640 × 480
# 16-bit mode is entered, the display shows the back buffer, GDI mode works,
# and the window comes back.
#   screen_fullscreen_test.sh SCRIPTS_DIR PREFIX_DIR SCREENDEMO.exe
set -euo pipefail
scripts=$1 prefix=$2 demo=$3
source "$(dirname "${BASH_SOURCE[0]}")/fullscreen_support.sh" "$scripts" "$prefix"
status=0
for format in 0 4; do
  line=$(ks_fullscreen_result kestrune-fs "$demo" fullscreen "$format")
  echo "$line"
  expected=6; [ "$format" = 4 ] && expected=4
  case "$line" in
    *"format $expected available 1 entered 1 fullscreen 1 shown 5/5 left 1 windowed 1"*) ;;
    *) echo "full screen with format $format failed"; status=1 ;;
  esac
done
exit $status
