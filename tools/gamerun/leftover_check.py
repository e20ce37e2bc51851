#!/usr/bin/env python3
"""Checks a screenshot for pixels left from the screen shown before it.

    leftover_check.py REPO_DIR PREV.png NEW.png PICTURE...

PREV.png and NEW.png are 640 x 480 client areas kept by the screenshot
helpers (xwd_compare.keep_client_area): a screen, and a later screen to
check. Each PICTURE is one of the generated pictures the later screen draws
(the game's colour-and-mask PNG files, tools/mkgamedata) or a folder holding
them (its PNG files, not its subfolders); "rgb:R,G,B" adds a colour drawn
without a picture (text). A pixel is left from the earlier screen when it
still shows what PREV showed at the same place and that colour is not one
any opaque pixel of the pictures has, nor a filtered mix of such a colour
with its part's border (within the screenshots' tolerance):
nothing of the later screen was drawn over it. Prints the count and the
box of such pixels and fails when there is one.

Pictures are read only as far as needed: each colour the two screens share
at the same places is looked for in them, smallest first, until every such
colour is found (a screen fully drawn over its predecessor shares few).
"""
import os
import sys

TOLERANCE = 12


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def picture_files(args):
    files = []
    for a in args:
        if a.startswith("rgb:"):
            continue
        if os.path.isdir(a):
            files += [os.path.join(a, n) for n in sorted(os.listdir(a)) if n.endswith(".png")]
        else:
            files.append(a)
    return sorted(files, key=os.path.getsize)


def opaque_colours(read_png, path):
    """The colours of the picture's opaque and partly clear pixels (the left
    half holds the colour, the right half the mask, white clear), and the
    mixes of each with its half-intensity border colour in eighths, which a
    picture stretched or zoomed with filtering shows at its parts' edges."""
    width, _, rows = read_png(path)
    half = width // 2
    colours = set()
    for row in rows:
        for x in range(half):
            if row[half + x][0] < 255:
                colours.add(row[x][:3])
    for c in list(colours):
        for k in range(1, 8):
            colours.add(tuple(v - v * k // 16 for v in c))
    return colours


def main():
    repo, prev_path, new_path = sys.argv[1:4]
    pictures = sys.argv[4:]
    sys.path.insert(0, os.path.join(repo, "tools", "demo"))
    from demo_shot_compare import read_png
    pw, ph, prev = read_png(prev_path)
    nw, nh, new = read_png(new_path)
    if (pw, ph) != (nw, nh):
        print("%s and %s differ in size" % (prev_path, new_path))
        return 1
    # The places where the later screen shows the earlier one's colour.
    same = {}
    for y in range(nh):
        for x in range(nw):
            c = new[y][x][:3]
            if near(c, prev[y][x][:3]):
                same.setdefault(c, []).append((x, y))
    unresolved = set(same)
    for a in pictures:
        if a.startswith("rgb:"):
            extra = tuple(int(v) for v in a[4:].split(","))
            unresolved = {c for c in unresolved if not near(c, extra)}
    for path in picture_files(pictures):
        if not unresolved:
            break
        colours = opaque_colours(read_png, path)
        unresolved = {c for c in unresolved if not any(near(c, p) for p in colours)}
    left = [p for c in unresolved for p in same[c]]
    name = os.path.basename(new_path)
    if left:
        xs, ys = [p[0] for p in left], [p[1] for p in left]
        print("%s: %d pixels left from %s in the box (%d, %d)-(%d, %d), colours %s"
              % (name, len(left), os.path.basename(prev_path), min(xs), min(ys), max(xs), max(ys),
                 sorted(unresolved)[:8]))
        return 1
    print("%s: no pixel left from %s (%d places share a colour the new pictures draw)"
          % (name, os.path.basename(prev_path), sum(len(v) for v in same.values())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
