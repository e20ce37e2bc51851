#!/usr/bin/env python3
"""Checks an Xvfb screenshot of the game's window at the title by sampled pixels.

    title_shot_check.py REPO_DIR SHOT.xwd GAME_DIR CLIENT_X CLIENT_Y OUT.png

The title at rest shows the backgrounds "data/menu/title_bg0" (512 x 480 at
0, 0) and "title_bg1" (128 x 480 at 512, 0) under the logo, and the entries
cut from "title_char" centred at x 320 (entry 2 hidden). Each sample point is
a screen pixel whose colour is known from the generated pictures: the
backgrounds away from the logo and the entries, the centres of entries 0, 1
and 3 (one colour per part) and the hidden entry's place (the background).
CLIENT_X and CLIENT_Y are the screen position of the window's client area
(the window reports it). The client area is written to OUT.png (the test's
artifact), and every sample must match within a small tolerance (the
display's formats and filtering lose low bits).
"""
import os
import sys

W, H = 640, 480
TOLERANCE = 12


def main():
    repo, shot, game, wx, wy, out = sys.argv[1:7]
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    sys.path.insert(0, os.path.join(repo, "tools", "demo"))
    from xwd_compare import read_xwd, write_png
    from demo_shot_compare import read_png
    menu = os.path.join(game, "data", "menu")
    _, _, bg0 = read_png(os.path.join(menu, "title_bg0.png"))
    _, _, bg1 = read_png(os.path.join(menu, "title_bg1.png"))
    _, _, chars = read_png(os.path.join(menu, "title_char.png"))
    background = [((x, y), bg0[y][x]) for x, y in ((40, 250), (40, 470), (150, 400), (480, 470), (40, 30))]
    background += [((x, y), bg1[y][x - 512]) for x, y in ((600, 250), (600, 470), (600, 30))]
    samples = background + [
        ((320, 290), chars[26][148]),   # entry 0, selected
        ((320, 340), chars[82][148]),   # entry 1
        ((320, 440), chars[196][148]),  # entry 3
        ((320, 390), bg0[390][320]),    # entry 2 is hidden
        # Edges that pin the picture: where the two backgrounds meet, and just
        # inside and above entry 3 (103 x 47 at 0.8 is 82 x 38 about y 440).
        ((509, 250), bg0[250][509]),
        ((514, 250), bg1[250][2]),
        ((320, 424), chars[196][148]),
        ((320, 416), bg0[416][320]),
    ]
    sw, sh, pixel = read_xwd(shot)

    def same(x0, y0, point, want):
        got = pixel(x0 + point[0], y0 + point[1])
        return all(abs(g - w) <= TOLERANCE for g, w in zip(got, want))

    x0, y0 = int(wx), int(wy)
    if x0 < 0 or y0 < 0 or x0 + W > sw or y0 + H > sh:
        print("the client area at %d,%d is not on the %d x %d screen" % (x0, y0, sw, sh))
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_png(out, [[c for x in range(W) for c in pixel(x0 + x, y0 + y)] for y in range(H)])
    bad = [(p, pixel(x0 + p[0], y0 + p[1]), c) for p, c in samples if not same(x0, y0, p, c)]
    for p, got, want in bad:
        print("title pixel %s is %s, expected %s" % (p, got, want))
    if bad:
        return 1
    print("the window shows the title (client area at %d,%d, %d sampled pixels)" % (x0, y0, len(samples)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
