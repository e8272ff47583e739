#!/usr/bin/env python3
"""Draws the nine button strips of the resource library (bitmaps 15296 to
15504) as PNG files in resources/pictures.

A strip holds one row per image, 21 pixels high; each row has three cells of
29 x 21 pixels: at x = 0 the colours of the picture on black, at x = 29 the
picture's shape in black on white, at x = 58 the shape for the disabled
state. A button face becomes (face AND shape) OR (colours AND NOT shape).
Each picture is a short label in a 3 x 5 pixel font drawn at twice its size.

It also draws the slot mark of the Object Properties window (bitmap 15290):
a 9 x 9 box with a plus on white, white being its transparent colour; and
the icon-bar editor's pictures of the file and index list boxes (bitmaps
5195 and 5196): two faces side by side, the box as shown and the box
unavailable, each as wide as the bar's box at a base unit of 8 pixels (14
and 17.5 units) and 22 pixels high.
"""
import os
import struct
import zlib

CELL_W, CELL_H = 29, 21

FONT = {
    'A': ["010", "101", "111", "101", "101"], 'B': ["110", "101", "110", "101", "110"],
    'C': ["011", "100", "100", "100", "011"], 'D': ["110", "101", "101", "101", "110"],
    'E': ["111", "100", "110", "100", "111"], 'F': ["111", "100", "110", "100", "100"],
    'G': ["011", "100", "101", "101", "011"], 'H': ["101", "101", "111", "101", "101"],
    'I': ["111", "010", "010", "010", "111"], 'J': ["001", "001", "001", "101", "010"],
    'K': ["101", "110", "100", "110", "101"], 'L': ["100", "100", "100", "100", "111"],
    'M': ["101", "111", "111", "101", "101"], 'N': ["110", "101", "101", "101", "101"],
    'O': ["010", "101", "101", "101", "010"], 'P': ["110", "101", "110", "100", "100"],
    'Q': ["010", "101", "101", "110", "011"], 'R': ["110", "101", "110", "101", "101"],
    'S': ["011", "100", "010", "001", "110"], 'T': ["111", "010", "010", "010", "010"],
    'U': ["101", "101", "101", "101", "111"], 'V': ["101", "101", "101", "101", "010"],
    'W': ["101", "101", "111", "111", "101"], 'X': ["101", "101", "010", "101", "101"],
    'Y': ["101", "101", "010", "010", "010"], 'Z': ["111", "001", "010", "100", "111"],
    '?': ["110", "001", "010", "000", "010"], '<': ["001", "010", "100", "010", "001"],
    '>': ["100", "010", "001", "010", "100"], '|': ["010", "010", "010", "010", "010"],
    '+': ["000", "010", "111", "010", "000"], '-': ["000", "000", "111", "000", "000"],
    '=': ["000", "111", "000", "111", "000"], '#': ["101", "111", "101", "111", "101"],
    '1': ["010", "110", "010", "010", "111"], '2': ["110", "001", "010", "100", "111"],
}

# Strip id, colour (red, green, blue), labels by image index.
STRIPS = [
    (15296, (0, 0, 128), ["TBL", "PG", "REC", "FRM", "FLD", "ADD", "SAV", "QR", "QBE", "FS", "RUN"]),
    (15328, (0, 96, 0), ["||", "STP", "|<", "<<", "<", "=", ">", ">>", ">|", "KEY", "FLT", "EXT",
                         "PG<", "PG>", "<P", "P>"]),
    (15360, (128, 0, 0), ["ADD", "CLS", "EXP", "EX", "INC", "A-Z", "Z-A", "GRP", "HID", "ARR", "RUN"]),
    (15376, (0, 0, 0), ["SEL", "T", "REC", "OVL", "LIN", "IMG", "OPT", "CHK", "BTN", "FLD"]),
    (15408, (96, 0, 96), ["PEN", "PAP", "OUT", "B", "I", "U", "L", "C", "R"]),
    (15440, (0, 96, 96), ["AL", "AT", "AR", "AB", "VC", "HC", "VS", "HS", "SIZ"]),
    (15456, (0, 0, 160), ["OPF", "OPM", "CLA", "CLF", "CLM", "MDF", "MDM", "MDI", "MDN", "PRT", "EDT",
                          "CPY", "UPD", "DEL", "DLG", "TXT"]),
    (15472, (128, 64, 0), ["REC", "FI?", "SY?", "LD", "PRG", "CMD", "?", "STP", "UP", "REC"]),
    (15504, (64, 64, 64), ["RC", "CP", "RP", "RST", "#", "OUT", "PRP"]),
]


def label_bits(text):
    """The label's pixels, centred in a cell: a set of (x, y)."""
    width = len(text) * 6 + (len(text) - 1) * 1
    x0, y0 = (CELL_W - width) // 2, (CELL_H - 10) // 2
    on = set()
    for k, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == '1':
                    for dx in (0, 1):
                        for dy in (0, 1):
                            on.add((x0 + k * 7 + 2 * c + dx, y0 + 2 * r + dy))
    return on


def png(path, width, height, rows):
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in rows)
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'pictures')
    for strip, colour, labels in STRIPS:
        width, height = 3 * CELL_W, len(labels) * CELL_H
        rows = [[(0, 0, 0)] * width for _ in range(height)]
        for i, text in enumerate(labels):
            on = label_bits(text)
            for y in range(CELL_H):
                for x in range(CELL_W):
                    mark = (x, y) in on
                    rows[i * CELL_H + y][x] = colour if mark else (0, 0, 0)
                    rows[i * CELL_H + y][CELL_W + x] = (0, 0, 0) if mark else (255, 255, 255)
                    rows[i * CELL_H + y][2 * CELL_W + x] = (0, 0, 0) if mark else (255, 255, 255)
        png(os.path.join(here, 'bitmap-%d.png' % strip), width, height, rows)
    slot_mark(os.path.join(here, 'bitmap-15290.png'))
    for box, width in ((5195, 112), (5196, 140)):
        list_box(os.path.join(here, 'bitmap-%d.png' % box), width)


def slot_mark(path):
    size = 9
    rows = [[(255, 255, 255)] * size for _ in range(size)]
    for i in range(size):
        for x, y in ((i, 0), (i, size - 1), (0, i), (size - 1, i)):
            rows[y][x] = (128, 128, 128)
    for i in range(2, size - 2):
        rows[size // 2][i] = (0, 0, 0)
        rows[i][size // 2] = (0, 0, 0)
    png(path, size, size, rows)


def list_box(path, face_w, face_h=22):
    """A drop-down list box: a framed field and its arrow button."""
    rows = [[(192, 192, 192)] * (2 * face_w) for _ in range(face_h)]
    for face, (field, ink) in enumerate((((255, 255, 255), (0, 0, 0)), ((192, 192, 192), (128, 128, 128)))):
        x0 = face * face_w
        top, bottom, right = 2, face_h - 3, face_w - 1
        button = right - 15
        for y in range(top, bottom + 1):
            for x in range(x0, x0 + right + 1):
                edge = y in (top, bottom) or x in (x0, x0 + right)
                rows[y][x] = ink if edge else field if x < x0 + button else (192, 192, 192)
            rows[y][x0 + button] = ink
        mid = (top + bottom) // 2
        cx = x0 + (button + right) // 2
        for k in range(4):
            for x in range(cx - 3 + k, cx + 4 - k):
                rows[mid - 2 + k][x] = ink
    png(path, 2 * face_w, face_h, rows)


if __name__ == '__main__':
    main()
