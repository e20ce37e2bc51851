#!/usr/bin/env bash
# The engine's real close question over the game's TSS window under Wine: the
# engine runs boot.mei with message boxes shown (not recorded), dlgdriver.exe
# answers the launch dialog (window mode, OK); at the title the window has no
# menu bar (the start-up configuration's option), and WM_CLOSE brings the box
# "終了しますか？". The screen is photographed with the box up; the box's
# text must be painted (dark strokes on a light face; OUTDIR/close_box.png is
# the artifact), then Yes ends the engine with exit code 0.
# The photograph is Xvfb's own framebuffer (its -fbdir file), the picture on
# the screen: under Xvfb, an X screenshot of the root (xwd -root) shows a
# Wine message box that lies wholly over another window black although the
# screen holds the painted box. So the test runs on an Xvfb of its own.
#   closebox_test.sh SCRIPTS_DIR PREFIX_DIR GAME_DIR MKGAMEDATA OUTDIR
set -uo pipefail
scripts=$1 prefix=$2 built=$3 mkgamedata=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/gamerun.sh"
fbdir=$(mktemp -d)
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -fbdir "$fbdir" \
  3>"$fbdir/display" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$fbdir/display" ] && break; sleep 0.1; done
[ -s "$fbdir/display" ] || { echo "FAIL xvfb: Xvfb did not start"; kill "$xvfb_pid"; exit 1; }
export DISPLAY=":$(head -n 1 "$fbdir/display")"
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$fbdir"' EXIT
game_session "$scripts" "$prefix"
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$fbdir" "$work"' EXIT
fail=0
dir=$work/closebox
game_folder "$built" "$dir"
game_data "$mkgamedata" "$dir"

# As game_start, but every box is a real one.
rm -f "$dir/times.txt" "$dir/kestrune.log"
(cd "$dir" && KESTRUNE_TEST_UI= KS_GAME_TIMES="$dir/times.txt" \
   exec timeout 180 "$KS_SCRIPTS/wine-run.sh" --prefix "$KS_PREFIX" "$dir/kestrune.exe" boot.mei) \
   >"$dir/engine-out.txt" 2>&1 &
game_pid=$!
game_drive "$dir" --timeout 30000 wait ドラヴィーネ click 1003 sleep 300 click 1 >/dev/null

if game_wait_mark "$dir" title-choice 60; then
  menu=$(game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune menu)
  grep -q '^menu 0$' <<<"$menu" || { echo "FAIL menu: the game's window has a menu bar ($menu)"; fail=1; }
  # The pointer away from the window, then the close question.
  read -r sw sh < <(xdotool getdisplaygeometry)
  xdotool mousemove $((sw - 1)) $((sh - 1))
  game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
  box=$(game_drive "$dir" --timeout 20000 wait Kestrune text 65535 rect 65535 sleep 1500)
  if grep -q '^text 65535 終了しますか？$' <<<"$box"; then
    text=$(sed -n 's/^rect 65535 \(-\?[0-9]*\) \(-\?[0-9]*\) \(-\?[0-9]*\) \(-\?[0-9]*\)$/\1,\2,\3,\4/p' <<<"$box")
    client=$(game_drive "$dir" --timeout 5000 window BRIMVALE_Kestrune client |
             sed -n 's/^client \(-\?[0-9]*\) \(-\?[0-9]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p')
    read -r cx cy cw ch <<<"$client"
    cp "$fbdir/Xvfb_screen0" "$work/shot.xwd"
    python3 "$here/box_shot_check.py" "$repo" "$work/shot.xwd" "$cx,$cy,$((cx + cw)),$((cy + ch))" "$text" \
      "$out/close_box.png" || fail=1
  else
    echo "FAIL box: no close question on the screen: $box"
    fail=1
  fi
  game_drive "$dir" --timeout 10000 wait Kestrune click 6 >/dev/null
else
  echo "FAIL title: the title's choice never started"
  fail=1
  game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
fi
game_end
[ "$game_status" = 0 ] || { echo "FAIL end: exit code $game_status"; fail=1; }
log=$(tr -d '\r' <"$dir/kestrune.log" 2>/dev/null)
grep -qF ' using no-menu.' <<<"$log" || { echo "FAIL menu: the engine did not start without its menu"; fail=1; }
grep -qF '[Kestrune] shut down.' <<<"$log" || { echo "FAIL end: no shut-down"; fail=1; }
exit $fail
