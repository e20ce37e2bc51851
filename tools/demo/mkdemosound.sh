#!/usr/bin/env bash
# Writes the demo's sounds: a short chime as a 16-bit WAVE (the sound effect)
# and a four-second two-voice loop as Ogg Vorbis (the streamed track), both
# synthesised by sox; oggenc encodes the track.
#   mkdemosound.sh OUT_FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 22050 -c 1 -b 16 "$out/demo-se.wav" synth 0.35 pluck 880 fade 0 0.35 0.2 gain -4
sox -n -r 22050 -c 2 -b 16 "$tmp/a.wav" synth 1 sine 220 sine 330 gain -12
sox -n -r 22050 -c 2 -b 16 "$tmp/b.wav" synth 1 sine 247 sine 370 gain -12
sox -n -r 22050 -c 2 -b 16 "$tmp/c.wav" synth 1 sine 196 sine 294 gain -12
sox "$tmp/a.wav" "$tmp/b.wav" "$tmp/c.wav" "$tmp/a.wav" "$tmp/bgm.wav"
oggenc -Q -q 2 "$tmp/bgm.wav" -o "$out/demo-bgm.ogg"
