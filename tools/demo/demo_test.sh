#!/usr/bin/env bash
# The main job's demo under Wine (what scripts/run.sh runs): the scene is
# built and animated, the screen image is written as demo-scene.png and read
# back, and once the window asks for Z an xwd screenshot of the screen is
# taken and Z is pressed (xdotool). The engine must end with exit code 0 and
# a complete shut-down, the report must hold the data file's lines, the
# written scene and the key, the plug-in must have written its frame-time
# table, and the window must show the written scene (the
# screenshot's client area, kept as OUTDIR/demo_shot.png, against
# demo-scene.png after dropping the low bits of the 16-bit formats).
#   demo_test.sh SCRIPTS_DIR PREFIX_DIR DEMO_DIR XWD_COMPARE_DIR OUTDIR
set -euo pipefail
scripts=$1 prefix=$2 demo=$3 helpers=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$scripts/wine-env.sh" "$prefix"
ks_wine_prefix_ready
ks_wine_display_ready
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$demo/kestrune-demo.log" "$demo/demo-report.txt" "$demo/demo-scene.png" "$demo/demo-frames.txt"
KESTRUNE_TEST_UI=stdout timeout 100 "$scripts/wine-run.sh" --prefix "$prefix" \
  "$demo/kestrune-demo.exe" >"$work/out.txt" 2>&1 &
engine=$!
fail=0
window=$(timeout 60 xdotool search --sync --name 'press Z' 2>/dev/null | head -n 1) || true
if [ -n "$window" ]; then
  sleep 0.5
  geometry=$(xwininfo -id "$window" 2>/dev/null) || true
  wx=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$geometry")
  wy=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$geometry")
  xwd -root -silent -display "$DISPLAY" >"$work/shot.xwd"
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.3
  xdotool keydown z
  sleep 0.3
  xdotool keyup z
else
  echo "the demo's window never asked for Z"
  fail=1
fi
status=0
wait "$engine" || status=$?
[ "$status" = 0 ] || { echo "exit code $status"; fail=1; }
log=$(tr -d '\r' <"$demo/kestrune-demo.log" 2>/dev/null || true)
for line in '[Kestrune] initialized Draw unit.' '[Kestrune] running main' \
            '[Kestrune] finalized Draw unit.' '[Kestrune] shut down.'; do
  grep -qF -- "$line" <<<"$log" || { echo "missing in the log: $line"; fail=1; }
done
report=$(iconv -f CP932 -t UTF-8 "$demo/demo-report.txt" 2>/dev/null | tr -d '\r' || true)
for line in 'read: Hello from demo.txt, a data file beside the program.' \
            'scene: wrote demo-scene.png, read back 640 x 480' \
            'key: button 4 pressed' 'key: button 4 released'; do
  grep -qxF -- "$line" <<<"$report" || { echo "missing in the report: $line"; fail=1; }
done
# The plug-in's frame-time table: its four parts over the 180 frames.
frames=$(cat "$demo/demo-frames.txt" 2>/dev/null || true)
grep -qF ', 180 frames, ms' <<<"$frames" || { echo "no frame-time table for 180 frames"; fail=1; }
for part in 'script (moves, wipe, calls)' 'Update + Render' 'Present' 'total'; do
  grep -q "^$part  *[0-9]" <<<"$frames" || { echo "missing in the frame-time table: $part"; fail=1; }
done
if [ -f "$work/shot.xwd" ] && [ -f "$demo/demo-scene.png" ] && [ -n "${wx:-}" ]; then
  python3 "$here/demo_shot_compare.py" "$helpers" "$work/shot.xwd" "$demo/demo-scene.png" \
    "$wx" "$wy" "$out/demo_shot.png" || fail=1
else
  echo "no screenshot or no written scene to compare"
  fail=1
fi
if [ "$fail" != 0 ]; then
  cat "$work/out.txt"
  printf 'report:\n%s\nlog:\n%s\n' "$report" "$log"
fi
exit $fail
