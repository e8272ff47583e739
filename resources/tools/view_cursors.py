#!/usr/bin/env python3
"""Draws the cursors of the data views (15000 to 15005, 15023) as 32 x 32
PNG files in resources/pictures: a black shape with a white outline on a
transparent ground. Each shape is drawn from a pattern of 16 x 16 cells
at twice its size ('#' black, '.' white, ' ' transparent)."""
import os
import struct
import zlib

SHAPES = {
    # Width: a column separator with arrows left and right.
    15000: ["      ...       ", "      .#.       ", "   .. .#. ..    ", "  .#. .#. .#.   ",
            " .##...#...##.  ", ".#######.#####. ", " .##...#...##.  ", "  .#. .#. .#.   ",
            "   .. .#. ..    ", "      .#.       ", "      ...       ", "                ",
            "                ", "                ", "                ", "                "],
    # Height: a row edge with arrows up and down.
    15001: ["      .         ", "     .#.        ", "    .###.       ", "   .#####.      ",
            "     .#.        ", "...........     ", ".#########.     ", "...........     ",
            "     .#.        ", "   .#####.      ", "    .###.       ", "     .#.        ",
            "      .         ", "                ", "                ", "                "],
    # Move: arrows in four directions.
    15002: ["      .         ", "     .#.        ", "    .###.       ", "   ...#...      ",
            "  .. .#. ..     ", " .#...#...#.    ", ".###########.   ", " .#...#...#.    ",
            "  .. .#. ..     ", "   ...#...      ", "    .###.       ", "     .#.        ",
            "      .         ", "                ", "                ", "                "],
    # Reorder: a double arrow up and down beside a bar.
    15004: ["   .      ..    ", "  .#.     .#.   ", " .###.    .#.   ", ".#####.   .#.   ",
            "  .#.     .#.   ", "  .#.     .#.   ", "  .#.     .#.   ", "  .#.     .#.   ",
            "  .#.     .#.   ", ".#####.   .#.   ", " .###.    .#.   ", "  .#.     .#.   ",
            "   .      ..    ", "                ", "                ", "                "],
    # Column move: a box with arrows left and right.
    15005: ["  ..........    ", "  .########.    ", "  .#......#.    ", " ..#.    .#..   ",
            ".#.#.    .#.#.  ", "####.    .####. ", ".#.#.    .#.#.  ", " ..#.    .#..   ",
            "  .#......#.    ", "  .########.    ", "  ..........    ", "                ",
            "                ", "                ", "                ", "                "],
    # Edit: an I-beam.
    15023: ["...  ...        ", ".##..##.        ", "...##...        ", "  .##.          ",
            "  .##.          ", "  .##.          ", "  .##.          ", "  .##.          ",
            "  .##.          ", "  .##.          ", "...##...        ", ".##..##.        ",
            "...  ...        ", "                ", "                ", "                "],
}
# Hot spots in pixels of the 32 x 32 picture.
HOT = {15000: (14, 10), 15001: (10, 12), 15002: (12, 12), 15004: (6, 12), 15005: (12, 10), 15023: (7, 12)}


def png(path, rows):
    raw = b"".join(b"\0" + bytes(sum(row, [])) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0)))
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
        png(os.path.join(out, "cursor-%d.png" % ident), rows)


if __name__ == "__main__":
    main()
