#!/usr/bin/env python3
"""Writes the engine program's icon and hand cursor at build time.

    mkresimages.py ICON_FILE CURSOR_FILE

The icon (resource 106) holds a 32 x 32 and a 16 x 16 picture: a blue
square with rounded corners and a white "K". The cursor (resource 109) is a
32 x 32 pointing hand, its hot spot at the tip of the finger. Both are
32-bit pictures with an alpha channel and an AND mask, in the ICO and CUR
file formats that the resource compiler reads.
"""
import struct
import sys

# The icon's colours (red, green, blue).
BACKGROUND = (0x20, 0x38, 0x70)
LETTER = (0xFF, 0xFF, 0xFF)

# The letter's strokes in units of the picture's side, and their width.
STROKES = [((0.32, 0.2), (0.32, 0.8)), ((0.36, 0.52), (0.7, 0.2)), ((0.43, 0.45), (0.72, 0.8))]
STROKE_WIDTH = 0.13
CORNER = 0.18

# The hand: '#' black outline, '.' white, anything else transparent.
HAND = [
    "     ##",
    "    #..#",
    "    #..#",
    "    #..#",
    "    #..#",
    "    #..###",
    "    #..#..###",
    "    #..#..#..##",
    " ## #..#..#..#.#",
    "#..##........#.#",
    "#...#..........#",
    " #..#..........#",
    "  #.#..........#",
    "  #............#",
    "   #...........#",
    "   #..........#",
    "    #.........#",
    "    #........#",
    "     #.......#",
    "     #.......#",
    "     #########",
]
HAND_HOTSPOT = (5, 0)


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    cx, cy = ax + t * dx - px, ay + t * dy - py
    return (cx * cx + cy * cy) ** 0.5


def inside_square(x, y):
    # Within CORNER of the square's inner part: a square with rounded corners.
    nx = min(max(x, CORNER), 1 - CORNER)
    ny = min(max(y, CORNER), 1 - CORNER)
    return (x - nx) ** 2 + (y - ny) ** 2 <= CORNER * CORNER


def icon_pixels(size):
    """Rows top to bottom of (r, g, b, a), 4 x 4 samples per pixel."""
    rows = []
    samples = 4
    for y in range(size):
        row = []
        for x in range(size):
            cover = letter = 0
            for sy in range(samples):
                for sx in range(samples):
                    px = (x + (sx + 0.5) / samples) / size
                    py = (y + (sy + 0.5) / samples) / size
                    if not inside_square(px, py):
                        continue
                    cover += 1
                    if any(segment_distance(px, py, a, b) <= STROKE_WIDTH / 2 for a, b in STROKES):
                        letter += 1
            if cover == 0:
                row.append((0, 0, 0, 0))
                continue
            mix = letter / cover
            colour = tuple(round(BACKGROUND[i] * (1 - mix) + LETTER[i] * mix) for i in range(3))
            row.append(colour + (round(255 * cover / (samples * samples)),))
        rows.append(row)
    return rows


def hand_pixels(size):
    rows = []
    for y in range(size):
        line = HAND[y] if y < len(HAND) else ""
        row = []
        for x in range(size):
            c = line[x] if x < len(line) else " "
            row.append((0, 0, 0, 255) if c == "#" else (255, 255, 255, 255) if c == "." else (0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(rows):
    """A 32-bit DIB with its AND mask, as stored in an icon or cursor file."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_group(path, kind, pictures):
    """kind 1: icon, entries (rows, 0, 0); kind 2: cursor, (rows, hot x, hot y)."""
    images = [dib(rows) for rows, _, _ in pictures]
    out = bytearray(struct.pack("<HHH", 0, kind, len(pictures)))
    offset = 6 + 16 * len(pictures)
    for (rows, hx, hy), image in zip(pictures, images):
        size = len(rows)
        planes, bits = (1, 32) if kind == 1 else (hx, hy)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes, bits, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mkresimages.py ICON_FILE CURSOR_FILE")
    write_group(sys.argv[1], 1, [(icon_pixels(32), 0, 0), (icon_pixels(16), 0, 0)])
    write_group(sys.argv[2], 2, [(hand_pixels(32), HAND_HOTSPOT[0], HAND_HOTSPOT[1])])


if __name__ == "__main__":
    main()
