#!/usr/bin/env bash
# Sets the machine up, builds both builds and runs the main job: the engine
# kestrune.exe under Wine on the demo script image (tools/demo/demo.kasm,
# assembled by the project's assembler and appended to a stripped copy of the
# engine, with the demo plug-in beside it). A window opens, the demo paces
# three seconds of frames, calls the plug-in, waits for events and ends; the
# engine's debug log is printed after it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
mkdir -p "$root/build"
echo "building (log: build/build.log)"
"$root/scripts/build.sh" >"$root/build/build.log" 2>&1 || { tail -n 30 "$root/build/build.log"; exit 1; }

demo="$root/build/win64/demo"
prefix="$root/build/win64/wineprefix"
"$root/scripts/wine-session.sh" start "$prefix"
trap '"$root/scripts/wine-session.sh" stop "$prefix"' EXIT
rm -f "$demo/kestrune-demo.log"
echo "running build/win64/demo/kestrune-demo.exe (the engine with tools/demo/demo.kasm appended) under Wine"
# Message boxes, if any, are printed instead of waiting for a click.
status=0
KESTRUNE_TEST_UI=stdout "$root/scripts/wine-run.sh" --prefix "$prefix" "$demo/kestrune-demo.exe" || status=$?
echo "exit code: $status"
echo "debug log (build/win64/demo/kestrune-demo.log):"
tr -d '\r' <"$demo/kestrune-demo.log"
exit "$status"
