#!/usr/bin/env python3
"""Checks an Xvfb screenshot of a real message box by its text pixels.

    box_shot_check.py REPO_DIR SHOT.xwd AREA TEXT OUT.png

AREA and TEXT are screen rectangles "LEFT,TOP,RIGHT,BOTTOM": the part of the
screen kept as OUT.png (the test's artifact: the box over the game window)
and the box's text control. A box that paints shows its text as dark strokes
on a light face: the text rectangle must be mostly light and hold a few dozen
dark pixels. A box left unpainted (black, or the game's picture through it)
fails.
"""
import os
import sys

# A channel at or below DARK is a text stroke, at or above LIGHT the face.
DARK, LIGHT = 80, 170
MIN_DARK_PIXELS = 30
MIN_LIGHT_SHARE = 0.5


def rectangle(text):
    left, top, right, bottom = (int(v) for v in text.split(","))
    return left, top, right, bottom


def check(repo, shot, area, text, out):
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    from xwd_compare import read_xwd, write_png
    sw, sh, pixel = read_xwd(shot)
    al, at, ar, ab = area
    al, at, ar, ab = max(al, 0), max(at, 0), min(ar, sw), min(ab, sh)
    if al >= ar or at >= ab:
        print("the area %s is not on the %d x %d screen" % (area, sw, sh))
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, [[c for x in range(al, ar) for c in pixel(x, y)] for y in range(at, ab)])

    tl, tt, tr, tb = text
    if tl < 0 or tt < 0 or tr > sw or tb > sh or tl >= tr or tt >= tb:
        print("the text rectangle %s is not on the screen" % (text,))
        return 1
    dark = light = 0
    for y in range(tt, tb):
        for x in range(tl, tr):
            p = pixel(x, y)
            if max(p) <= DARK:
                dark += 1
            elif min(p) >= LIGHT:
                light += 1
    total = (tr - tl) * (tb - tt)
    print("box text %d x %d: %d dark, %d light pixels" % (tr - tl, tb - tt, dark, light))
    if dark < MIN_DARK_PIXELS or light < MIN_LIGHT_SHARE * total:
        print("the box's text is not painted")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1], sys.argv[2], rectangle(sys.argv[3]), rectangle(sys.argv[4]), sys.argv[5]))
