#!/usr/bin/env python3
"""Checks the gallery's screenshots by sampled pixels and keeps them.

    gallery_shot.py XWD_HELPER_DIR REPORT OUTDIR NAME=SHOT.xwd:AREA=COLOUR,... ...

REPORT is the gallery's uigallery-report.txt (areas and the window's
rectangle in screen pixels). Each further argument names one screenshot and
what it must show: for each listed area the most common colour inside it
(the skin's part colour; the few pixels of a caption's glyphs or of the
cursor are outvoted) must lie within a small distance of the colour given as
RRGGBB. The gallery window of each screenshot is written as
OUTDIR/uigallery_NAME.png.
"""
import collections
import os
import struct
import sys
import zlib

TOLERANCE = 12


def write_png(path, width, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path + ".tmp", "wb") as f:
        f.write(png)
    os.replace(path + ".tmp", path)


def main():
    helper_dir, report_path, out_dir = sys.argv[1:4]
    sys.path.insert(0, helper_dir)
    from xwd_compare import read_xwd

    areas, window = {}, None
    for line in open(report_path, encoding="ascii", errors="replace"):
        f = line.split()
        if len(f) == 6 and f[0] == "area":
            areas[f[1]] = tuple(int(v) for v in f[2:])
        elif len(f) == 6 and f[0] == "rect" and f[1] == "window":
            window = tuple(int(v) for v in f[2:])
    if window is None:
        print("the report has no window rectangle")
        return 1
    os.makedirs(out_dir, exist_ok=True)
    failed = 0
    for shot_arg in sys.argv[4:]:
        name, rest = shot_arg.split("=", 1)
        shot, checks = rest.split(":", 1)
        sw, sh, pixel = read_xwd(shot)
        wx, wy, ww, wh = window
        rows = [[c for x in range(ww) for c in pixel(min(sw - 1, wx + x), min(sh - 1, wy + y))]
                for y in range(wh)]
        write_png(os.path.join(out_dir, "uigallery_%s.png" % name), ww, rows)
        for check in checks.split(","):
            area, colour = check.split("=")
            x0, y0, w, h = areas[area]
            if colour.startswith("ink>"):
                ink = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if max(pixel(x, y)) < 40)
                ok = ink > int(colour[4:])
                print("%s %s: %d pixels of text, want more than %s%s"
                      % (name, area, ink, colour[4:], "" if ok else "  <- wrong"))
                failed += not ok
                continue
            want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
            counts = collections.Counter(pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w))
            got, n = counts.most_common(1)[0]
            ok = all(abs(g - e) <= TOLERANCE for g, e in zip(got, want))
            print("%s %s: %s in %d of %d pixels, want %s%s"
                  % (name, area, got, n, w * h, want, "" if ok else "  <- wrong"))
            failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
