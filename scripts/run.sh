#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs the main job: the engine
# kestrune.exe under Wine on the demo script image (tools/demo/demo.kasm,
# assembled by the project's assembler and appended to a stripped copy of the
# engine, with the demo plug-in and its data file beside it). A window opens,
# the demo calls the plug-in, reads its data file, composes a scene of 500
# sprites, text and a wipe and animates it for three seconds, writes the
# screen image as demo-scene.png, waits for the Z key that this script presses
# with xdotool, and ends; its report and the engine's debug log are printed
# after it.
#   run.sh          the demo on the Draw display (2D sprites)
#   run.sh --tss    the same demo in TSS mode (tools/demo/demo_tss.kasm): its
#                   start-up configuration chooses the Direct3D 7 display and
#                   the plug-in draws a scene of TSS sprites every frame
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=kestrune-demo
image=tools/demo/demo.kasm
case "${1:-}" in
  --tss) program=kestrune-demo-tss; image=tools/demo/demo_tss.kasm ;;
  "") ;;
  *) echo "usage: run.sh [--tss]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
mkdir -p "$root/build"
echo "building (log: build/build.log)"
"$root/scripts/build.sh" >"$root/build/build.log" 2>&1 || { tail -n 30 "$root/build/build.log"; exit 1; }

demo="$root/build/win64/demo"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix"
trap '"$root/scripts/wine-session.sh" stop "$prefix"' EXIT
rm -f "$demo/$program.log" "$demo/demo-report.txt" "$demo/demo-scene.png" "$demo/demo-frames.txt"
# The demo ends by waiting for the Z key: once its window asks for it, a real
# key press goes to the window through the X server (xdotool).
(
  source "$root/scripts/wine-env.sh" "$prefix"
  ks_wine_display_ready
  window=$(timeout 60 xdotool search --sync --name 'press Z' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] || exit 0
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.3
  echo "pressing Z in the demo's window (xdotool)"
  xdotool keydown z
  sleep 0.3
  xdotool keyup z
) &
presser=$!
echo "running build/win64/demo/$program.exe (the engine with $image appended) under Wine"
# Message boxes, if any, are printed instead of waiting for a click.
status=0
KESTRUNE_TEST_UI=stdout "$root/scripts/wine-run.sh" --prefix "$prefix" "$demo/$program.exe" || status=$?
kill "$presser" 2>/dev/null || true
wait "$presser" 2>/dev/null || true
echo "exit code: $status"
echo "the demo's report (build/win64/demo/demo-report.txt: the data file it read, the scene it wrote, the key it saw):"
iconv -f CP932 -t UTF-8 "$demo/demo-report.txt" 2>/dev/null | tr -d '\r' || echo "(none)"
if [ -f "$demo/demo-frames.txt" ]; then
  echo "the frame time of the scene, split by the demo plug-in's marks (build/win64/demo/demo-frames.txt):"
  cat "$demo/demo-frames.txt"
fi
echo "debug log (build/win64/demo/$program.log):"
tr -d '\r' <"$demo/$program.log"
exit "$status"
