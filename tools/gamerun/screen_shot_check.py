#!/usr/bin/env python3
"""Checks an Xvfb screenshot of a course screen by sampled pixels.

    screen_shot_check.py SCREEN REPO_DIR SHOT.xwd GAME_DIR CLIENT_X CLIENT_Y OUT.png

SCREEN is "title" (the title at rest), "chara" (the character select just
after it opened) or "award" (the award ceremony with every part shown). Each
sample is a screen pixel whose colour is known from the generated pictures
(tools/mkgamedata), at a place where the named picture is the topmost sprite:
  title: the backgrounds "title_bg0" (512 x 480 at 0, 0) and "title_bg1"
         (128 x 480 at 512, 0) away from the logo and the entries, the
         entries 0, 1 and 3 cut from "title_char" left of their labels
         (centred at x 320; entry 2 hidden, its place shows the background)
         and the edges that pin the picture;
  chara: the select's base (level 8, 256 x 256 centred at 320, 240) above the
         cross bars, the second character's list picture (level 9, 96 x 48
         centred at 280, 200) and the middle of player 0's cursor on the
         first cell (level 10, centred at 200, 200);
  award: the heading and the three award lines of "award_mes" (level 3, at
         their top-left places 260,133 / 280,175 / 280,230 / 280,285), left
         of their labels.
The client area is written to OUT.png (the test's artifact).
"""
import os
import sys

TOLERANCE = 12


def samples(screen, menu, read_png):
    def pic(name):
        return read_png(os.path.join(menu, name + ".png"))[2]

    if screen == "title":
        bg0, bg1, chars = pic("title_bg0"), pic("title_bg1"), pic("title_char")
        background = [((x, y), bg0[y][x]) for x, y in ((40, 250), (40, 470), (150, 400), (480, 470), (40, 30))]
        background += [((x, y), bg1[y][x - 512]) for x, y in ((600, 250), (600, 470), (600, 30))]
        return background + [
            # Entries 0, 1 and 3 left of their labels (the entries are
            # zoomed about their centres, entry 0 pulsing between 0.8 and 1.0).
            ((220, 290), chars[26][30]),    # entry 0, selected
            ((220, 340), chars[82][30]),    # entry 1
            ((285, 440), chars[196][104]),  # entry 3
            ((320, 390), bg0[390][320]),    # entry 2 is hidden
            # Where the two backgrounds meet, and just inside and above entry
            # 3 (103 x 47 at 0.8 is 82 x 38 about y 440).
            ((509, 250), bg0[250][509]),
            ((514, 250), bg1[250][2]),
            ((320, 424), chars[196][148]),
            ((320, 416), bg0[416][320]),
        ]
    if screen == "chara":
        base, listed, cursor = pic("chara_base"), pic("chara_list2"), pic("chara_cursor")
        return [((300, 130), base[18][108]), ((420, 330), base[218][228]), ((280, 215), listed[39][48]),
                ((200, 200), cursor[40][40])]
    if screen == "award":
        mes = pic("award_mes")
        return [((270, 145), mes[12][10]), ((290, 187), mes[42][10]), ((290, 242), mes[72][10]),
                ((290, 297), mes[102][10])]
    raise SystemExit("unknown screen " + screen)


def check(screen, repo, shot, game, wx, wy, out):
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    sys.path.insert(0, os.path.join(repo, "tools", "demo"))
    from xwd_compare import keep_client_area
    from demo_shot_compare import read_png
    wanted = samples(screen, os.path.join(game, "data", "menu"), read_png)
    area = keep_client_area(shot, wx, wy, out)
    if area is None:
        return 1
    pixel, x0, y0 = area
    bad = []
    for p, want in wanted:
        got = pixel(x0 + p[0], y0 + p[1])
        if not all(abs(g - w) <= TOLERANCE for g, w in zip(got, want)):
            bad.append((p, got, want))
    for p, got, want in bad:
        print("%s pixel %s is %s, expected %s" % (screen, p, got, want))
    if bad:
        return 1
    print("the window shows the %s screen (%d sampled pixels)" % (screen, len(wanted)))
    return 0


if __name__ == "__main__":
    sys.exit(check(*sys.argv[1:8]))
