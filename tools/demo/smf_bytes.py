"""The bytes of a Standard MIDI File, for the scripts that write songs (the
demo's song, the sequencer test's fixtures): variable-length numbers, chunks
and a whole file from its format, division and track bodies."""
import struct


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def chunk(tag, body):
    return tag + struct.pack(">I", len(body)) + body


def smf(fmt, division, tracks):
    head = chunk(b"MThd", struct.pack(">HHH", fmt, len(tracks), division))
    return head + b"".join(chunk(b"MTrk", t) for t in tracks)
