#!/usr/bin/env python3
"""Copies a .kasm listing written in UTF-8 with its texts in Shift-JIS.

    mkdemoscript.py IN.kasm OUT.kasm

The assembler stores the bytes of a quoted text as they are, and the engine
reads texts as Shift-JIS (code page 932). Inside every quoted text each
character beyond ASCII becomes its Shift-JIS bytes as \\xHH escapes (a second
byte may be a backslash, which must not start an escape); everything else,
comments included, is copied unchanged. The output is written beside its
final name and renamed into place.
"""
import os
import sys


def convert_line(line):
    out = []
    i, n = 0, len(line)
    while i < n:
        c = line[i]
        if c == ";":
            out.append(line[i:])
            break
        if c != '"':
            out.append(c)
            i += 1
            continue
        out.append(c)
        i += 1
        while i < n and line[i] != '"':
            if line[i] == "\\" and i + 1 < n:
                out.append(line[i:i + 2])
                i += 2
                continue
            if ord(line[i]) < 0x80:
                out.append(line[i])
            else:
                out.append("".join("\\x%02X" % b for b in line[i].encode("cp932")))
            i += 1
        if i < n:
            out.append('"')
            i += 1
    return "".join(out)


def main():
    source, target = sys.argv[1:3]
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    text = "\n".join(convert_line(line) for line in lines)
    with open(target + ".tmp", "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
