#!/usr/bin/env bash
# The lobby under Wine: the real engine runs the game (boot.mei, core.vrx);
# dlgdriver.exe answers the launch dialog; the title's net entry is clicked;
# the login dialog is photographed (it and the net screens' background must
# cover the title: leftover_check.py against a photograph of the title) and
# typed into (ID, Tab, password, Enter) and the game
# signs in to lobby_server.py on a loopback address of its own, set in
# config.ini ([Lobby] Host), over the engine's net functions. The room list
# is photographed once its first page is built, a room is entered, a chat
# line is typed and comes back, and the chat room is photographed; then the
# window is closed (the engine's close question answered yes) and the engine
# ends with exit code 0. The server's report must show the sign-in, the
# paging requests, the entry and the line; the engine's debug log must hold
# neither the ID nor the password.
#   lobby_run_test.sh SCRIPTS_DIR PREFIX_DIR GAME_DIR MKGAMEDATA OUTDIR
set -uo pipefail
scripts=$1 prefix=$2 built=$3 mkgamedata=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tools/gamerun/gamerun.sh"
game_session "$scripts" "$prefix"
server_pid=
cleanup() {  # in place of game_session's: the server stopped, then $work removed
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
launch=ドラヴィーネ
address=127.0.$(( $$ % 250 + 1 )).14

dir=$work/game
game_folder "$built" "$dir"
game_data "$mkgamedata" "$dir"
printf '\r\n[Lobby]\r\nHost=%s\r\n' "$address" >>"$dir/config.ini"
python3 "$here/lobby_server.py" 0 "$address" >"$work/server.txt" 2>&1 &
server_pid=$!

wait_report() {  # a line of the server's report, up to $2 seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -qx -- "$1" "$work/server.txt" 2>/dev/null && return 0
    [ -z "${game_pid:-}" ] || kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
count_report() { grep -cx -- "$1" "$work/server.txt" 2>/dev/null; }
focus() {  # the game's window in front and active (its frames pause otherwise)
  local w
  w=$(xdotool search --name 'ドラヴィーネ' 2>/dev/null | head -n 1) || true
  [ -z "$w" ] || { xdotool windowactivate "$w" 2>/dev/null || xdotool windowfocus "$w" 2>/dev/null || true; }
}
shot() {  # shot NAME: the client area kept as OUTDIR/NAME.png
  xdotool mousemove $((sw - 1)) $((sh - 1))
  sleep 0.5
  xwd -root -silent -display "$DISPLAY" >"$work/$1.xwd"
  python3 "$here/lobby_shot.py" "$repo" "$work/$1.xwd" $pos "$out/$1.png" || fail=1
}

wait_report ready 20 || { echo "FAIL: the lobby server did not start"; cat "$work/server.txt"; exit 1; }
game_start "$dir"
game_drive "$dir" --timeout 30000 wait "$launch" click 1 >/dev/null
read -r sw sh < <(xdotool getdisplaygeometry)
if ! game_wait_mark "$dir" title-choice 60; then
  echo "FAIL: the title's choice never started"
  fail=1
else
  pos=$(game_client_pos "$dir") || true
  read -r cx cy <<<"$pos"
  focus
  shot lobby_title
  # The title's net entry (centre 320, 340), then the login dialog, drawn
  # over the net screens' background: no pixel of the title stays.
  xdotool mousemove $((cx + 320)) $((cy + 340))
  sleep 0.3
  xdotool click 1
  sleep 2
  shot lobby_sign_in
  python3 "$repo/tools/gamerun/leftover_check.py" "$repo" "$out/lobby_title.png" "$out/lobby_sign_in.png" \
    "$dir/data/net" "$dir/data/sys" rgb:0,0,0 rgb:255,255,255 rgb:51,51,51 || fail=1
  focus
  xdotool type --delay 60 player01
  xdotool key Tab
  xdotool type --delay 60 pass0001
  xdotool key Return
  if ! wait_report "login ok" 30; then
    echo "FAIL: no sign-in"
    fail=1
  else
    # The first page: one count and thirty records.
    for _ in $(seq 300); do [ "$(count_report 'request 2')" -ge 30 ] && break; sleep 0.1; done
    sleep 1
    shot lobby_room_list
    # Room 0, the first button (client -13, 35 in the list window).
    xdotool mousemove $((cx + 60)) $((cy + 70))
    sleep 0.3
    xdotool click 1
    if ! wait_report "request 6" 30; then
      echo "FAIL: room 0 was not entered"
      fail=1
    else
      sleep 1
      focus
      xdotool type --delay 60 hello
      xdotool key Return
      wait_report "chat hello" 20 || { echo "FAIL: the chat line was not sent"; fail=1; }
      sleep 2
      shot lobby_chat_room
    fi
  fi
fi
game_drive "$dir" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
game_end
[ "$game_status" = 0 ] || { echo "FAIL: exit code $game_status"; fail=1; }
log=$(tr -d '\r' <"$dir/kestrune.log" 2>/dev/null)
grep -q "player01\|pass0001" <<<"$log" && { echo "FAIL: the debug log holds the ID or the password"; fail=1; }
grep -q "pass0001" "$work/server.txt" && { echo "FAIL: the server's report holds the password"; fail=1; }
if [ "$fail" != 0 ]; then
  echo "--- server"; cat "$work/server.txt"
  echo "--- boxes"; game_boxes "$dir"
  echo "--- engine log"; tail -40 <<<"$log"
fi
exit $fail
