# Shell functions that play the game's screens under Wine with scripted key
# presses, for scripts/run.sh and scenes_test.sh (sourced after gamerun.sh):
#   game_press_until DIR NAME COUNT S [GAP]   presses Return until a timing mark
#   game_shot DIR SCREEN OUT.png        a checked screenshot of a screen
#   game_burst DIR MARK                 screenshots until a timing mark
#   game_course DIR PREFIX              a local course from the title, with
#                                       screenshots; failure in
#                                       $game_course_failure

# The engine's visible window (Wine's windows carry the program's class).
game_window() { xdotool search --onlyvisible --class kestrune.exe 2>/dev/null | head -n 1; }

# Until the timing mark NAME has been written COUNT times (at most S seconds
# in all): presses Return in the game's window (focused first), then watches
# for the mark for GAP seconds (0.25); the key goes through
# the X server to the engine's DirectInput keyboard, the pad of player 1. A
# gap longer than the screen's own reaction leaves the next screen alone.
game_press_until() {
  local dir=$1 name=$2 count=$3 seconds=$4 gap=${5:-0.25} window start=$SECONDS polls i
  window=$(game_window)
  polls=$(awk -v g="$gap" 'BEGIN { n = int(g / 0.05); print n < 1 ? 1 : n }')
  while ((SECONDS - start <= seconds)); do
    [ "$(grep -c "^mark $name " "$dir/times.txt" 2>/dev/null)" -ge "$count" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    [ -z "$window" ] || xdotool windowfocus "$window" 2>/dev/null || true
    xdotool keydown Return
    sleep 0.08
    xdotool keyup Return
    for ((i = 0; i < polls; i++)); do
      [ "$(grep -c "^mark $name " "$dir/times.txt" 2>/dev/null)" -ge "$count" ] && return 0
      sleep 0.05
    done
  done
  return 1
}

# The client area of the game's window as OUT.png, checked by sampled pixels
# of the screen (screen_shot_check.py names them); the pointer parked in a
# corner first. With shots already taken (game_burst), the first of them that
# shows the screen is kept instead.
game_shot() {
  local dir=$1 screen=$2 png=$3 pos sw sh status shots i
  local repo=${KS_SCRIPTS%/scripts}
  pos=$(game_client_pos "$dir") || true
  [ -n "$pos" ] || { echo "no window of kestrune.exe on the display"; return 1; }
  shots=
  for ((i = 0; i < 80; i++)); do
    [ -f "$dir/burst-$i.xwd" ] || break
    shots+=${shots:+,}$dir/burst-$i.xwd
  done
  if [ -z "$shots" ]; then
    read -r sw sh < <(xdotool getdisplaygeometry)
    xdotool mousemove $((sw - 1)) $((sh - 1))
    sleep 0.5
    xwd -root -silent -display "$DISPLAY" >"$dir/shot.xwd"
    shots=$dir/shot.xwd
  fi
  python3 "$repo/tools/gamerun/screen_shot_check.py" "$screen" "$repo" "$shots" "$dir" $pos "$png"
  status=$?
  rm -f "$dir/shot.xwd" "$dir"/burst-*.xwd
  return $status
}

# Screenshots of the display (DIR/burst-N.xwd) twenty times a second until
# the timing mark MARK is written (at most 80 of them), for a screen that
# lasts too short a time to wait for: game_shot then checks them. Each xwd
# of the whole display takes about 0.2 s, so they overlap.
game_burst() {
  local dir=$1 mark=$2 n=0
  while ((n < 80)) && ! grep -q "^mark $mark " "$dir/times.txt" 2>/dev/null; do
    xwd -root -silent -display "$DISPLAY" >"$dir/burst-$n.xwd" &
    n=$((n + 1))
    sleep 0.05
  done
  wait
}

# A local course from the title with scripted Return presses (and Right held
# through the race), photographed at the title, the character select as it
# opens and once the computer's picks show every team, the program list, the
# event guides before the member choice and before the race, the member
# choice, and the award ceremony (PREFIX_title.png, PREFIX_chara.png,
# PREFIX_chara_teams.png, PREFIX_proglist.png, PREFIX_guideplaychara.png,
# PREFIX_playchara.png, PREFIX_showstart.png, PREFIX_award.png), until the title is back. Where a screenshot follows,
# presses are spaced so that none reaches the screen before it is
# photographed. The first failure is left in $game_course_failure (empty
# when all went well).
game_course() {
  local dir=$1 prefix=$2 burst
  game_course_failure=
  game_wait_mark "$dir" title-choice 60 || { game_course_failure="the title's choice never started"; return 1; }
  game_shot "$dir" title "${prefix}_title.png" || game_course_failure="title screenshot"
  game_press_until "$dir" scene-player 1 30 2 || { game_course_failure="the player count never opened"; return 1; }
  game_press_until "$dir" scene-chara 1 30 3 || { game_course_failure="the character select never opened"; return 1; }
  game_shot "$dir" chara "${prefix}_chara.png" || game_course_failure=${game_course_failure:-"character select screenshot"}
  # The human's pick; the computer's picks then show for about a second
  # before the program list: photographed in a burst meanwhile.
  game_burst "$dir" scene-proglist &
  burst=$!
  game_press_until "$dir" scene-proglist 1 30 3 || { game_course_failure="the program list never opened"; return 1; }
  wait "$burst"
  game_shot "$dir" chara_teams "${prefix}_chara_teams.png" ||
    game_course_failure=${game_course_failure:-"screenshot of the character select's teams"}
  game_shot "$dir" proglist "${prefix}_proglist.png" || game_course_failure=${game_course_failure:-"program list screenshot"}
  game_press_until "$dir" scene-guideplaychara 1 30 3 ||
    { game_course_failure="the guide before the member choice never opened"; return 1; }
  game_shot "$dir" guideplaychara "${prefix}_guideplaychara.png" ||
    game_course_failure=${game_course_failure:-"screenshot of the guide before the member choice"}
  game_press_until "$dir" scene-playchara 1 60 3 || { game_course_failure="the pre-event screen never opened"; return 1; }
  game_shot "$dir" playchara "${prefix}_playchara.png" ||
    game_course_failure=${game_course_failure:-"screenshot of the pre-event screen"}
  # The race: the human holds Right (and goes on pressing Return) from the
  # pre-event screen to the ranking, and so walks through every area to the
  # goal; the event start's guide is photographed on the way.
  xdotool keydown Right
  if game_press_until "$dir" scene-showstart 1 60 3; then
    game_shot "$dir" showstart "${prefix}_showstart.png" ||
      game_course_failure=${game_course_failure:-"screenshot of the event start's guide"}
    game_press_until "$dir" scene-rank 1 400 || game_course_failure=${game_course_failure:-"the ranking never opened"}
  else
    game_course_failure=${game_course_failure:-"the event start's guide never opened"}
  fi
  xdotool keyup Right
  [ -z "$game_course_failure" ] || return 1
  game_press_until "$dir" scene-award 1 120 || { game_course_failure="the award ceremony never opened"; return 1; }
  # One press starts the ceremony; its parts take nine seconds.
  game_press_until "$dir" award-shown 1 60 15 || { game_course_failure="the award ceremony never ended"; return 1; }
  game_shot "$dir" award "${prefix}_award.png" || game_course_failure=${game_course_failure:-"award screenshot"}
  game_press_until "$dir" title-choice 2 60 || { game_course_failure="the title did not come back"; return 1; }
  [ -z "$game_course_failure" ]
}
