#!/usr/bin/env bash
# Makes the streams of mpa_file_test and libmpg123's decode of each (through
# the mpg123 program: 16-bit native-endian PCM from the first frame on, no
# gapless trimming), so that the Windows build, which cannot run the encoders,
# checks its decoder against the same reference.
#   make_fixtures.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.mp? ./*.pcm ./*.raw

# A signal: tones and a sweep, 1.5 s, as raw 16-bit little-endian PCM.
signal() {  # rate channels maxHz file
  python3 - "$@" <<'PY'
import math, struct, sys
rate, channels, top, path = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
n = int(rate * 1.5)
out = bytearray()
for i in range(n):
    t = i / rate
    f = 200 + (top - 200) * t / 1.5
    v = [0.3 * math.sin(2 * math.pi * 440 * t) + 0.2 * math.sin(2 * math.pi * f * t / 2),
         0.3 * math.sin(2 * math.pi * 659 * t) + 0.2 * math.sin(2 * math.pi * 0.7 * f * t / 2)]
    for c in range(channels):
        out += struct.pack('<h', int(v[c] * 32767))
open(path, 'wb').write(out)
PY
}

lame_raw() {  # name rate channels maxHz lame-options...
  local name=$1 rate=$2 channels=$3 top=$4; shift 4
  signal "$rate" "$channels" "$top" "$name.raw"
  lame -r --bitwidth 16 --signed --little-endian -t --quiet "$@" "$name.raw" "$name.mp3"
  mpg123 -q --no-gapless -e s16 -s "$name.mp3" > "$name.pcm"
}

twolame_raw() {  # name rate channels maxHz twolame-options...
  local name=$1 rate=$2 channels=$3 top=$4; shift 4
  signal "$rate" "$channels" "$top" "$name.raw"
  twolame --quiet -r --samplesize 16 -s "$rate" -N "$channels" "$@" "$name.raw" "$name.mp2"
  mpg123 -q --no-gapless -e s16 -s "$name.mp2" > "$name.pcm"
}

lame_raw l3_joint_44k 44100 2 15000 -s 44.1 -m j -b 128
lame_raw l3_vbr_48k 48000 2 15000 -s 48 -V 3
lame_raw l3_mono_32k 32000 1 12000 -s 32 -m m -b 64
lame_raw l3_short_44k 44100 2 15000 -s 44.1 -b 160 --allshort
lame_raw l3_lsf_22k 22050 2 9000 -s 22.05 -b 64 --lowpass 9
lame_raw l3_lsf_8k 8000 1 3500 -s 8 -m m -b 16 --lowpass 3.5
twolame_raw l2_stereo_44k 44100 2 15000 -m s -b 192
twolame_raw l2_lsf_24k 24000 1 9000 -m m -b 48
rm -f ./*.raw
ls ./*.pcm | wc -l
