#!/usr/bin/env python3
"""Writes the gallery's skin: "data/sys/prop.txt" and its pictures.

    mkgalleryskin.py ROOT

The game loads skin pictures as a colour half and a mask half side by side
(the mask's green, inverted, is the alpha: black opaque, white clear), so
every picture here is twice as wide as its parts. Each part is one plain
colour, which a screenshot can be sampled for:
  frame   active:   corners red, edges green, panel magenta (200, 60, 200)
  frame2  inactive: the same parts in grey levels
  btn0-3  normal (160, 160, 160), pushed (70, 70, 70), hot (150, 200, 250),
          inactive (220, 220, 220)
  cursor  a white arrow with a clear background
The prop text is Shift-JIS with CR LF line ends, as the game reads it.
"""
import os
import struct
import sys
import zlib

CORNER, EDGE, PANEL = (220, 40, 40), (40, 180, 60), (200, 60, 200)
BUTTONS = [(160, 160, 160), (70, 70, 70), (150, 200, 250), (220, 220, 220)]


def png(path, width, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def picture(path, width, height, colour_at, opaque_at=lambda x, y: True):
    """A picture of width x height: colour half, then mask half."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            row += colour_at(x, y)
        for x in range(width):
            row += (0, 0, 0) if opaque_at(x, y) else (255, 255, 255)
        rows.append(row)
    png(path, 2 * width, rows)


def frame_colour(grey):
    def at(x, y):
        col = 0 if x < 8 else 2 if x >= 24 else 1
        row = 0 if y < 20 else 2 if y >= 32 else 1
        c = PANEL if (col, row) == (1, 1) else EDGE if 1 in (col, row) else CORNER
        if grey:
            g = sum(c) // 3
            c = (g, g, g)
        return c
    return at


def main():
    root = sys.argv[1]
    sys_dir = os.path.join(root, "data", "sys")
    os.makedirs(sys_dir, exist_ok=True)
    picture(os.path.join(sys_dir, "frame.png"), 32, 40, frame_colour(False))
    picture(os.path.join(sys_dir, "frame2.png"), 32, 40, frame_colour(True))
    for i, c in enumerate(BUTTONS):
        picture(os.path.join(sys_dir, "btn%d.png" % i), 12, 12, lambda x, y, c=c: c)
    picture(os.path.join(sys_dir, "cursor.png"), 16, 16, lambda x, y: (255, 255, 255),
            lambda x, y: x <= (y * 2 // 3 if y < 11 else 15 - y))

    def rects(cols, rows):
        # lefttop, top, righttop, left, panel, right, leftbottom, bottom, rightbottom
        names = ["lefttop", "top", "righttop", "left", "panel", "right", "leftbottom", "bottom", "rightbottom"]
        out = []
        for i, name in enumerate(names):
            c, r = i % 3, i // 3
            out.append('%s="%d %d %d %d"' % (name, cols[c][0], rows[r][0], cols[c][1], rows[r][1]))
        return " ".join(out)

    frame = rects([(0, 8), (8, 16), (24, 8)], [(0, 20), (20, 12), (32, 8)])
    button = rects([(0, 4), (4, 4), (8, 4)], [(0, 4), (4, 4), (8, 4)])
    lines = [
        '@sysinfo title="ギャラリー" ver=100',
        "@mouse file=data/sys/cursor level=250",
        '@font name="ＭＳ ゴシック" size=12 fh=14',
        "@ui level=90",
        '@windowframe file=data/sys/frame file2=data/sys/frame2 %s margin="2 2 2 2"' % frame,
        '@windowtitle color="1 1 1 1" pos="8 3"',
        '@edit charcolor="0 0 0 1" framecolor="0.2 0.2 0.2 1" margin="2 2 2 2" compcolor="0.6 0.8 1 1" '
        'comptargetcolor="0 0 0.6 1" caretcolor="0 0 0 1" caretblink=30 caretwidth=1',
        "@btn normal=data/sys/btn0 pushed=data/sys/btn1 hot=data/sys/btn2 inactive=data/sys/btn3 %s "
        'margin="4 2 4 2"' % button,
    ]
    with open(os.path.join(sys_dir, "prop.txt"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))


if __name__ == "__main__":
    main()
