#!/usr/bin/env python3
"""Keeps an Xvfb screenshot of the game's window during a match and checks it.

    course_shot.py REPO_DIR SHOT.xwd GAME_DIR CLIENT_X CLIENT_Y OUT.png NAME...

The client area (640 x 480 at CLIENT_X, CLIENT_Y on the screen) is written to
OUT.png, the test's artifact. The match's overlay shows each player's face,
the picture "data/chara/<NAME>/guide_face" (one colour, 96 x 64, the
character's name written on its top rows) with its top-left at
(32 + 140 i, 416); each face at (8, 40), below the name and left of the
place or HP gauge the overlay lays over the face's right part, must show
that colour within a small tolerance (the display's formats lose low bits).
NAME... are the four players' character folders (none: the client area is
only kept, as before the match); a NAME "?" is any character's: the face
must be one of data/chara's, and the names found are printed
("faces A B C D"), for a test that does not know the characters to compare.
"""
import os
import sys

from screen_shot_check import close


def main():
    repo, shot, game, wx, wy, out = sys.argv[1:7]
    names = sys.argv[7:11]
    sys.path.insert(0, os.path.join(repo, "tests", "graphics"))
    sys.path.insert(0, os.path.join(repo, "tools", "demo"))
    from xwd_compare import keep_client_area
    from demo_shot_compare import read_png
    area = keep_client_area(shot, wx, wy, out)
    if area is None:
        return 1
    pixel, x0, y0 = area

    folder = os.path.join(game, "data", "chara")
    every = sorted(os.listdir(folder)) if "?" in names else []
    colour = {}  # each character's face colour, read once
    for name in set(every) | set(names) - {"?"}:
        _, _, face = read_png(os.path.join(folder, name, "guide_face.png"))
        colour[name] = face[40][8]

    bad, found = [], []
    for i, name in enumerate(names):
        point = (32 + 140 * i + 8, 416 + 40)
        got = pixel(x0 + point[0], y0 + point[1])
        if name == "?":
            match = [n for n in every if close(got, colour[n])]
            found.append(match[0] if len(match) == 1 else "?")
            if len(match) != 1:
                bad.append("face %d at %s: %s, no one character's" % (i, point, got[:3]))
        elif not close(got, colour[name]):
            bad.append("face %d (%s) at %s: %s, not %s" % (i, name, point, got[:3], colour[name][:3]))
    if "?" in names:
        print("faces " + " ".join(found))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
