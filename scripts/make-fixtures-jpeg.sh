#!/usr/bin/env bash
# Makes the JPEG test pictures in tests/data/jpeg and their reference decodes (PNG, made by
# djpeg with the settings the game decodes with). Needs imagemagick and libjpeg-turbo-progs.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/tests/data/jpeg"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A small picture with colour edges in both directions, so subsampling and smoothing show.
convert -size 64x48 gradient:'#d02020-#2040e0' \
    -fill '#f0e020' -draw 'circle 32,24 32,10' -fill '#10a040' -draw 'rectangle 4,4 20,18' \
    ppm:"$tmp/small.ppm"
convert -size 400x300 plasma:fractal -seed 7 ppm:"$tmp/large.ppm" 2>/dev/null ||
    convert -size 400x300 gradient:'#804020-#20a0f0' -swirl 180 ppm:"$tmp/large.ppm"

cjpeg -quality 85 -outfile "$out/baseline-420.jpg" "$tmp/small.ppm"
cjpeg -quality 85 -sample 1x1 -outfile "$out/baseline-444.jpg" "$tmp/small.ppm"
cjpeg -quality 85 -progressive -outfile "$out/progressive.jpg" "$tmp/small.ppm"
cjpeg -quality 85 -grayscale -outfile "$out/greyscale.jpg" "$tmp/small.ppm"
cjpeg -quality 85 -arithmetic -outfile "$out/arithmetic.jpg" "$tmp/small.ppm"
convert "$tmp/small.ppm" -colorspace CMYK -quality 85 "$out/cmyk.jpg"
cjpeg -quality 85 -outfile "$out/large-420.jpg" "$tmp/large.ppm"
cjpeg -quality 85 -progressive -outfile "$out/large-progressive.jpg" "$tmp/large.ppm"

# Broken files, each named after what is wrong with it.
convert "$tmp/small.ppm" bmp3:"$out/bitmap-named-jpg.jpg"
head -c 100 "$out/baseline-420.jpg" > "$out/header-cut-short.jpg"
: > "$out/zero-bytes.jpg"
size=$(stat -c %s "$out/baseline-420.jpg")
head -c $((size * 2 / 3)) "$out/baseline-420.jpg" > "$out/scan-data-cut-short.jpg"
# Start of image, then end of image: no frame, no scan.
printf '\xff\xd8\xff\xd9' > "$out/eoi-before-scan.jpg"
# The CMYK picture made progressive, its frame header then claiming 8192 x 8192 pixels with every
# component at full resolution: more coefficients than the decoder may hold.
jpegtran -progressive "$out/cmyk.jpg" > "$tmp/cmyk-progressive.jpg"
python3 - "$tmp/cmyk-progressive.jpg" "$out/beyond-the-decoder-memory.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
sof = data.index(b"\xff\xc2")
data[sof + 5:sof + 9] = (8192).to_bytes(2, "big") * 2
for component in range(data[sof + 9]):
    data[sof + 11 + 3 * component] = 0x11
open(sys.argv[2], "wb").write(data)
PY

for f in baseline-420 baseline-444 progressive large-420 large-progressive scan-data-cut-short; do
    # djpeg exits with 2 after a warning, as it gives for the cut-short file
    djpeg -dct float -pnm "$out/$f.jpg" > "$tmp/$f.pnm" 2>/dev/null || [ $? -eq 2 ]
    convert "$tmp/$f.pnm" "$out/$f.ref.png"
done
djpeg -dct float -colors 236 -dither fs -pnm "$out/greyscale.jpg" > "$tmp/grey.pnm"
convert "$tmp/grey.pnm" "$out/greyscale.ref.png"
