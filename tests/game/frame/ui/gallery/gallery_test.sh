#!/usr/bin/env bash
# The UI kit's gallery under Wine: the real engine runs uigallery.vrx in TSS
# mode on the generated skin. Three screenshots (xwd) are checked by sampled
# pixels and kept: the window with its buttons in the normal, hot and pushed
# looks (the pointer parked away); the pointer over "ふつう" (hot by a real
# hover); the left button held on it (pushed). The release there is a click,
# then text typed into the edit box (Enter writes it to the log), Tab, text
# typed into the masked box (a fourth screenshot: text in every control),
# Enter there opens the Yes/No box (a fifth: the box in front, the gallery
# inactive behind it), a click on はい answers it; a click on "とじる" ends
# the gallery, and the engine ends with exit code 0.
# The skin is the gallery's own (mkgalleryskin.py), in plain part colours.
#   gallery_test.sh SCRIPTS_DIR PREFIX_DIR ENGINE_EXE GALLERY_DIR XWD_HELPER_DIR OUTDIR
set -euo pipefail
scripts=$1 prefix=$2 engine=$3 gallery=$4 helpers=$5 out=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$scripts/wine-env.sh" "$prefix"
ks_wine_prefix_ready
ks_wine_display_ready
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$engine" "$work/kestrune.exe"
cp "$gallery/uigallery.vrx" "$gallery/uigallery.mei" "$work/"
python3 "$here/mkgalleryskin.py" "$work"
report=$work/uigallery-report.txt

# The skin's colours: the active frame's panel, the buttons' normal, pushed
# and hot pictures.
panel=c83cc8 normal=a0a0a0 pushed=464646 hot=96c8fa inactive=999999

wait_for() {  # a line of the report, up to 60 s
  for _ in $(seq 600); do
    grep -qx -- "$1" "$report" 2>/dev/null && return 0
    kill -0 "$engine_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
point() {  # the screen point of a button
  sed -n "s/^point $1 \([0-9-]*\) \([0-9-]*\)$/\1 \2/p" "$report"
}

xdotool mousemove 5 5
(cd "$work" && KESTRUNE_TEST_UI=stdout timeout 100 "$scripts/wine-run.sh" --prefix "$prefix" \
  "$work/kestrune.exe" uigallery.mei >"$work/out.txt" 2>&1) &
engine_pid=$!
fail=0
if wait_for ready; then
  sleep 0.5
  xwd -root -silent -display "$DISPLAY" >"$work/looks.xwd"
  read -r nx ny < <(point normal)
  xdotool mousemove "$nx" "$ny"
  sleep 0.5
  xwd -root -silent -display "$DISPLAY" >"$work/hover.xwd"
  xdotool mousedown 1
  sleep 0.5
  xwd -root -silent -display "$DISPLAY" >"$work/press.xwd"
  xdotool mouseup 1
  wait_for "click normal" || { echo "the release on ふつう was no click"; fail=1; }
  read -r ex ey < <(point name)
  xdotool mousemove "$ex" "$ey" click 1
  window=$(xdotool search --name 'ギャラリー' 2>/dev/null | head -n 1) || true
  [ -z "$window" ] || xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 40 hello
  xdotool key Return
  wait_for "name hello" || { echo "the edit box did not take hello"; fail=1; }
  xdotool key Tab
  xdotool type --delay 40 secret
  sleep 0.5
  xwd -root -silent -display "$DISPLAY" >"$work/text.xwd"
  xdotool key Return
  if wait_for "box open"; then
    sleep 0.5
    xwd -root -silent -display "$DISPLAY" >"$work/box.xwd"
    read -r yx yy < <(point yes)
    xdotool mousemove "$yx" "$yy" click 1
    wait_for "answer yes" || { echo "the click on はい was not the answer"; fail=1; }
  else
    echo "Enter in the masked box opened no box"
    fail=1
  fi
  grep -q "secret" "$report" && { echo "the masked text reached the report"; fail=1; }
  grep -qx "password 6 bytes" "$report" || { echo "the masked box did not hold six bytes"; fail=1; }
  read -r cx cy < <(point close)
  xdotool mousemove "$cx" "$cy"
  sleep 0.3
  xdotool click 1
  wait_for end || { echo "the click on とじる did not end the gallery"; fail=1; }
else
  echo "the gallery never became ready"
  fail=1
fi
status=0
wait "$engine_pid" || status=$?
[ "$status" = 0 ] || { echo "exit code $status"; fail=1; }
if [ -f "$work/press.xwd" ]; then
  python3 "$here/gallery_shot.py" "$helpers" "$report" "$out" \
    "looks=$work/looks.xwd:panel=$panel,normal=$normal,hot=$hot,pushed=$pushed,close=$normal" \
    "hover=$work/hover.xwd:normal=$hot,hot=$hot,pushed=$pushed" \
    "press=$work/press.xwd:normal=$pushed,close=$normal" || fail=1
fi
if [ -f "$work/box.xwd" ]; then
  python3 "$here/gallery_shot.py" "$helpers" "$report" "$out" \
    "text=$work/text.xwd:panel=$panel,name=ink>30,password=ink>30,log=ink>200" \
    "box=$work/box.xwd:yes=$normal,no=$normal,behind=$inactive" || fail=1
fi
if [ "$fail" != 0 ]; then
  cat "$work/out.txt"
  cat "$report" 2>/dev/null || true
  tr -d '\r' <"$work/kestrune.log" 2>/dev/null | tail -30 || true
fi
exit $fail
