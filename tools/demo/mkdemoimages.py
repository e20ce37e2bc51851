#!/usr/bin/env python3
"""Writes the pictures the demo's scene loads (standard library only).

    mkdemoimages.py OUTDIR

demo-ball.png   32 x 32 RGBA: a shaded ball whose edge fades out (the alpha
                sprites; the engine reads PNG alpha into the image's plane)
demo-wipe.png   640 x 480 RGB: the wipe mask, a level per pixel that grows
                with the distance from the centre (red x 128 + green / 2)
demo-tile.bmp   64 x 64, 24 bits, bottom-up rows: a patterned tile that the
                scene blits, stretches, turns and mirrors into its background
Each file is written beside its final name and renamed into place.
"""
import math
import os
import struct
import sys
import zlib


def write_file(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def png(width, height, colour_type, rows):
    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ball():
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            dx, dy = x - 15.5, y - 15.5
            d = math.hypot(dx, dy) / 15.5
            light = max(0.0, 1.0 - math.hypot(dx + 5, dy + 5) / 22.0)
            r = int(60 + 195 * light)
            g = int(90 + 150 * light)
            b = 255
            a = 255 if d < 0.7 else max(0, int(255 * (1.0 - d) / 0.3))
            row += [r, g, b, a]
        rows.append(row)
    return png(32, 32, 6, rows)


def wipe():
    rows = []
    far = math.hypot(320, 240)
    for y in range(480):
        row = []
        for x in range(640):
            level = min(32767, int(math.hypot(x - 320, y - 240) * 32767 / far))
            row += [level >> 7, (level & 127) * 2, 0]
        rows.append(row)
    return png(640, 480, 2, rows)


def tile():
    size = 64
    stride = size * 3
    pixels = bytearray()
    for row in range(size):
        y = size - 1 - row  # bottom-up
        for x in range(size):
            if abs(x - y) < 3 or abs(x + y - 63) < 3:
                b, g, r = 40, 40, 220
            elif (x // 8 + y // 8) % 2:
                b, g, r = 200, 120, 40
            else:
                b, g, r = 60, 200, 240
            pixels += bytes([b, g, r])
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    assert len(pixels) == stride * size
    return header + info + bytes(pixels)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_file(os.path.join(out, "demo-ball.png"), ball())
    write_file(os.path.join(out, "demo-wipe.png"), wipe())
    write_file(os.path.join(out, "demo-tile.bmp"), tile())


if __name__ == "__main__":
    main()
