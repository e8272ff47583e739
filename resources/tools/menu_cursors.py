#!/usr/bin/env python3
"""Draws the drag cursors of the menu and icon-bar editor (15008 to 15016)
as 32 x 32 PNG files in resources/pictures, and the grey pattern of its
unavailable items (bitmap 15017, 8 x 8). A cursor is an arrow with the
mark of where the dragged items land: a bar before or after one item (or
two items when several are dragged), left and right in a menu bar, above
and below in a list; 15008 is the no-drop sign. Shapes are 16 x 16 cells
drawn at twice their size ('#' black, '.' white, ' ' transparent)."""
import os
import struct
import zlib

ARROW = [".        ", ".#.      ", ".##.     ", ".###.    ", ".####.   ", ".#####.  ", ".###... ",
         ".#.#.   ", "... .#. ", "    ... "]


def blank():
    return [[" "] * 16 for _ in range(16)]


def put(grid, x, y, pattern):
    for j, line in enumerate(pattern):
        for i, c in enumerate(line):
            if c != " " and 0 <= y + j < 16 and 0 <= x + i < 16:
                grid[y + j][x + i] = c


def box(grid, x, y, w, h):
    put(grid, x, y, ["." * w] + ["." + "#" * (w - 2) + "."] * (h - 2) + ["." * w])


def cursor(horizontal, several, after):
    g = blank()
    put(g, 0, 0, ARROW)
    if horizontal:
        count = 2 if several else 1
        width = 3 * count + count - 1
        left = 8
        bar_x = left + width + 1 if after else left
        items_x = left if after else left + 3
        for k in range(count):
            box(g, items_x + k * 4, 10, 3, 5)
        put(g, bar_x if after else left, 9, ["...", ".#.", ".#.", ".#.", ".#.", ".#.", "..."])
    else:
        count = 2 if several else 1
        top = 9
        for k in range(count):
            box(g, 8, (top if after else top + 3) + k * 3, 7, 3)
        bar_y = top + 3 * count if after else top
        put(g, 7, bar_y, ["..........", ".########.", ".........."][:3])
    return ["".join(r) for r in g]


NODROP = ["    ......      ", "  ..######..    ", " .##......##.   ", " .#.     ..#.   ", ".#.     .##.#.  ",
          ".#.    .##. .#. ", ".#.   .##.  .#. ", ".#.  .##.   .#. ", ".#. .##.    .#. ", " .#.##.    .#.  ",
          " .##..    .##.  ", "  ..######..    ", "    ......      ", "                ", "                ",
          "                "]

SHAPES = {
    15008: NODROP,
    15009: cursor(False, False, True),
    15010: cursor(True, False, False),
    15011: cursor(True, False, True),
    15012: cursor(False, False, False),
    15013: cursor(False, True, True),
    15014: cursor(True, True, False),
    15015: cursor(True, True, True),
    15016: cursor(False, True, False),
}
HOT = {15008: (12, 12)}


def png(path, rows, size):
    raw = b"".join(b"\0" + bytes(sum(row, [])) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures")
    colours = {"#": [0, 0, 0, 255], ".": [255, 255, 255, 255], " ": [0, 0, 0, 0]}
    for ident, shape in SHAPES.items():
        rows = []
        for line in shape:
            row = [colours[c] for c in line.ljust(16) for _ in (0, 1)]
            rows.append(row)
            rows.append(row)
        png(os.path.join(out, "cursor-%d.png" % ident), rows, 32)
    grey = [[[0, 0, 0, 255] if (x + y) % 2 else [255, 255, 255, 255] for x in range(8)] for y in range(8)]
    png(os.path.join(out, "bitmap-15017.png"), grey, 8)


if __name__ == "__main__":
    main()
