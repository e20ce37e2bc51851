# Shell functions that play the game's screens under Wine with scripted key
# presses, for scripts/run.sh and scenes_test.sh (sourced after gamerun.sh):
#   game_press_until DIR NAME COUNT S [GAP]   presses Return until a timing mark
#   game_shot DIR SCREEN OUT.png        a checked screenshot of a screen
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
# of the screen (title, chara, award); the pointer parked in a corner first.
game_shot() {
  local dir=$1 screen=$2 png=$3 pos sw sh status
  local repo=${KS_SCRIPTS%/scripts}
  read -r sw sh < <(xdotool getdisplaygeometry)
  xdotool mousemove $((sw - 1)) $((sh - 1))
  sleep 0.5
  pos=$(game_client_pos "$dir") || true
  [ -n "$pos" ] || { echo "no window of kestrune.exe on the display"; return 1; }
  xwd -root -silent -display "$DISPLAY" >"$dir/shot.xwd"
  python3 "$repo/tools/gamerun/screen_shot_check.py" "$screen" "$repo" "$dir/shot.xwd" "$dir" $pos "$png"
  status=$?
  rm -f "$dir/shot.xwd"
  return $status
}

# A local course from the title with scripted Return presses (and Right held
# through the race), photographed at the title, the character select and the
# award ceremony (PREFIX_title.png, PREFIX_chara.png, PREFIX_award.png), until
# the title is back. Where a screenshot follows, presses are spaced so that
# none reaches the screen before it is photographed. The first failure is
# left in $game_course_failure (empty when all went well).
game_course() {
  local dir=$1 prefix=$2
  game_course_failure=
  game_wait_mark "$dir" title-choice 60 || { game_course_failure="the title's choice never started"; return 1; }
  game_shot "$dir" title "${prefix}_title.png" || game_course_failure="title screenshot"
  game_press_until "$dir" scene-player 1 30 2 || { game_course_failure="the player count never opened"; return 1; }
  game_press_until "$dir" scene-chara 1 30 3 || { game_course_failure="the character select never opened"; return 1; }
  game_shot "$dir" chara "${prefix}_chara.png" || game_course_failure=${game_course_failure:-"character select screenshot"}
  game_press_until "$dir" scene-playchara 1 60 || { game_course_failure="the pre-event screen never opened"; return 1; }
  # The race: the human holds Right (and goes on pressing Return) from the
  # pre-event screen to the ranking, and so walks through every area to the
  # goal.
  xdotool keydown Right
  game_press_until "$dir" scene-rank 1 400 || game_course_failure="the ranking never opened"
  xdotool keyup Right
  [ -z "$game_course_failure" ] || return 1
  game_press_until "$dir" scene-award 1 120 || { game_course_failure="the award ceremony never opened"; return 1; }
  # One press starts the ceremony; its parts take nine seconds.
  game_press_until "$dir" award-shown 1 60 15 || { game_course_failure="the award ceremony never ended"; return 1; }
  game_shot "$dir" award "${prefix}_award.png" || game_course_failure=${game_course_failure:-"award screenshot"}
  game_press_until "$dir" title-choice 2 60 || { game_course_failure="the title did not come back"; return 1; }
  [ -z "$game_course_failure" ]
}
