#!/usr/bin/env bash
# Sets the machine up, builds what the job needs and runs it: the main job
# (the game) or the engine demo. scripts/test.sh builds and runs the rest.
#
#   run.sh              the game (built by "build.sh game": the Windows
#                       product, and the data generator of build/tools with
#                       the set it writes, build/tools/gamedata): the
#                       generated game data is copied into
#                       build/win64/dravine beside the engine, the game library
#                       core.vrx and the start-up script boot.mei; the engine
#                       runs boot.mei under Wine (TSS mode), which loads core
#                       and calls "start". dlgdriver.exe answers the launch
#                       dialog (window mode, OK); the opening runs, the title
#                       is reached and photographed; then Return is pressed
#                       in the game's window whenever a screen waits (and
#                       Right is held through the race): a local course of
#                       one human and three computer players from the title
#                       through the player count, the character select, the
#                       pre-event screens, the race, the ranking, the
#                       standing, the award ceremony and the closing guides
#                       back to the title (screenshots build/win64/dravine/
#                       scenes_title.png, scenes_chara.png,
#                       scenes_chara_teams.png, scenes_proglist.png,
#                       scenes_guideplaychara.png, scenes_playchara.png,
#                       scenes_showstart.png and scenes_award.png), and the engine is closed
#                       (WM_CLOSE). The exit code, the message boxes (none
#                       expected), the speed table and the engine's log are
#                       printed.
#   run.sh demo         the engine demo (tools/demo/demo.kasm, appended to a
#                       stripped copy of the engine, with the demo plug-in and
#                       its data file beside it): a window opens, the demo
#                       calls the plug-in, reads its data file, composes a
#                       scene of 500 sprites, text and a wipe and animates it
#                       for three seconds, writes the screen image as
#                       demo-scene.png, waits for the Z key that this script
#                       presses with xdotool, and ends; its report and the
#                       engine's debug log are printed after it.
#   run.sh demo --tss   the same demo in TSS mode (tools/demo/demo_tss.kasm):
#                       its start-up configuration chooses the Direct3D 7
#                       display and the plug-in draws a scene of TSS sprites
#                       every frame
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() { echo "usage: run.sh [demo [--tss]]" >&2; exit 2; }
job=game
program=kestrune-demo
image=tools/demo/demo.kasm
case "${1:-}" in
  "") ;;
  demo)
    job=demo
    case "${2:-}" in
      --tss) program=kestrune-demo-tss; image=tools/demo/demo_tss.kasm ;;
      "") ;;
      *) usage ;;
    esac ;;
  *) usage ;;
esac
"$root/scripts/setup.sh"
# Only what the job runs is built (the sanitizer build and the test programs
# come with scripts/test.sh); the compilers' output goes to build/build.log.
echo "building what the $job needs (log: build/build.log)"
"$root/scripts/build.sh" "$job"

if [ "$job" = game ]; then
  game="$root/build/win64/dravine"
  prefix="$root/build/win64/wineprefix"
  export KS_SCRIPTS="$root/scripts" KS_PREFIX="$prefix"
  "$root/scripts/wine-session.sh" start "$prefix"
  trap '"$root/scripts/wine-session.sh" stop "$prefix"' EXIT
  source "$root/scripts/wine-env.sh" "$prefix"
  ks_wine_display_ready
  source "$root/tools/gamerun/gamerun.sh"
  source "$root/tools/gamerun/scenedrive.sh"
  # The build wrote the set (build/tools/gamedata, again only when the
  # generator changed); the game reads its loose files, and the launch dialog
  # rewrites config.ini, so each run starts from the set's own.
  echo "copying the game data (build/tools/gamedata, written by mkgamedata) into build/win64/dravine"
  rm -rf "$game/data" "$game/config.ini" "$game"/scenes_*.png
  cp -r "$root/build/tools/gamedata/data" "$root/build/tools/gamedata/config.ini" "$game/"
  echo "running build/win64/dravine/kestrune.exe boot.mei under Wine"
  game_start "$game" boot.mei 500
  echo "answering the launch dialog with dlgdriver.exe: window mode, OK"
  game_drive "$game" --timeout 60000 wait ドラヴィーネ click 1003 sleep 300 click 1
  echo "playing a local course from the title with scripted key presses (Return; Right through the race)"
  if game_course "$game" "$game/scenes"; then
    echo "the course came back to the title; screenshots: build/win64/dravine/scenes_{title,chara,chara_teams,proglist,guideplaychara,playchara,showstart,award}.png"
  else
    echo "the course did not complete: $game_course_failure"
  fi
  echo "closing the engine (WM_CLOSE)"
  game_drive "$game" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null || true
  game_end
  echo "exit code: $game_status"
  echo "message boxes: $(game_boxes "$game" | wc -l)"
  game_boxes "$game"
  echo "speed (build/win64/dravine/times.txt):"
  game_times "$game"
  echo "debug log (build/win64/dravine/kestrune.log):"
  tr -d '\r' <"$game/kestrune.log"
  exit "$game_status"
fi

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
