#!/usr/bin/env python3
"""Checks an Xvfb screenshot of a course screen by sampled pixels.

    screen_shot_check.py SCREEN REPO_DIR SHOTS GAME_DIR CLIENT_X CLIENT_Y OUT.png

SHOTS is one .xwd screenshot, or several separated by commas (a burst taken
while a short screen lasted): the first that shows the screen is kept.
SCREEN is one of the screens below. Each sample is a screen pixel whose
colour is known from the generated pictures (tools/mkgamedata/menus.cpp), at
a place where the named picture is the topmost sprite:
  title: the title at rest: the backgrounds "title_bg0" (512 x 480 at 0, 0)
         and "title_bg1" (128 x 480 at 512, 0) away from the logo and the
         entries, the entries 0, 1 and 3 cut from "title_char" left of their
         labels (centred at x 320; entry 2 hidden, its place shows the
         background) and the edges that pin the picture; the logo's blocks
         DRA, VI, NE, PLENAR and RACE AND BATTLE just inside their corners
         where the pieces rest, and the background through the red piece's
         clear part left of its block;
  chara: the character select just after it opened: the select's base
         (level 8, 256 x 256 centred at 320, 240), the second character's
         list picture (level 9, 76 x 48 centred at 280, 200) and the first
         cell's list picture through the middle of player 0's cursor (level
         10, a frame clear inside, centred at 200, 200);
  chara_teams: the select once the computer's picks show every team: the four
         player panels of "chara_player" (centred at 67, 30 / 572, 30 /
         67, 270 / 572, 270; 1P active, the others the computer's) beside
         their labels, clear of the cross bars and the standing figures, and
         the body of each player's figure (players 1 and 3 mirrored) in one
         of the eight characters' colours;
  proglist: the program list: its heading (at 270, 130), the first entry
         "proglist_1_1" (at 300, 205) and the balloon (400 x 256 centred at
         400, 240) near its corners;
  guideplaychara, showstart: the event guides: the program picture
         "proglist_1_1" (at 282, 213), the message below it (its part at 0, 28
         of the picture at 280, 215) and the balloon between the two;
  playchara: the member choice: each player's tab of "menu_player" (level 3
         at 0, 40 + 110 p) below its label, right of the member's status
         picture (level 4, 64 x 64 at 28, 48 + 110 p), and that picture just
         inside its corner in one of the eight characters' colours;
  award: the award ceremony with every part shown: the heading and the three
         award lines of "award_mes" (level 3, at their top-left places
         260,133 / 280,175 / 280,230 / 280,285), left of their labels, and
         the balloon right of the first line (the lines keep to it).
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
        # The logo's pieces at rest (top-left corners) and their blocks.
        logo = []
        for name, (px, py), (bx, by) in (("title_red", (-15, 106), (135, 12)), ("title_blue", (81, 72), (143, 12)),
                                         ("title_yellow", (302, 124), (2, 12)),
                                         ("title_plenar", (350, 75), (30, 8)), ("title_sub", (370, 164), (20, 4))):
            logo.append(((px + bx + 2, py + by + 2), pic(name)[by + 2][bx + 2]))
        return background + logo + [
            ((60, 138), bg0[138][60]),  # through the red piece, left of DRA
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
        base, first, second = pic("chara_base"), pic("chara_list1"), pic("chara_list2")
        return [((300, 130), base[18][108]), ((420, 330), base[218][228]), ((280, 218), second[42][38]),
                ((200, 218), first[42][38])]
    if screen == "chara_teams":
        panels = pic("chara_player")
        bodies = [pic("chara_tachi%d" % i)[230][100] for i in range(1, 9)]
        return [((10, 30), panels[20][10]), ((630, 30), panels[41 + 20][135 + 125]),
                ((10, 270), panels[82 + 20][135 + 10]), ((630, 270), panels[123 + 20][135 + 125]),
                ((120, 150), bodies), ((520, 150), bodies), ((120, 390), bodies), ((520, 390), bodies)]
    if screen == "proglist":
        mes, entry, balloon = pic("proglist_mes"), pic("proglist_1_1"), pic("menu_balloon")
        return [((272, 132), mes[2][2]), ((302, 207), entry[2][2]), ((220, 130), balloon[18][20]),
                ((590, 355), balloon[243][390])]
    if screen in ("guideplaychara", "showstart"):
        mes, entry, balloon = pic(screen + "_mes"), pic("proglist_1_1"), pic("menu_balloon")
        return [((284, 215), entry[2][2]), ((282, 245), mes[30][2]), ((400, 240), balloon[128][200])]
    if screen == "playchara":
        tabs = pic("menu_player")
        status = [pic("playchara_stat%d" % i)[2][2] for i in range(1, 9)]
        out = []
        for p in range(4):
            out += [((96, 40 + 110 * p + 36), tabs[41 * p + 36][96]), ((30, 48 + 110 * p + 2), status)]
        return out
    if screen == "award":
        mes, balloon = pic("award_mes"), pic("menu_balloon")
        return [((270, 145), mes[12][10]), ((290, 187), mes[42][10]), ((290, 242), mes[72][10]),
                ((290, 297), mes[102][10]), ((590, 187), balloon[75][390])]
    raise SystemExit("unknown screen " + screen)


def close(got, want):
    return all(abs(g - w) <= TOLERANCE for g, w in zip(got, want))


def check(screen, repo, shots, game, wx, wy, out):
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    sys.path.insert(0, os.path.join(repo, "tools", "demo"))
    from xwd_compare import keep_client_area, read_xwd
    from demo_shot_compare import read_png
    wanted = samples(screen, os.path.join(game, "data", "menu"), read_png)
    x0, y0 = int(wx), int(wy)
    bad = []
    shots = shots.split(",")
    for shot in shots:
        _, _, pixel = read_xwd(shot)
        bad = []
        for p, want in wanted:
            got = pixel(x0 + p[0], y0 + p[1])
            alternatives = want if isinstance(want, list) else [want]
            if not any(close(got, w) for w in alternatives):
                bad.append((p, got, want))
        if not bad:
            if keep_client_area(shot, wx, wy, out) is None:
                return 1
            print("the window shows the %s screen (%d sampled pixels)" % (screen, len(wanted)))
            return 0
    # None showed it: the last is kept, with what its samples showed.
    if keep_client_area(shots[-1], wx, wy, out) is None:
        return 1
    for p, got, want in bad:
        print("%s pixel %s is %s, expected %s" % (screen, p, got, want))
    if len(shots) > 1:
        print("(the last of %d screenshots)" % len(shots))
    return 1


if __name__ == "__main__":
    sys.exit(check(*sys.argv[1:8]))
