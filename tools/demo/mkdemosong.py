#!/usr/bin/env python3
"""Writes the demo's MIDI song: a Standard MIDI File of format 1, a tempo
track and a four-bar tune with a bass line, about four seconds long.

    mkdemosong.py OUT.mid
"""
import sys

from smf_bytes import smf, varlen


def track(events):
    """events: (absolute tick, raw bytes); written in order with delta times."""
    out, now = b"", 0
    for at, raw in sorted(events, key=lambda e: e[0]):
        out += varlen(at - now) + bytes(raw)
        now = at
    return out + varlen(0) + b"\xFF\x2F\x00"


DIVISION = 96
tempo = [(0, [0xFF, 0x51, 0x03] + list((500000).to_bytes(3, "big"))),
         (0, [0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7])]

melody_notes = [72, 74, 76, 72, 76, 77, 79, 79, 81, 79, 77, 76, 74, 72, 74, 72]
melody = [(0, [0xC0, 11]), (0, [0xB0, 7, 100])]
for i, note in enumerate(melody_notes):
    at = i * 48
    melody += [(at, [0x90, note, 96]), (at + 44, [0x80, note, 0])]

bass_notes = [48, 43, 45, 41]
bass = [(0, [0xC1, 32]), (0, [0xB1, 7, 90])]
for i, note in enumerate(bass_notes):
    at = i * 192
    bass += [(at, [0x91, note, 80]), (at + 180, [0x81, note, 0])]

data = smf(1, DIVISION, [track(t) for t in (tempo, melody, bass)])
with open(sys.argv[1], "wb") as f:
    f.write(data)
