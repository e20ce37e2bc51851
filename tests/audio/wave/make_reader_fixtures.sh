#!/usr/bin/env bash
# Makes the sound files of wave_decode_test and the reference decode of each:
# sox for WAVE formats, mpg123 for MP3, oggdec for Ogg Vorbis (16-bit signed
# little-endian PCM, ".ref" beside each file). Made natively, so the Windows
# build reads the same files through Wine.
#   make_reader_fixtures.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.wav ./*.avi ./*.mp3 ./*.ogg ./*.ref ./*.jpg

# Two tones with a slow sweep, distinct per channel.
tone() {  # file rate channels bits seconds
  sox -n -r "$2" -c "$3" -b "$4" "$1" synth "$5" sine 440 sine 300-900 gain -6
}
raw16() {  # wave ref
  sox "$1" -t raw -e signed -b 16 -L "$2"
}

tone pcm8_mono.wav 11025 1 8 0.7
tone pcm8_stereo.wav 22050 2 8 0.6
tone pcm16_mono.wav 44100 1 16 0.5
tone pcm16_stereo.wav 22050 2 16 2.0
for f in pcm8_mono pcm8_stereo pcm16_mono pcm16_stereo; do
  # The data chunk as it is: 8-bit unsigned or 16-bit signed.
  sox "$f.wav" -t raw "$f.ref"
done

tone base_stereo.wav 22050 2 16 1.0
sox base_stereo.wav -e ima-adpcm ima.wav
sox base_stereo.wav -e ms-adpcm msadpcm.wav
sox base_stereo.wav -e a-law alaw.wav
sox base_stereo.wav -e u-law ulaw.wav
sox -n -r 8000 -c 1 gsm.wav synth 0.8 sine 440 sine 300-900 gain -6
mv gsm.wav gsm_src.wav
sox gsm_src.wav -e gsm-full-rate gsm.wav
rm -f gsm_src.wav
for f in ima msadpcm alaw ulaw gsm; do raw16 "$f.wav" "$f.ref"; done
# Four seconds in one conversion block, for a stream paused in the middle of it.
tone long_stereo.wav 22050 2 16 4.0
sox long_stereo.wav -e ima-adpcm ima_long.wav
rm -f long_stereo.wav

# AVI files: a video stream first, audio second ("01wb" chunks between "00dc"
# frames and "JUNK"), from the PCM and IMA ADPCM waves above.
python3 - pcm16_stereo.wav avi_pcm.avi ima.wav avi_ima.avi <<'PY'
import struct, sys

def chunk(cid, body):
    out = cid + struct.pack('<I', len(body)) + body
    return out + (b'\0' if len(body) & 1 else b'')

def lst(kind, body):
    return chunk(b'LIST', kind + body)

def wave_parts(path):
    data = open(path, 'rb').read()
    at, fmt, pcm = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b'fmt ': fmt = body
        if cid == b'data': pcm = body
        at += 8 + size + (size & 1)
    return fmt, pcm

def avi(wave, path):
    fmt, pcm = wave_parts(wave)
    align = struct.unpack('<H', fmt[12:14])[0]
    per = align * max(1, 3000 // align)
    vstrh = b'vids' + b'DIB ' + bytes(48)
    vstrf = struct.pack('<IiiHHIIiiII', 40, 4, 4, 1, 24, 0, 48, 0, 0, 0, 0)
    astrh = b'auds' + bytes(4) + bytes(48)
    hdrl = lst(b'hdrl', chunk(b'avih', bytes(56)) +
               lst(b'strl', chunk(b'strh', vstrh) + chunk(b'strf', vstrf)) +
               lst(b'strl', chunk(b'strh', astrh) + chunk(b'strf', fmt)))
    movi, n = b'', 0
    for at in range(0, len(pcm), per):
        movi += chunk(b'00dc', bytes(47))
        if n % 3 == 1:
            movi += chunk(b'JUNK', b'x' * 5)
        movi += chunk(b'01wb', pcm[at:at + per])
        n += 1
    body = b'AVI ' + hdrl + chunk(b'JUNK', bytes(13)) + lst(b'movi', movi) + chunk(b'idx1', bytes(16))
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)

avi(sys.argv[1], sys.argv[2])
avi(sys.argv[3], sys.argv[4])
PY
cp pcm16_stereo.ref avi_pcm.ref
cp ima.ref avi_ima.ref

# MP3 without a LAME tag frame: one with an ID3v2 tag holding a UTF-16 title
# (its byte-order mark reads as a frame sync) and a JPEG picture, one with a
# 128-byte "TAG" block at the end.
printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9' > picture.jpg
tone mp3_src.wav 44100 2 16 1.5
lame -t --quiet -b 128 --id3v2-only --id3v2-utf16 --tt "Title" --ti picture.jpg mp3_src.wav id3v2.mp3
lame -t --quiet -b 96 -m m --id3v1-only --tt "Title" mp3_src.wav tag.mp3
tone mp3_lsf.wav 22050 1 16 1.0
lame -t --quiet -b 48 --lowpass 8000 mp3_lsf.wav lsf.mp3
for f in id3v2 tag lsf; do mpg123 -q --no-gapless -e s16 -s "$f.mp3" > "$f.ref"; done
# 8 kbit/s: MPEG 2.5 at 8 kHz (frames of 72 bytes, whose bit reservoir
# reaches back a few frames) and MPEG-2 at 24 kHz stereo (frames of 24 bytes
# with 3 bytes of main data each: the reservoir reaches back dozens).
tone mp3_low.wav 8000 1 16 3.0
lame -t --quiet -b 8 mp3_low.wav low8.mp3
tone mp3_low24.wav 24000 2 16 4.0
lame -t --quiet -b 8 --resample 24 mp3_low24.wav low24.mp3
rm -f mp3_src.wav mp3_lsf.wav mp3_low.wav mp3_low24.wav picture.jpg

tone ogg_src.wav 44100 2 16 1.5
oggenc -Q -q 3 ogg_src.wav -o stereo.ogg
tone ogg_mono.wav 22050 1 16 1.0
oggenc -Q -q 1 ogg_mono.wav -o mono.ogg
for f in stereo mono; do oggdec -Q -R -b 16 -e 0 -s 1 -o "$f.ref" "$f.ogg"; done

# Chained Ogg streams (each link with a serial number of its own): links of
# one format, and links whose rate or channels change.
tone chain_a.wav 22050 2 16 0.5
tone chain_b.wav 44100 2 16 0.4
tone chain_c.wav 22050 1 16 0.4
oggenc -Q -q 1 -s 1 chain_a.wav -o chain_a.ogg
oggenc -Q -q 1 -s 2 chain_a.wav -o chain_a2.ogg
oggenc -Q -q 1 -s 3 chain_b.wav -o chain_b.ogg
oggenc -Q -q 1 -s 4 chain_c.wav -o chain_c.ogg
cat chain_a.ogg chain_a2.ogg > chained_same.ogg
cat chain_a.ogg chain_b.ogg > chained_rate.ogg
cat chain_a.ogg chain_c.ogg > chained_channels.ogg
rm -f ogg_src.wav ogg_mono.wav base_stereo.wav chain_a.wav chain_b.wav chain_c.wav chain_a2.ogg chain_b.ogg chain_c.ogg
