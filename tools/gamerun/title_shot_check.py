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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_shot_check import check  # noqa: E402

if __name__ == "__main__":
    sys.exit(check("title", *sys.argv[1:7]))
