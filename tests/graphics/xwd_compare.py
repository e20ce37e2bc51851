#!/usr/bin/env python3
"""Compares an Xvfb screenshot (xwd) of the demo window with its back buffer.

    xwd_compare.py SHOT.xwd BACK.raw READY OUT.png

BACK.raw holds 640 x 480 16-bit little-endian pixels; READY holds "format x y"
(4 = RGB555, 6 = RGB565; x, y = the window's client origin on the screen).
The window region of the screenshot is written to OUT.png (kept as the test's
artifact) and compared with the back buffer after dropping the low bits the
16-bit format loses. Standard library only.
"""
import os
import struct
import sys
import zlib

W, H = 640, 480


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise SystemExit("xwd: unknown version %d" % version)
    width, height, depth = fields[4], fields[5], fields[3]
    byte_order, bits_per_pixel, line_bytes = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    offset = header_size + ncolors * 12
    if bits_per_pixel not in (24, 32):
        raise SystemExit("xwd: %d bits per pixel not handled" % bits_per_pixel)
    bpp = bits_per_pixel // 8
    need = offset + line_bytes * height
    if len(data) < need:
        raise SystemExit("xwd: file too short")

    def shift_of(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    rs, gs, bs = shift_of(red_mask), shift_of(green_mask), shift_of(blue_mask)
    order = "little" if byte_order == 0 else "big"

    def pixel(x, y):
        p = offset + y * line_bytes + x * bpp
        v = int.from_bytes(data[p:p + bpp], order)
        return ((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs)

    return width, height, pixel


def write_png(path, rows):
    """Writes rows of R, G, B bytes (all of one length) as an RGB PNG."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    width, height = len(rows[0]) // 3, len(rows)

    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path + ".tmp", "wb") as f:
        f.write(png)
    os.replace(path + ".tmp", path)


def keep_client_area(shot, wx, wy, out):
    """The screenshot's W x H client area at (wx, wy) on the screen, written to
    out (a test's artifact): (pixel, x0, y0), or None, with the reason printed,
    when the area is not on the screen."""
    sw, sh, pixel = read_xwd(shot)
    x0, y0 = int(wx), int(wy)
    if x0 < 0 or y0 < 0 or x0 + W > sw or y0 + H > sh:
        print("the client area at %d,%d is not on the %d x %d screen" % (x0, y0, sw, sh))
        return None
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, [[c for x in range(W) for c in pixel(x0 + x, y0 + y)] for y in range(H)])
    return pixel, x0, y0


def main():
    shot, back, ready, out = sys.argv[1:5]
    fmt, ox, oy = (int(v) for v in open(ready).read().split()[:3])
    width, height, pixel = read_xwd(shot)
    if ox < 0 or oy < 0 or ox + W > width or oy + H > height:
        raise SystemExit("window region outside the screenshot")
    words = struct.unpack("<%dH" % (W * H), open(back, "rb").read(W * H * 2))
    rows, bad = [], 0
    first = None
    for y in range(H):
        row = []
        for x in range(W):
            r, g, b = pixel(ox + x, oy + y)
            row += [r, g, b]
            w = words[y * W + x]
            if fmt == 6:
                er, eg, eb = w >> 11, (w >> 5) & 63, w & 31
                got = (r >> 3, g >> 2, b >> 3)
            else:
                er, eg, eb = (w >> 10) & 31, (w >> 5) & 31, w & 31
                got = (r >> 3, g >> 3, b >> 3)
            if got != (er, eg, eb):
                bad += 1
                if first is None:
                    first = (x, y, got, (er, eg, eb))
        rows.append(row)
    write_png(out, rows)
    if bad:
        print("%d of %d pixels differ; first at %s" % (bad, W * H, first))
        return 1
    print("screenshot matches the back buffer (format %d, %d pixels)" % (fmt, W * H))
    return 0


if __name__ == "__main__":
    sys.exit(main())
