#!/usr/bin/env bash
# The game end to end under Wine: the engine runs boot.mei, which loads
# core.vrx and calls "start"; dlgdriver.exe answers the launch dialog.
#   - window mode and OK (config.ini starts at full screen): the opening and
#     the title run; a screenshot of the title is checked by sampled pixels
#     and kept as OUTDIR/game_title.png; WM_CLOSE at the title ends the engine
#     with exit code 0 after a full shut-down (the engine's close question
#     answered yes), and config.ini holds Flags=0;
#   - Cancel: the game does not start, the engine ends with 0, the window mode
#     chosen stays in config.ini;
#   - the update button: the updater refuses (no signer is configured) and the
#     launch dialog shows again;
#   - a pad button with no pad attached: the box "パッドが繋がっていません";
#   - a missing skin, a missing music list, a character file of 11 bytes: the
#     fatal message with its caption, then the engine ends with 0.
#   game_test.sh SCRIPTS_DIR PREFIX_DIR GAME_DIR MKGAMEDATA OUTDIR
set -uo pipefail
scripts=$1 prefix=$2 built=$3 mkgamedata=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/gamerun.sh"
game_session "$scripts" "$prefix"
fail=0
caption=ドラヴィーネ
launch=ドラヴィーネ

expect() {  # expect WHAT TEXT PATTERN: the fixed text must hold the pattern
  grep -qF -- "$3" <<<"$2" || { echo "FAIL $1: missing \"$3\""; fail=1; }
}
expect_status() {
  [ "$game_status" = 0 ] || { echo "FAIL $1: exit code $game_status"; fail=1; }
  expect "$1" "$(tr -d '\r' <"$2/kestrune.log" 2>/dev/null)" '[Kestrune] shut down.'
}

# --- Window mode, OK, the title, WM_CLOSE ---
dir=$work/title
game_folder "$built" "$dir"
game_data "$mkgamedata" "$dir"
sed -i 's/^Flags=0/Flags=1/' "$dir/config.ini"
game_start "$dir"
driven=$(game_drive "$dir" --timeout 30000 wait "$launch" checked 1002 click 1003 sleep 300 checked 1003 click 1)
expect title "$driven" "checked 1002 1"
expect title "$driven" "checked 1003 1"
if game_wait_mark "$dir" title-choice 60; then
  read -r sw sh < <(xdotool getdisplaygeometry)
  xdotool mousemove $((sw - 1)) $((sh - 1))
  sleep 0.7
  pos=$(game_client_pos "$dir") || true
  xwd -root -silent -display "$DISPLAY" >"$work/shot.xwd"
  if [ -n "$pos" ]; then
    python3 "$here/title_shot_check.py" "$repo" "$work/shot.xwd" "$dir" $pos "$out/game_title.png" || fail=1
  else
    echo "FAIL title: no window of kestrune.exe on the display"
    fail=1
  fi
else
  echo "FAIL title: the title's choice never started"
  fail=1
fi
game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
game_end
expect_status title "$dir"
expect title "$(tr -d '\r' <"$dir/config.ini")" "Flags=0"
# The engine's own close question (no script close handler), answered yes.
[ "$(game_boxes "$dir")" = "$(printf 'MessageBox\t0x00000004\tKestrune\t終了しますか？\t6')" ] ||
  { echo "FAIL title: boxes: $(game_boxes "$dir")"; fail=1; }
game_times "$dir"

# --- Cancel ---
dir=$work/cancel
game_folder "$built" "$dir"
cp -r "$work/title/data" "$dir/"
sed 's/^Flags=0/Flags=1/' "$work/title/config.ini" >"$dir/config.ini"
game_start "$dir"
game_drive "$dir" --timeout 30000 wait "$launch" click 1003 sleep 300 click 2 >/dev/null
game_end
expect_status cancel "$dir"
expect cancel "$(tr -d '\r' <"$dir/config.ini")" "Flags=0"
grep -q "^mark ok" "$dir/times.txt" 2>/dev/null && { echo "FAIL cancel: the game started"; fail=1; }
[ -z "$(game_boxes "$dir")" ] || { echo "FAIL cancel: boxes: $(game_boxes "$dir")"; fail=1; }

# --- The update button: the updater without a configured signer refuses with
# its message, and the launch dialog shows again ---
dir=$work/update
game_folder "$built" "$dir"
cp -r "$work/title/data" "$work/title/config.ini" "$dir/"
game_start "$dir"
driven=$(game_drive "$dir" --timeout 30000 wait "$launch" click 1019 sleep 1000 wait "$launch" click 2)
expect update "$driven" "found $launch"
[ "$(grep -c "found $launch" <<<"$driven")" = 2 ] || { echo "FAIL update: the launch dialog did not come back"; fail=1; }
game_end
expect_status update "$dir"
expect update "$(game_boxes "$dir")" "$(printf 'MessageBox\t0x00000000\t%s\t更新プログラムの署名者が設定されていないため' "$caption")"

# --- A pad button with no pad ---
dir=$work/nopad
game_folder "$built" "$dir"
cp -r "$work/title/data" "$work/title/config.ini" "$dir/"
game_start "$dir"
game_drive "$dir" --timeout 30000 wait "$launch" click 1015 sleep 500 click 2 >/dev/null
game_end
expect_status nopad "$dir"
expect nopad "$(game_boxes "$dir")" "$(printf 'MessageBox\t0x00000040\t%s\tパッドが繋がっていません' "$caption")"

# --- Fatal data: the message, its caption, a clean end ---
fatal_case() {  # fatal_case VARIANT DIALOG(yes/no) CAPTION TEXT
  local variant=$1 dialog=$2 want_caption=$3 text=$4
  dir=$work/$variant
  game_folder "$built" "$dir"
  game_data "$mkgamedata" "$dir" "$variant"
  game_start "$dir"
  [ "$dialog" = no ] || game_drive "$dir" --timeout 30000 wait "$launch" click 1 >/dev/null
  game_end
  expect_status "$variant" "$dir"
  expect "$variant" "$(game_boxes "$dir")" "$(printf 'MessageBox\t0x00000000\t%s\t%s' "$want_caption" "$text")"
  [ "$(game_boxes "$dir" | wc -l)" = 1 ] || { echo "FAIL $variant: boxes: $(game_boxes "$dir")"; fail=1; }
}
fatal_case no-skin no "Kestrune Plugin Library" 'ファイル "data/sys/prop.txt" が開けません。'
fatal_case no-bgm-list yes "$caption" 'ファイル "data/bgm/list.txt" が開けません。'
fatal_case chara-prp-11 yes "$caption" 'ファイルから読み込めません。'
exit $fail
