#!/usr/bin/env python3
"""Keeps the game's client area of an Xvfb screenshot as a PNG artifact.

    lobby_shot.py REPO_DIR SHOT.xwd CLIENT_X CLIENT_Y OUT.png

It fails when the client area is not on the screen or shows fewer than
twenty colours (a black or blank screen instead of the lobby's windows).
"""
import os
import sys


def main():
    repo, shot, wx, wy, out = sys.argv[1:6]
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    from xwd_compare import W, H, keep_client_area
    area = keep_client_area(shot, wx, wy, out)
    if area is None:
        return 1
    pixel, x0, y0 = area
    colours = {tuple(pixel(x0 + x, y0 + y)) for y in range(0, H, 3) for x in range(0, W, 3)}
    if len(colours) < 20:
        print("%s: only %d colours" % (out, len(colours)))
        return 1
    print("%s: %d colours" % (os.path.basename(out), len(colours)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
