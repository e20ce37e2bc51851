#!/usr/bin/env bash
# A whole net course between two real engines under Wine. Each engine runs in
# a Wine prefix of its own with an Xvfb of its own: an engine pauses while its
# window is not the active one, so two cannot share a display, nor a
# wineserver (whose desktop has one active window), nor the build's prefix
# (whose display other tests' windows share). Both run bootrecord.mei, the
# game as `start` plays it with each course event recorded in
# course-record.txt. dlgdriver.exe answers each launch dialog; at each title
# the net entry is clicked and the login dialog typed into: player01
# ("alpha") and player04 ("delta") sign in to lobby_server.py on a loopback
# address of this test's own and enter room 0, whose two fake members make
# four. alpha asks the start, the fakes accept and delta accepts; in the
# game-start window delta connects to alpha's session, alpha starts the game
# and delta accepts. The net course then runs in lock-step on both, with
# Return pressed on both displays whenever a screen waits and Right held
# through the race: character select, program list, pre-event screens, the
# race, the ranking, the standings, the award ceremony and the closing
# guides, until both are back in the chat room. Screenshots of the race 30
# frames after its first change of area (the same four faces on both) and of
# the chat room afterwards are kept as
# OUTDIR/lobby_course_{race,room}_{alpha,delta}.png. Both course records must
# be whole and equal (places, scores, frames, the trace hash), both engines
# must have passed the same screens, the server must report the start and
# both game ends, and each engine must end with exit code 0 after the close
# question, with no other message box and neither ID nor password in its
# debug log.
#   lobby_course_test.sh SCRIPTS_DIR PREFIXES_DIR GAME_DIR MKGAMEDATA OUTDIR
# PREFIXES_DIR holds the two Wine prefixes (made once, then reused).
set -uo pipefail
scripts=$1 prefixes=$2 built=$3 mkgamedata=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tools/gamerun/gamerun.sh"
source "$repo/tools/gamerun/scenedrive.sh"
export KS_SCRIPTS=$scripts
names=(alpha delta) ids=(player01 player04) passwords=(pass0001 pass0004)
prefix=("$prefixes/alpha" "$prefixes/delta")
display=() pid=() dir=() pos=() checked=()
address=127.0.$(( $$ % 250 + 1 )).15
work=$(mktemp -d)
server_pid=
fail=0
begun=$SECONDS

# use I: side I's Wine environment, display, engine and window place (0
# alpha, 1 delta) for the commands that follow.
use() {
  unset KS_XVFB_DISPLAY
  source "$scripts/wine-env.sh" "${prefix[$1]}"
  export KS_PREFIX=${prefix[$1]} DISPLAY=${display[$1]:-}
  [ -n "$DISPLAY" ] || unset DISPLAY
  game_pid=${pid[$1]:-}
  read -r cx cy <<<"${pos[$1]:-0 0}"
}
cleanup() {
  local i
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null
  for i in 0 1; do
    [ -z "${pid[i]:-}" ] || kill "${pid[i]}" 2>/dev/null
    use "$i"
    "$WINESERVER" -k 2>/dev/null
    ks_wine_display_stop
  done
  rm -rf "$work"
}
trap cleanup EXIT
failed() { echo "FAIL: $*"; fail=1; }
phase() { echo "$1: $((SECONDS - begun)) s"; }

report_count() { grep -cx -- "$1" "$work/server.txt" 2>/dev/null; }
wait_report() {  # LINE COUNT SECONDS: the server reported LINE COUNT times
  local i
  for ((i = 0; ; i++)); do
    [ "$(report_count "$1")" -ge "$2" ] && return 0
    ((i < $3 * 10)) || return 1
    sleep 0.1
  done
}
mark_count() { grep -c "^mark $2 " "${dir[$1]}/times.txt" 2>/dev/null; }
both_marked() { [ "$(mark_count 0 "$1")" -ge "$2" ] && [ "$(mark_count 1 "$1")" -ge "$2" ]; }
both_ended() { [ "$(report_count gameend)" -ge 2 ]; }
focus() {  # the current side's window active (its frames pause otherwise)
  local w
  w=$(game_window) || true
  [ -z "$w" ] || xdotool windowfocus "$w" 2>/dev/null || true
}
click() {  # X Y: a click at client (X, Y) of the current side's window
  focus
  xdotool mousemove $((cx + $1)) $((cy + $2))
  sleep 0.3
  xdotool click 1
}
colour_at() {  # X Y: the colour of client (X, Y) on the current side's screen
  xwd -root -silent -display "$DISPLAY" >"$work/probe.xwd"
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from xwd_compare import read_xwd
print(*read_xwd(sys.argv[2])[2](int(sys.argv[3]), int(sys.argv[4])))' \
    "$repo/tests/graphics" "$work/probe.xwd" $((cx + $1)) $((cy + $2))
}
# press_until SECONDS GAP TEST...: Return pressed on both displays, then GAP
# tenths of a second of watching, until the command TEST succeeds (at most
# SECONDS).
press_until() {
  local seconds=$1 gap=$2 t=$SECONDS i k
  shift 2
  while ((SECONDS - t <= seconds)); do
    "$@" && return 0
    for i in 0 1; do
      use "$i"
      kill -0 "$game_pid" 2>/dev/null || return 1
      focus
      xdotool keydown Return
    done
    sleep 0.08
    for i in 0 1; do use "$i"; xdotool keyup Return; done
    for ((k = 0; k < gap; k++)); do "$@" && return 0; sleep 0.1; done
  done
  return 1
}
hold_right() {  # down|up on both displays
  local i
  for i in 0 1; do use "$i"; focus; xdotool "key$1" Right; done
}
# shots NAME [FACE...]: both sides' screens taken one right after the other,
# then their client areas kept as OUTDIR/NAME_alpha.png and NAME_delta.png
# and checked (course_shot.py with the faces, else lobby_shot.py); each
# check's output in checked[I]. False when a check failed.
shots() {
  local name=$1 i sw sh status=0
  shift
  for i in 0 1; do
    use "$i"
    read -r sw sh < <(xdotool getdisplaygeometry)
    xdotool mousemove $((sw - 1)) $((sh - 1))
  done
  for i in 0 1; do
    use "$i"
    xwd -root -silent -display "$DISPLAY" >"$work/$name-$i.xwd"
  done
  for i in 0 1; do
    use "$i"
    local png=$out/${name}_${names[i]}.png
    if [ $# -gt 0 ]; then
      checked[i]=$(python3 "$repo/tools/gamerun/course_shot.py" "$repo" "$work/$name-$i.xwd" "${dir[i]}" $cx $cy "$png" "$@")
    else
      checked[i]=$(python3 "$here/lobby_shot.py" "$repo" "$work/$name-$i.xwd" $cx $cy "$png")
    fi || { status=1; echo "FAIL: ${names[i]}'s screenshot $png: ${checked[i]}"; }
  done
  return $status
}

# The prefixes (both at once when they are new) and their displays.
for i in 0 1; do (use "$i"; ks_wine_prefix_ready) & done
wait
for i in 0 1; do
  use "$i"
  ks_wine_display_ready || { echo "FAIL: no display for ${names[i]}"; exit 1; }
  display[i]=$DISPLAY
  dir[i]=$work/${names[i]}
done
phase "prefixes and displays ready"

# One game folder with the generated data, copied for the other side.
use 0
game_folder "$built" "${dir[0]}"
game_data "$mkgamedata" "${dir[0]}"
printf '\r\n[Lobby]\r\nHost=%s\r\n' "$address" >>"${dir[0]}/config.ini"
cp -r "${dir[0]}" "${dir[1]}"
python3 "$here/lobby_server.py" 0 "$address" >"$work/server.txt" 2>&1 &
server_pid=$!
wait_report ready 1 20 || { echo "FAIL: the lobby server did not start"; cat "$work/server.txt"; exit 1; }

# Both engines up to their titles.
for i in 0 1; do
  use "$i"
  game_start "${dir[i]}" bootrecord.mei 600
  pid[i]=$game_pid
done
for i in 0 1; do
  use "$i"
  game_drive "${dir[i]}" --timeout 30000 wait ドラヴィーネ click 1 >/dev/null
done
for i in 0 1; do
  use "$i"
  game_wait_mark "${dir[i]}" title-choice 90 || { failed "${names[i]}: the title's choice never started"; break; }
  pos[i]=$(game_client_pos "${dir[i]}") || true
done
phase "both titles"

# Sign-in and room 0, one after the other: the title's net entry, the login
# dialog (once the net screens' background has replaced the title's at
# (600, 240)), the first page of the room list (one count and thirty
# records), room 0's button (clicked until the room's members are asked for).
for i in 0 1; do
  [ "$fail" = 0 ] || break
  use "$i"
  title=$(colour_at 600 240)
  click 320 340
  for _ in $(seq 100); do [ "$(colour_at 600 240)" != "$title" ] && break; sleep 0.3; done
  sleep 0.5
  focus
  xdotool type --delay 60 "${ids[i]}"
  xdotool key Tab
  xdotool type --delay 60 "${passwords[i]}"
  xdotool key Return
  wait_report "login ok" $((i + 1)) 30 || { failed "${names[i]}: no sign-in"; break; }
  for _ in $(seq 300); do [ "$(report_count 'request 2')" -ge $((30 * (i + 1))) ] && break; sleep 0.1; done
  for _ in $(seq 10); do
    sleep 1
    click 60 70
    wait_report "request 6" $((i + 1)) 3 && break
  done
  wait_report "request 6" $((i + 1)) 0 || failed "${names[i]}: room 0 was not entered"
done
phase "both in room 0"

# The start. Places on the screen: the chat room's start button (574, 255),
# the game-start window's (368, 294), the yes button of a box of one line of
# text (255, 260) and of two lines (255, 267); the first click on a window
# that is not the active one only makes it active.
if [ "$fail" = 0 ]; then
  use 0
  for _ in 1 2 3 4 5; do
    click 574 255
    sleep 0.5
    click 574 255
    sleep 1
    click 255 260
    wait_report "start 0" 1 5 && break
  done
  wait_report "start 0" 1 1 || failed "alpha's start request did not reach the server"
fi
if [ "$fail" = 0 ]; then
  use 1
  for _ in 1 2 3 4 5; do
    click 255 267
    wait_report "gamestart 0" 1 3 && break
  done
  wait_report "gamestart 0" 1 1 || failed "delta did not accept the start"
fi
if [ "$fail" = 0 ]; then
  rooms=$(report_count "request 6")
  for _ in $(seq 15); do
    use 0
    click 368 294
    sleep 1
    click 255 260
    sleep 1
    use 1
    click 255 267
    for _ in $(seq 30); do both_marked scene-chara 1 && break 2; sleep 0.1; done
  done
  both_marked scene-chara 1 || failed "the course did not start on both"
fi
phase "the course started"

# The course: Return whenever a screen waits, Right held through the race.
if [ "$fail" = 0 ]; then
  if ! press_until 90 3 both_marked scene-playchara 1; then
    failed "the pre-event screens did not come on both"
  else
    hold_right down
    if ! press_until 300 3 both_marked match-area 1; then
      failed "the race did not change its area on both"
    else
      shots lobby_course_race "?" "?" "?" "?" || fail=1
      echo "race: alpha ${checked[0]}, delta ${checked[1]}"
      [ "${checked[0]}" = "${checked[1]}" ] || failed "the race shows other faces on the two screens"
      press_until 400 3 both_marked scene-rank 1 || failed "the ranking did not come on both"
    fi
    hold_right up
  fi
fi
phase "the race ended"
if [ "$fail" = 0 ]; then
  press_until 120 3 both_marked scene-award 1 || failed "the award ceremony did not come on both"
fi
if [ "$fail" = 0 ]; then
  # One press starts the ceremony; its parts take nine seconds.
  press_until 60 150 both_marked award-shown 1 || failed "the award ceremony did not end on both"
fi
if [ "$fail" = 0 ]; then
  press_until 120 3 both_ended || failed "the course did not end on both"
fi
if [ "$fail" = 0 ]; then
  # Back in the room: its members read again by both.
  wait_report "request 6" $((rooms + 2)) 30 || failed "not both came back into the room"
  sleep 1
  shots lobby_course_room || fail=1
fi
phase "both back in the room"

for i in 0 1; do
  use "$i"
  game_drive "${dir[i]}" --timeout 10000 window BRIMVALE_Kestrune close >/dev/null
done
for i in 0 1; do
  use "$i"
  game_end
  pid[i]=
  [ "$game_status" = 0 ] || failed "${names[i]}: exit code $game_status"
  log=$(tr -d '\r' <"${dir[i]}/kestrune.log" 2>/dev/null)
  grep -qF '[Kestrune] shut down.' <<<"$log" || failed "${names[i]}: the engine's log lacks its shut-down"
  grep -q "${ids[i]}\|${passwords[i]}" <<<"$log" && failed "${names[i]}: the debug log holds the ID or the password"
  boxes=$(game_boxes "${dir[i]}" | grep -v $'\t終了しますか？\t')
  [ -z "$boxes" ] || failed "${names[i]}: message boxes: $boxes"
done
phase "both engines ended"

# What both engines played.
record=$(tr -d '\r' <"${dir[0]}/course-record.txt" 2>/dev/null)
echo "--- course-record.txt (alpha)"
echo "$record"
[ "$(grep -c '^event ' <<<"$record")" = 1 ] && grep -q '^over 1$' <<<"$record" &&
  grep -q '^frames [1-9][0-9]*$' <<<"$record" && grep -q '^hash [0-9a-f]\{16\}$' <<<"$record" ||
  failed "alpha's record is not one whole event"
other=$(tr -d '\r' <"${dir[1]}/course-record.txt" 2>/dev/null)
[ "$record" = "$other" ] || { failed "delta's record differs"; echo "--- course-record.txt (delta)"; echo "$other"; }
screens() { grep -o '^mark [a-z-]*' "$1/times.txt" | sed -n '/ scene-chara$/,$p'; }
[ "$(screens "${dir[0]}")" = "$(screens "${dir[1]}")" ] || {
  failed "the engines passed other screens"
  paste <(screens "${dir[0]}") <(screens "${dir[1]}")
}
for line in "start 0" "gamestart 0"; do
  wait_report "$line" 1 0 || failed "the server did not report \"$line\""
done
wait_report "gameend" 2 0 || failed "the server did not report both game ends"
grep -q "pass000" "$work/server.txt" && failed "the server's report holds a password"

if [ "$fail" != 0 ]; then
  echo "--- server"; cat "$work/server.txt"
  for i in 0 1; do
    echo "--- ${names[i]}: marks"; grep '^mark' "${dir[i]}/times.txt"
    echo "--- ${names[i]}: boxes"; game_boxes "${dir[i]}"
    echo "--- ${names[i]}: engine log"; tr -d '\r' <"${dir[i]}/kestrune.log" | tail -20
  done
fi
phase "done"
exit $fail
