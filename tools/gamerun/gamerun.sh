# Shell functions that run the game under Wine and drive it, for
# scripts/run.sh (sourced after scripts/wine-env.sh) and the end-to-end test
# scripts (sourced first, then game_session):
#   game_session SCRIPTS PREFIX  KS_SCRIPTS and KS_PREFIX set, scripts/wine-env.sh
#                               sourced with the prefix and its display ready,
#                               a scratch folder in $work removed at exit
#   game_folder FROM TO         the engine, core.vrx, the start-up images, dlgdriver.exe
#   game_data MKGAMEDATA TO [VARIANT]   the generated data set (loose files)
#   game_start DIR [IMAGE [SECONDS]]   starts the engine on the start-up
#                               image (boot.mei) in the background, ended
#                               after SECONDS (120); pid in $game_pid;
#                               message boxes are recorded in DIR/boxes.txt,
#                               timing marks in DIR/times.txt
#   game_drive DIR STEP...      dlgdriver.exe with the steps (output on stdout)
#   game_wait_mark DIR NAME S   waits up to S seconds for a timing mark
#   game_end                    waits for the engine; its exit code in $game_status
#   game_boxes DIR              the recorded message boxes as UTF-8
#   game_times DIR              the speed table from DIR/times.txt
# Needs KS_PREFIX (the Wine prefix) and KS_SCRIPTS (scripts/).

game_session() {
  export KS_SCRIPTS=$1 KS_PREFIX=$2
  source "$1/wine-env.sh" "$2"
  ks_wine_prefix_ready
  ks_wine_display_ready
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

game_folder() {
  mkdir -p "$2"
  cp "$1/kestrune.exe" "$1/core.vrx" "$1"/*.mei "$1/dlgdriver.exe" "$2/"
}

game_data() {
  local tool=$1 to=$2 variant=${3:-}
  # mkgamedata writes into an empty folder only.
  local set="$to/gamedata.new"
  rm -rf "$set"
  local args=(--out "$set" --no-pkv)
  [ -z "$variant" ] || args+=(--variant "$variant")
  if [[ "$tool" == *.exe ]]; then
    "$KS_SCRIPTS/wine-run.sh" --prefix "$KS_PREFIX" "$tool" "${args[@]}" >/dev/null
  else
    "$tool" "${args[@]}" >/dev/null
  fi
  cp -r "$set"/. "$to"/
  rm -rf "$set"
}

game_start() {
  local dir=$1 image=${2:-boot.mei} seconds=${3:-120}
  rm -f "$dir/boxes.txt" "$dir/times.txt" "$dir/kestrune.log"
  (cd "$dir" && KESTRUNE_TEST_UI="$dir/boxes.txt" KS_GAME_TIMES="$dir/times.txt" \
     exec timeout "$seconds" "$KS_SCRIPTS/wine-run.sh" --prefix "$KS_PREFIX" "$dir/kestrune.exe" "$image") \
     >"$dir/engine-out.txt" 2>&1 &
  game_pid=$!
}

game_drive() {
  local dir=$1
  shift
  (cd "$dir" && "$KS_SCRIPTS/wine-run.sh" --prefix "$KS_PREFIX" "$dir/dlgdriver.exe" "$@") | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

game_wait_mark() {
  local dir=$1 name=$2 seconds=$3 i
  for ((i = 0; i < seconds * 10; i++)); do
    grep -q "^mark $name " "$dir/times.txt" 2>/dev/null && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

game_end() {
  game_status=0
  wait "$game_pid" || game_status=$?
}

game_boxes() { iconv -f CP932 -t UTF-8 "$1/boxes.txt" 2>/dev/null | tr -d '\r' || true; }

# The speed table: process start to the launch dialog, OK to the opening's
# and the title's first frames (each mark's first time), the title loop's
# frame time split (up to a course's first screen), and for the demo course
# (startdemo) its race: the loading, the first 300 frames and the whole race.
game_times() {
  awk '
    $1 == "mark" && !($2 in mark) { mark[$2] = $3 }
    $1 == "frame" && ("opening-start" in mark) && !("opening-end" in mark) { fade++ }
    $1 == "frame" && !("scene-player" in mark) && !("course-start" in mark) {
      n++; g += $2; r += $3; p += $4; w += $5; if ($2 > gmax) gmax = $2
      if ($2 + $3 + $4 > fmax) fmax = $2 + $3 + $4
    }
    END {
      printf "%-40s %10s\n", "measure", "ms"
      printf "%-40s %10.1f\n", "process start -> launch dialog", mark["launch"]
      printf "%-40s %10.1f\n", "OK -> first opening frame", mark["opening-frame"] - mark["ok"]
      printf "%-40s %10.1f\n", "OK -> first title frame", mark["title-frame"] - mark["ok"]
      if ("opening-end" in mark)
        printf "%-40s %10.1f\n", "opening fade, " fade " frames", mark["opening-end"] - mark["opening-start"]
      if (n) {
        printf "frame time over %d menu frames (mean ms):\n", n
        printf "%-40s %10.3f\n", "  game work (scene step, UI pump)", g / n
        printf "%-40s %10.3f\n", "  game work, worst frame", gmax
        printf "%-40s %10.3f\n", "  work + render + present, worst frame", fmax
        printf "%-40s %10.3f\n", "  render (kstsRender)", r / n
        printf "%-40s %10.3f\n", "  present (kstsPresent)", p / n
        printf "%-40s %10.3f\n", "  frame wait (ksWaitTime)", w / n
        printf "%-40s %10.3f\n", "  total", (g + r + p + w) / n
      }
      if ("match-mid" in mark) {
        printf "%-40s %10.1f\n", "course start -> first race frame", mark["match-start"] - mark["course-start"]
        printf "%-40s %10.3f\n", "the race, frames 0-300 (ms per frame)", (mark["match-mid"] - mark["match-start"]) / 300
      }
      if ("match-end" in mark)
        printf "%-40s %10.1f\n", "the race, first to last frame", mark["match-end"] - mark["match-start"]
    }' "$1/times.txt"
}

# The client area of the game's window on the screen: "X Y", or nothing.
game_client_pos() {
  game_drive "$1" --timeout 5000 window BRIMVALE_Kestrune client | sed -n 's/^client \(-\?[0-9]*\) \(-\?[0-9]*\) .*/\1 \2/p'
}
