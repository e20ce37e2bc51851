#!/usr/bin/env python3
"""Writes the demo's data file: the UTF-8 source text as Shift-JIS (code page
932), the engine's text encoding, with CR LF line ends."""
import os
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp932")
    with open(target + ".new", "wb") as f:
        f.write(data)
    os.replace(target + ".new", target)


if __name__ == "__main__":
    main()
