#!/usr/bin/env python3
"""Keeps the game's client area of an Xvfb screenshot as a PNG artifact.

    lobby_shot.py REPO_DIR SHOT.xwd CLIENT_X CLIENT_Y OUT.png

It fails when the client area is not on the screen or shows fewer than
twenty colours (a black or blank screen instead of the lobby's windows).
"""
import os
import sys

W, H = 640, 480


def main():
    repo, shot, wx, wy, out = sys.argv[1:6]
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    from xwd_compare import read_xwd, write_png
    sw, sh, pixel = read_xwd(shot)
    x0, y0 = int(wx), int(wy)
    if x0 < 0 or y0 < 0 or x0 + W > sw or y0 + H > sh:
        print("the client area at %d,%d is not on the %d x %d screen" % (x0, y0, sw, sh))
        return 1
    rows = [[c for x in range(W) for c in pixel(x0 + x, y0 + y)] for y in range(H)]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, rows)
    colours = {tuple(pixel(x0 + x, y0 + y)) for y in range(0, H, 3) for x in range(0, W, 3)}
    if len(colours) < 20:
        print("%s: only %d colours" % (out, len(colours)))
        return 1
    print("%s: %d colours" % (os.path.basename(out), len(colours)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
