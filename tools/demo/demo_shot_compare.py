#!/usr/bin/env python3
"""Compares an Xvfb screenshot of the demo's window with the scene it wrote.

    demo_shot_compare.py XWD_COMPARE_DIR SHOT.xwd SCENE.png WINDOW_X WINDOW_Y OUT.png

SCENE.png is the screen image (the back buffer, 640 x 480) that the demo
wrote through the image write function after its last frame; WINDOW_X and
WINDOW_Y are the screen position of the demo's X window. The client area is
found inside that window (a small search over the frame's offsets), written
to OUT.png (the test's artifact) and compared with the scene after dropping
the low bits the 16-bit formats lose (five bits a channel kept). The PNG is
read with the standard library: 8-bit RGB or RGBA, every filter type.
"""
import os
import struct
import sys
import zlib

W, H = 640, 480


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
        pos += 12 + length
    if not header:
        raise SystemExit("%s: no header" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit("%s: depth %d colour type %d interlace %d not handled"
                         % (path, depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    if len(raw) < (stride + 1) * height:
        raise SystemExit("%s: pixel data too short" % path)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
            elif kind != 0:
                raise SystemExit("%s: filter type %d" % (path, kind))
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def main():
    helper_dir, shot, scene, wx, wy, out = sys.argv[1:7]
    sys.path.insert(0, helper_dir)
    from xwd_compare import read_xwd, write_png

    width, height, rows = read_png(scene)
    if (width, height) != (W, H):
        raise SystemExit("the scene is %d x %d, not %d x %d" % (width, height, W, H))
    sw, sh, pixel = read_xwd(shot)
    wx, wy = int(wx), int(wy)

    def same(x0, y0, x, y):
        got = pixel(x0 + x, y0 + y)
        want = rows[y][x]
        return all((g >> 3) == (w >> 3) for g, w in zip(got, want))

    # The client area's origin: the first offset inside the window's frame
    # where a sparse grid of the scene's pixels matches.
    probes = [(x, y) for y in range(5, H, 47) for x in range(3, W, 53)]
    origin = None
    for dy in range(0, 48):
        for dx in range(0, 16):
            x0, y0 = wx + dx, wy + dy
            if x0 < 0 or y0 < 0 or x0 + W > sw or y0 + H > sh:
                continue
            if all(same(x0, y0, x, y) for x, y in probes):
                origin = (x0, y0)
                break
        if origin:
            break
    if not origin:
        x0, y0 = max(0, min(wx, sw - W)), max(0, min(wy, sh - H))
        write_png(out, [[c for x in range(W) for c in pixel(x0 + x, y0 + y)] for y in range(H)])
        print("the scene is not on the screen near the window at %d,%d" % (wx, wy))
        return 1
    x0, y0 = origin
    bad, first = 0, None
    shot_rows = []
    for y in range(H):
        row = []
        for x in range(W):
            got = pixel(x0 + x, y0 + y)
            row += got
            if not same(x0, y0, x, y):
                bad += 1
                if first is None:
                    first = (x, y, got, rows[y][x])
        shot_rows.append(row)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, shot_rows)
    if bad:
        print("%d of %d pixels differ; first at %s" % (bad, W * H, first))
        return 1
    print("the window shows the written scene (client area at %d,%d, %d pixels)" % (x0, y0, W * H))
    return 0


if __name__ == "__main__":
    sys.exit(main())
