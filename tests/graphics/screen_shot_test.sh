#!/usr/bin/env bash
# The demo scene in a window on the prefix's Xvfb: an xwd screenshot of the
# window, turned into PNG (kept in OUTDIR as screen_shot.png), matches the
# back buffer after dropping the low bits of the 16-bit format.
#   screen_shot_test.sh SCRIPTS_DIR PREFIX_DIR SCREENDEMO.exe OUTDIR
set -euo pipefail
scripts=$1 prefix=$2 demo=$3 out=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$scripts/wine-env.sh" "$prefix"
ks_wine_prefix_ready
ks_wine_display_ready
work=$(mktemp -d)
trap 'touch "$work/done"; wait 2>/dev/null || true; rm -rf "$work"' EXIT
timeout 90 env LC_ALL=ja_JP.UTF-8 "$KS_WINE" "$demo" shot "$work" &
for _ in $(seq 600); do
  [ -f "$work/ready" ] && break
  sleep 0.1
done
[ -f "$work/ready" ] || { echo "the demo did not present its scene"; exit 1; }
sleep 0.3
xwd -root -silent -display "$DISPLAY" >"$work/shot.xwd"
touch "$work/done"
mkdir -p "$out"
python3 "$here/xwd_compare.py" "$work/shot.xwd" "$work/back.raw" "$work/ready" "$out/screen_shot.png"
