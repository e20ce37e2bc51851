#!/usr/bin/env bash
# A local course end to end under Wine with scripted key presses (Right held
# through the race, so the human reaches the goal): the engine
# runs boot.mei, dlgdriver.exe answers the launch dialog (window mode, OK),
# the title is photographed, then Return goes to the game's window (xdotool,
# read by the keyboard's pad controller through DirectInput) whenever the game
# waits for it: the title's local course, one human on the player count, the
# character select (photographed as it opens and once the computer's picks
# show every team), the program list (photographed), the pre-event screens
# (the guide before the member choice, the member choice and the event
# start's guide photographed), the event, the ranking, the standing, the award ceremony
# (photographed with every part shown) and the closing guides, until the
# title is back; WM_CLOSE ends the engine with exit code 0. The screenshots
# are checked by sampled pixels and kept as OUTDIR/scenes_title.png,
# scenes_chara.png, scenes_chara_teams.png, scenes_proglist.png,
# scenes_guideplaychara.png, scenes_playchara.png, scenes_showstart.png and
# scenes_award.png.
#   scenes_test.sh SCRIPTS_DIR PREFIX_DIR GAME_DIR MKGAMEDATA OUTDIR
set -uo pipefail
scripts=$1 prefix=$2 built=$3 mkgamedata=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/gamerun.sh"
source "$here/scenedrive.sh"
game_session "$scripts" "$prefix"
dir=$work/course
game_folder "$built" "$dir"
game_data "$mkgamedata" "$dir"
game_start "$dir" boot.mei 500
game_drive "$dir" --timeout 30000 wait ドラヴィーネ click 1003 sleep 300 click 1 >/dev/null
game_course "$dir" "$out/scenes" || echo "FAIL course: $game_course_failure"
fail=$([ -z "$game_course_failure" ] && echo 0 || echo 1)
game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
game_end
[ "$game_status" = 0 ] || { echo "FAIL course: exit code $game_status"; fail=1; }
grep -q '\[Kestrune\] shut down.' <(tr -d '\r' <"$dir/kestrune.log") || { echo "FAIL course: no shut-down"; fail=1; }
exit $fail
