#!/usr/bin/env python3
"""Standard MIDI File fixtures and their reference timelines for the sequencer test.

    smf_timeline.py OUTDIR

Writes NAME.mid (bytes put together here by hand: running status, sysex, meta
events, tempo changes, SMPTE division, formats 0 and 1) and NAME.txt, the
timeline the player must produce when its timer is fired tick by tick:

    speed K MS      from tick K on, each tick advances the song by MS ms
    end K           the tick at which the play list has run out
    K: B0 07 64     a message sent during tick K, in sending order

The reference reads the files back with mido (an independent parser) and
applies the player's clock: a song starts at tempo 600000 us per quarter note,
ticks per ms are float32(division * 1000 / tempo) (SMPTE: fps * ticks per
frame / 1000, 29 meaning 29.97, tempo events ignored), the song tick at a
given time is tickBase + round(float32(ticksPerMs * float32(elapsedMs))) with
halves to even, a tempo event moves tickBase to that tick, and within one tick
each track in file order sends every event that is due.
"""
import os
import random
import struct
import sys

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "demo"))
from smf_bytes import smf, varlen  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else "."
INDEX = []


# ---- writing ---------------------------------------------------------------

class Track:
    """Events as (delta, raw bytes after the delta); running status is the caller's business."""

    def __init__(self):
        self.data = b""

    def ev(self, delta, raw):
        self.data += varlen(delta) + bytes(raw)
        return self

    def tempo(self, delta, usec):
        return self.ev(delta, [0xFF, 0x51, 0x03] + list(usec.to_bytes(3, "big")))

    def text(self, delta, s):
        b = s.encode()
        return self.ev(delta, [0xFF, 0x01] + list(varlen(len(b))) + list(b))

    def sysex(self, delta, payload):
        body = bytes(payload) + b"\xF7"
        return self.ev(delta, [0xF0] + list(varlen(len(body))) + list(body))

    def end(self, delta=0):
        return self.ev(delta, [0xFF, 0x2F, 0x00]).data


def fixture(name, data, speeds=((0, 10),)):
    path = os.path.join(OUT, name + ".mid")
    with open(path, "wb") as f:
        f.write(data)
    INDEX.append((name, speeds))


def make_fixtures():
    # Format 0, division 96, no tempo event: notes in running status, program
    # change, pitch bend, channel pressure, volume.
    t = Track()
    t.ev(0, [0xC0, 5]).ev(0, [0xB0, 7, 100]).ev(0, [0x90, 60, 100])
    t.ev(24, [62, 90]).ev(24, [64, 80]).ev(48, [60, 0]).ev(0, [62, 0]).ev(0, [64, 0])
    t.ev(10, [0xE0, 0x00, 0x50]).ev(5, [0x20, 0x40]).ev(3, [0xD0, 33]).ev(96, [0x80, 60, 64])
    fixture("fmt0_running", smf(0, 96, [t.end(20)]))

    # Format 1, division 480: a tempo map track, notes, sysex and a second
    # channel with a text event between its notes. Every event, meta and
    # sysex too, sets the running status, so the note after the text event
    # carries its status byte.
    tempo = Track().tempo(0, 500000).tempo(480, 250000).tempo(960, 1000000)
    tempo = tempo.tempo(300, 123457).end(2000)
    notes = Track().ev(0, [0x91, 48, 70]).ev(120, [50, 70]).ev(120, [52, 70])
    notes = notes.ev(240, [0x81, 48, 0]).ev(0, [50, 0]).ev(0, [52, 0]).ev(700, [0xB1, 7, 90]).end(10)
    other = Track().sysex(0, [0x7E, 0x7F, 0x09, 0x01]).ev(100, [0x92, 70, 30])
    other = other.text(50, "marker").ev(50, [0x92, 72, 30]).sysex(400, list(range(0, 120)))
    other = other.ev(5, [0xA2, 70, 10]).ev(1000, [0x82, 70, 0]).end(0)
    fixture("fmt1_tempo_sysex", smf(1, 480, [tempo, notes, other]))

    # SMPTE: 25 frames of 40 ticks (1 tick per ms); a tempo event is ignored.
    t = Track().ev(0, [0x93, 40, 100]).tempo(5, 100000).ev(333, [0x93, 40, 0]).ev(17, [0xC3, 9])
    t = t.ev(1000, [0x93, 41, 1]).ev(1, [0x83, 41, 0])
    fixture("smpte25", smf(0, 0xE728, [t.end(3)]))

    # SMPTE 29.97 frames of 80 ticks, format 1 with two tracks.
    a = Track().ev(7, [0x94, 1, 2]).ev(1234, [0x84, 1, 0]).end(0)
    b = Track().ev(0, [0xB5, 10, 64]).ev(999, [0xB5, 7, 127]).ev(1, [0xB5, 7, 3]).end(4000)
    fixture("smpte2997", smf(1, 0xE350, [a, b]))

    # A speed change mid-song: 10 ms ticks, then 25 ms from tick 100, then 4.
    t = Track().tempo(0, 400000)
    for i in range(40):
        t.ev(48, [0x95, 36 + i, 64] if i % 5 == 0 else [36 + i, 64])
    t.tempo(10, 300000)
    fixture("speed_change", smf(0, 192, [t.end(96)]), speeds=((0, 10), (100, 25), (180, 4)))

    # Random songs: several tracks of random channel messages, running status
    # (only right after a channel message), tempo changes, sysex and text events.
    for seed in range(6):
        rng = random.Random(1000 + seed)
        division = rng.choice([24, 96, 120, 384, 480, 960, 0xE70A, 0xE264])
        tracks = []
        for _ in range(rng.randint(1, 4)):
            t = Track()
            status = None
            for _ in range(rng.randint(0, 60)):
                delta = rng.choice([0, 0, 1, 5, 30, 120, 479, 1000, rng.randint(0, 20000)])
                kind = rng.random()
                if kind < 0.08:
                    t.tempo(delta, rng.randint(20000, 2000000))
                    status = None
                elif kind < 0.13:
                    t.sysex(delta, [rng.randint(0, 127) for _ in range(rng.randint(0, 300))])
                    status = None
                elif kind < 0.17:
                    t.text(delta, "t%d" % rng.randint(0, 99999))
                    status = None
                else:
                    hi = rng.choice([0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0])
                    st = hi | rng.randint(0, 15)
                    if hi == 0xB0 and rng.random() < 0.4:
                        data = [7, rng.randint(0, 127)]
                    else:
                        data = [rng.randint(0, 127) for _ in range(1 if hi in (0xC0, 0xD0) else 2)]
                    if st == status and rng.random() < 0.7:
                        t.ev(delta, data)
                    else:
                        t.ev(delta, [st] + data)
                    status = st
            tracks.append(t.end(rng.randint(0, 500)))
        speeds = ((0, 10),) if seed % 2 == 0 else ((0, 10), (rng.randint(1, 300), rng.choice([1, 7, 20, 55])))
        fixture("random%d" % seed, smf(rng.choice([1, 1, 0]) if len(tracks) == 1 else 1, division, tracks), speeds)


# ---- the reference ---------------------------------------------------------

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def timeline(path, speeds):
    mid = mido.MidiFile(path)
    with open(path, "rb") as f:
        division = struct.unpack(">H", f.read(14)[12:14])[0]
    smpte = bool(division & 0x8000)

    def rate(tempo):
        if smpte:
            fps = 256 - (division >> 8)
            fps = 29.97 if fps == 29 else fps
            return f32(fps * (division & 0xFF) / 1000.0)
        return f32(division * 1000.0 / tempo)

    tracks = []
    for track in mid.tracks:
        events, at = [], 0
        for msg in track:
            at += msg.time
            events.append((at, msg))
        tracks.append({"events": events, "i": 0, "active": bool(events),
                       "next": events[0][0] if events else 0})

    song = {"base": 0, "elapsed": 0, "tpm": rate(600000)}

    def tick_now():
        return song["base"] + round(f32(song["tpm"] * f32(song["elapsed"])))

    out = []
    k = 0
    while True:
        k += 1
        if k > 2000000:
            raise RuntimeError("song does not end")
        ms = [m for (start, m) in speeds if start <= k][-1]
        song["elapsed"] += ms
        now = tick_now()
        some = False
        for tr in tracks:
            if not tr["active"]:
                continue
            some = True
            while tr["active"] and now >= tr["next"]:
                _, msg = tr["events"][tr["i"]]
                tr["i"] += 1
                if msg.is_meta:
                    if msg.type == "end_of_track":
                        tr["active"] = False
                        break
                    if msg.type == "set_tempo" and not smpte and msg.tempo:
                        song["base"] = tick_now()
                        song["elapsed"] = 0
                        song["tpm"] = rate(msg.tempo)
                else:
                    b = msg.bytes()
                    if msg.type != "sysex":
                        b = (b + [0, 0])[:3]
                    out.append("%d: %s" % (k, " ".join("%02X" % x for x in b)))
                if tr["i"] >= len(tr["events"]):
                    tr["active"] = False
                else:
                    tr["next"] = tr["events"][tr["i"]][0]
        if not some:
            return k, out


def main():
    os.makedirs(OUT, exist_ok=True)
    make_fixtures()
    with open(os.path.join(OUT, "index.txt"), "w") as index:
        for name, speeds in INDEX:
            end, lines = timeline(os.path.join(OUT, name + ".mid"), speeds)
            with open(os.path.join(OUT, name + ".txt"), "w") as f:
                for start, ms in speeds:
                    f.write("speed %d %d\n" % (start, ms))
                f.write("end %d\n" % end)
                for line in lines:
                    f.write(line + "\n")
            index.write(name + "\n")
            print("%s: %d messages, ends at tick %d" % (name, len(lines), end))


if __name__ == "__main__":
    main()
