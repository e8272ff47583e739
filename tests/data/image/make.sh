#!/usr/bin/env bash
# Makes the picture fixtures of the image library's tests from a few base
# pictures drawn here (PNM), with netpbm, libtiff-tools and giflib-tools.
# Run from this folder; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
import random

def ppm(name, w, h, px):
    with open(name, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for y in range(h):
            for x in range(w):
                f.write(bytes(px(x, y)))

def pbm(name, w, h, bit):
    with open(name, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h))
        for y in range(h):
            row = bytearray((w + 7) // 8)
            for x in range(w):
                if bit(x, y):
                    row[x // 8] |= 0x80 >> (x % 8)
            f.write(row)

# True colour: smooth ramps with a few sharp edges.
ppm("photo.ppm", 23, 11, lambda x, y: ((x * 11) % 256, (y * 23) % 256, (x * y * 7 + 40) % 256))
# Sixteen colours.
sixteen = [(0, 0, 0), (255, 255, 255), (200, 30, 30), (30, 200, 30), (30, 30, 200), (250, 250, 0),
           (0, 250, 250), (250, 0, 250), (128, 64, 0), (64, 128, 0), (0, 64, 128), (90, 90, 90),
           (170, 170, 170), (255, 128, 128), (128, 255, 128), (128, 128, 255)]
ppm("pal16.ppm", 19, 9, lambda x, y: sixteen[(x * 3 + y * 5) % 16])
# Two hundred colours.
ppm("pal200.ppm", 17, 12, lambda x, y: (((x + 17 * y) % 200) * 37 % 256, ((x + 17 * y) % 200) * 91 % 256,
                                       ((x + 17 * y) % 200) * 13 % 256 if (x + 17 * y) % 200 < 190 else 255))
# Ten rows of distinct colours, for interlacing.
rows = [(20 * y + 5, 250 - 20 * y, (y * 70) % 256) for y in range(10)]
ppm("rows10.ppm", 5, 10, lambda x, y: rows[y])
# Black and white.
pbm("mono.pbm", 37, 13, lambda x, y: ((x // 3) + (y // 2)) % 3 == 0 or x == y)
# Fax runs of every length class: short, long, make-up and extended make-up.
rnd = random.Random(7)
W, H = 2700, 48
runs_rows = []
for y in range(H):
    if y in (0, 47):
        runs_rows.append([W])
        continue
    runs, left = [], W
    while left > 0:
        kind = rnd.random()
        n = rnd.randint(0, 63) if kind < 0.6 else rnd.randint(64, 1800) if kind < 0.9 else rnd.randint(1792, 2700)
        n = max(1, min(n, left))
        runs.append(n)
        left -= n
    if y == 20:
        runs = [0, W]  # a row that starts black and stays black
    runs_rows.append(runs)
def fax_bit(x, y):
    at, colour = 0, 0
    for n in runs_rows[y]:
        if x < at + n:
            return colour
        at += n
        colour ^= 1
    return 0
# A row close to the one above, for the two-dimensional modes.
base = runs_rows[5]
pix = [[fax_bit(x, y) for x in range(W)] for y in range(H)]
for y in (6, 7):
    pix[y] = list(pix[5])
    for k in range(0, W, 97):
        pix[y][k] ^= 1 if y == 6 else 0
pbm("fax.pbm", W, H, lambda x, y: pix[y][x])
pbm("big600.pbm", 600, 300, lambda x, y: (x // 50 + y // 50) % 2 == 0)
PY

ppmtobmp -bpp 24 photo.ppm > photo.bmp
pamtotga -rgb -norle photo.ppm > photo.tga
pamtotga -rgb photo.ppm > photo_rle.tga
pnmtotiff -truecolor -none -rowsperstrip 2 photo.ppm > photo.tif
pnmtotiff -truecolor -lzw photo.ppm > photo_lzw.tif
pnmtotiff -truecolor -packbits -rowsperstrip 3 photo.ppm > photo_pb.tif

ppmtobmp -bpp 4 pal16.ppm > pal16.bmp
ppmtobmp -os2 -bpp 4 pal16.ppm > pal16_os2.bmp
ppmtopcx pal16.ppm > pal16.pcx
ppmtopcx -packed pal16.ppm > pal16_packed.pcx
pamtogif pal16.ppm > pal16.gif
pamtotga -cmap -norle pal16.ppm > pal16.tga
pamtotga -cmap pal16.ppm > pal16_rle.tga

ppmtobmp -bpp 8 pal200.ppm > pal200.bmp
ppmtopcx -8bit pal200.ppm > pal200.pcx
pamtogif pal200.ppm > pal200.gif
pnmtotiff -none pal200.ppm > pal200.tif
pnmtotiff -lzw pal200.ppm > pal200_lzw.tif

pamtogif -interlace rows10.ppm > rows10_interlaced.gif

ppmtobmp -bpp 1 mono.pbm > mono.bmp
ppmtopcx mono.pbm > mono.pcx
pbmtogem mono.pbm > mono.img
pamtogif mono.pbm > mono.gif

pnmtotiff -none fax.pbm > fax_none.tif
pnmtotiff -packbits fax.pbm > fax_pb.tif
pnmtotiff -lzw -rowsperstrip 16 fax.pbm > fax_lzw.tif
pnmtotiff -g3 fax.pbm > fax_g3.tif
pnmtotiff -g3 -2d -fill fax.pbm > fax_g3_2d.tif
pnmtotiff -g4 -rowsperstrip 20 fax.pbm > fax_g4.tif
pbmtog3 -nofixedwidth fax.pbm > fax.g3
fax2tiff -M -X 2700 -1 -5 -l -r 10 -o fax_g3_lsb.tif fax.g3 2> /dev/null
tiffset -s 257 48 fax_g3_lsb.tif  # fax2tiff counts the end-of-page codes as rows
rm -f fax.g3

pnmtotiff -g4 -xresolution 300 -yresolution 300 big600.pbm > big600_300dpi.tif
rm -f big600.pbm

# A GIF whose image brings its own colour table.
pamtogif pal16.ppm > tmp.gif
gifbuild -d tmp.gif | awk '
  /^image # 1/ { print; print "image map"; print "\tsort flag off";
                 for (i = 0; i < 32; i++) printf "\trgb %03d %03d %03d is %c\n", 255 - i * 8, (i * 16) % 256, 100, (i < 10 ? 48 + i : 87 + i);
                 print "end"; next } { print }' > tmp.txt
gifbuild tmp.txt > local.gif
rm -f tmp.gif tmp.txt

# Directory entries no reader takes, and one strip of all rows.
cp photo.tif orient3.tif && tiffset -s 274 3 orient3.tif
cp photo.tif jpeg7.tif && tiffset -s 259 7 jpeg7.tif
cp photo.tif rps_all.tif && tiffset -s 278 4294967295 rps_all.tif

# LZW rows with horizontal differencing (the predictor tag), in several
# strips; an unknown predictor, and differencing on 1-bit samples.
tiffcp -c lzw:2 photo.tif photo_lzw_pred.tif
tiffcp -c lzw:2 -r 5 pal200.tif pal200_lzw_pred.tif
cp photo_lzw_pred.tif pred3.tif && tiffset -s 317 3 pred3.tif
cp fax_lzw.tif fax_lzw_pred.tif && tiffset -s 317 2 fax_lzw_pred.tif
