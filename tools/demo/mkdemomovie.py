#!/usr/bin/env python3
"""Writes the demo's short movie: an uncompressed 24-bit AVI (one video
stream, BI_RGB, bottom-up rows, an idx1 index) of a square that circles over
a moving colour gradient, 96 x 72 pixels, 24 frames at 12 frames per second,
so that it loops every two seconds."""
import math
import os
import struct
import sys

WIDTH, HEIGHT, FRAMES, FPS = 96, 72, 24, 12


def frame_rows(f):
    """The frame's rows, bottom row first, as BGR bytes padded to 4."""
    stride = (WIDTH * 3 + 3) & ~3
    angle = 2 * math.pi * f / FRAMES
    cx = WIDTH / 2 + 26 * math.cos(angle)
    cy = HEIGHT / 2 + 18 * math.sin(angle)
    rows = []
    for y in reversed(range(HEIGHT)):
        row = bytearray()
        for x in range(WIDTH):
            if abs(x - cx) < 10 and abs(y - cy) < 10:
                r, g, b = 255, 255, 255
            else:
                r = (x * 255 // (WIDTH - 1) + f * 10) & 0xFF
                g = (y * 255 // (HEIGHT - 1)) & 0xFF
                b = (128 + f * 5) & 0xFF
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(fcc, data):
    out = fcc + struct.pack("<I", len(data)) + data
    return out + (b"\0" if len(data) & 1 else b"")


def lst(kind, data):
    return chunk(b"LIST", kind + data)


def main():
    target = sys.argv[1]
    stride = (WIDTH * 3 + 3) & ~3
    size = stride * HEIGHT
    avih = struct.pack("<14I", 1000000 // FPS, size * FPS, 0, 0x10, FRAMES, 0, 1, size,
                       WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = b"vidsDIB " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, FPS, 0, FRAMES, size,
                                     0xFFFFFFFF, 0, 0, 0, WIDTH, HEIGHT)
    strf = struct.pack("<IiiHHII4I", 40, WIDTH, HEIGHT, 1, 24, 0, size, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi = b""
    index = b""
    for f in range(FRAMES):
        index += b"00db" + struct.pack("<III", 0x10, 4 + len(movi), size)
        movi += chunk(b"00db", frame_rows(f))
    body = b"AVI " + hdrl + lst(b"movi", movi) + chunk(b"idx1", index)
    with open(target + ".new", "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    os.replace(target + ".new", target)


if __name__ == "__main__":
    main()
