#!/usr/bin/env bash
# A course end to end in the real engine under Wine and Xvfb: kestrune.exe
# runs coursetest.mei, which loads the real core.vrx and calls its test-only
# function "coursetest" on the generated data.pkv (mounted; no loose data
# beside the engine). The course: four computer players with fixed seeds,
# one event. Screenshots before the match, at its start (frame 0), at frame
# 300, 30 frames after its first change of area and at its end are kept as
# OUTDIR/course_before.png, course_start.png, course_mid.png,
# course_area.png and course_end.png; each of the match's is checked for the
# four players' faces on the overlay and for pixels left from the screenshot
# before it (leftover_check.py: the match's pictures cover the screen). The course's result (places,
# scores, frames, the trace hash) must equal match_run's on the same data
# with the same seeds; the engine ends with exit code 0 after a full
# shut-down, with no message box.
#   course_test.sh SCRIPTS_DIR PREFIX_DIR GAME_DIR MKGAMEDATA MATCH_RUN OUTDIR [STAGE [CAP]]
# STAGE is the stage type (1 race, 4 battle; default 1) and CAP the frame cap
# of the event (0 none; default 0).
set -uo pipefail
scripts=$1 prefix=$2 built=$3 mkgamedata=$4 matchrun=$5 out=$6
stage=${7:-1} cap=${8:-0}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/gamerun.sh"
game_session "$scripts" "$prefix"
fail=0
seed=7 clock=1000 charas=(2 5 7 4)
names=(x TOVRI KAELN MIRSEL ONVA VAE BRASK FENDAL TELUMI)
codes=(x ta sc hg bt)

# The data set with its archive; only the archive and config.ini go beside
# the engine.
set=$work/set
"$scripts/wine-run.sh" --prefix "$prefix" "$mkgamedata" --out "$set" >/dev/null || { echo "FAIL mkgamedata"; exit 1; }
dir=$work/game
mkdir -p "$dir"
cp "$built/kestrune.exe" "$built/core.vrx" "$built/coursetest.mei" "$built/dlgdriver.exe" "$set/data.pkv" \
  "$set/config.ini" "$dir/"
cat >"$dir/coursetest.txt" <<SETTINGS
# written by course_test.sh
seed $seed
clock $clock
charas ${charas[*]}
event $stage
cap $cap
SETTINGS

game_start "$dir" coursetest.mei 600

# What the match draws: its stage, the players' characters and faces, items,
# effects, the overlay and the special-item strip.
match_pictures=("$set/data/stage/${codes[$stage]}" "$set/data/item" "$set/data/effect" "$set/data/guide"
  "$set/data/sys/game_special_backitem.png")
for c in "${charas[@]}"; do match_pictures+=("$set/data/chara/${names[$c]}"); done
shots=()  # the screenshots kept, in order; checked for leftovers after the run
shoot() {  # shoot MARK NAME: waits for the mark, then photographs the window
  if ! game_wait_mark "$dir" "$1" 300; then
    echo "FAIL $2: the mark $1 never came"
    fail=1
    return
  fi
  local pos
  pos=$(game_client_pos "$dir") || true
  xwd -root -silent -display "$DISPLAY" >"$work/shot.xwd"
  if [ -z "$pos" ]; then
    echo "FAIL $2: no window of kestrune.exe on the display"
    fail=1
  elif [ "$2" = course_before ]; then
    python3 "$here/course_shot.py" "$repo" "$work/shot.xwd" "$set" $pos "$out/$2.png" || fail=1
  elif ! python3 "$here/course_shot.py" "$repo" "$work/shot.xwd" "$set" $pos "$out/$2.png" \
      "${names[${charas[0]}]}" "${names[${charas[1]}]}" "${names[${charas[2]}]}" "${names[${charas[3]}]}"; then
    echo "FAIL $2: the screenshot (kept as $out/$2.png)"
    fail=1
  fi
  [ ! -f "$out/$2.png" ] || shots+=("$out/$2.png")
}
shoot course-start course_before
shoot match-start course_start
shoot match-mid course_mid
shoot match-area course_area
shoot match-end course_end
game_end
# Each screenshot of the match against the one before it (slow: after the run).
for ((i = 1; i < ${#shots[@]}; i++)); do
  if ! python3 "$here/leftover_check.py" "$repo" "${shots[i - 1]}" "${shots[i]}" "${match_pictures[@]}"; then
    echo "FAIL $(basename "${shots[i]}"): pixels left from the screen before"
    fail=1
  fi
done
[ "$game_status" = 0 ] || { echo "FAIL engine exit code $game_status"; fail=1; }
grep -qF '[Kestrune] shut down.' <(tr -d '\r' <"$dir/kestrune.log" 2>/dev/null) ||
  { echo "FAIL the engine's log lacks its shut-down"; fail=1; }
[ -z "$(game_boxes "$dir")" ] || { echo "FAIL message boxes: $(game_boxes "$dir")"; fail=1; }

result=$(tr -d '\r' <"$dir/coursetest-result.txt" 2>/dev/null)
echo "--- coursetest-result.txt"
echo "$result"
grep -q '^done$' <<<"$result" || { echo "FAIL the course wrote no whole result"; fail=1; }

# The same match in the test bed.
bedcap=$cap
[ "$bedcap" != 0 ] || bedcap=100000
bed=$("$scripts/wine-run.sh" --prefix "$prefix" "$matchrun" --data "$set" --stage "${codes[$stage]}" \
  --players cpu,cpu,cpu,cpu --charas "$(IFS=,; echo "${charas[*]}")" --seed "$seed" --clock "$clock" \
  --cap "$bedcap" | tr -d '\r')
echo "--- match_run"
echo "$bed"
for key in ranks scores frames hash; do
  want=$(grep "^$key " <<<"$bed" | tail -1)
  got=$(grep "^$key " <<<"$result" | head -1)
  [ -n "$want" ] && [ "$want" = "$got" ] || { echo "FAIL $key: course \"$got\", match_run \"$want\""; fail=1; }
done
[ "$cap" != 0 ] || grep -q '^over 1$' <<<"$result" || { echo "FAIL the match did not end by itself"; fail=1; }

if [ "$fail" = 0 ]; then echo "course_test: passed"; else echo "course_test: FAILED"; fi
exit "$fail"
