#!/usr/bin/env python3
"""Checks the layout of the generated artwork files: sizes, JPEG kind and sampling, icon
and bitmap structure, and the deck's card list. Standard library only.

Usage: check_artwork.py [REPOSITORY-ROOT]
"""
import os
import struct
import sys

ICON_SIZES = [16, 24, 32, 48, 64, 72, 96, 128]
problems = []


def fail(path, message):
    problems.append(f"{path}: {message}")


def read(root, path):
    with open(os.path.join(root, path), "rb") as f:
        return f.read()


def check_jpeg(root, path, width, height):
    data = read(root, path)
    if data[:2] != b"\xff\xd8":
        return fail(path, "not a JPEG")
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            return fail(path, f"bad marker at {pos}")
        marker = data[pos + 1]
        if marker == 0xFF:  # fill byte
            pos += 1
            continue
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            if marker != 0xC0:
                fail(path, f"frame SOF{marker - 0xC0}, want baseline SOF0")
            precision, h, w, n = struct.unpack(">BHHB", data[pos + 4:pos + 10])
            if (w, h) != (width, height):
                fail(path, f"size {w}x{h}, want {width}x{height}")
            if precision != 8 or n != 3:
                fail(path, f"{precision}-bit with {n} components, want 8-bit with 3")
            for i in range(n):
                sampling = data[pos + 10 + 3 * i + 1]
                if sampling != 0x11:
                    fail(path, f"component {i + 1} sampled {sampling >> 4}x{sampling & 15}")
            return
        pos += 2 + length
    fail(path, "no frame header")


def check_ico(root, path, sizes, bpp):
    data = read(root, path)
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        return fail(path, "not an icon file")
    if count != len(sizes):
        return fail(path, f"{count} images, want {len(sizes)}")
    found = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        w, h = w or 256, h or 256
        found.append(w)
        where = f"{path} image {w}x{h}"
        if w != h or bits != bpp or planes != 1:
            fail(where, f"entry says {w}x{h}, {bits} bpp, {planes} planes")
        if colours != (16 if bpp == 4 else 0):
            fail(where, f"colour count {colours}")
        if offset + size > len(data):
            fail(where, "runs past the end of the file")
            continue
        header = struct.unpack("<IiiHHIIiiII", data[offset:offset + 40])
        hsize, dw, dh, dplanes, dbits, compression = header[:6]
        if data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n" or hsize != 40:
            fail(where, "not a DIB with BITMAPINFOHEADER")
            continue
        if (dw, dh, dplanes, dbits, compression) != (w, 2 * h, 1, bpp, 0):
            fail(where, f"DIB header {dw}x{dh} {dbits} bpp compression {compression}")
        palette = 4 * 16 if bpp == 4 else 0
        xor = (w * bpp + 31) // 32 * 4 * h
        mask = (w + 31) // 32 * 4 * h
        if size != 40 + palette + xor + mask:
            fail(where, f"{size} bytes, want {40 + palette + xor + mask}")
        if bpp == 32:
            alphas = {data[offset + 40 + 4 * k + 3] for k in range(w * h)}
            if alphas == {0} or alphas == {255}:
                fail(where, "alpha channel unused")
    if found != sizes:
        fail(path, f"sizes {found}, want {sizes}")


def check_bmp(root, path, width, height):
    data = read(root, path)
    if data[:2] != b"BM" or struct.unpack("<I", data[2:6])[0] != len(data):
        return fail(path, "bad file header")
    hsize, w, h, planes, bits, compression = struct.unpack("<IiiHHI", data[14:34])
    if (hsize, w, h, planes, bits, compression) != (40, width, height, 1, 24, 0):
        fail(path, f"header {hsize}, {w}x{h}, {bits} bpp, compression {compression}; "
                   f"want 40, {width}x{height} bottom-up, 24 bpp, BI_RGB")
    if len(data) != 54 + (w * 3 + 3) // 4 * 4 * abs(h):
        fail(path, "pixel data has the wrong size")


def check_png(root, path, size):
    data = read(root, path)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return fail(path, "not a PNG")
    w, h = struct.unpack(">II", data[16:24])
    if (w, h) != (size, size):
        fail(path, f"size {w}x{h}, want {size}x{size}")


def check_card_list(root, deck):
    path = os.path.join(deck, "plaatjes.txt")
    text = read(root, path)
    if b"\r" in text or not text.endswith(b"\n"):
        fail(path, "lines must end with LF only")
    lines = text.decode("utf-8").split("\n")[:-1]
    if len(lines) != 24:
        return fail(path, f"{len(lines)} lines, want 24")
    cards = list(zip(lines[0::2], lines[1::2]))
    for name, picture in cards:
        if not os.path.isfile(os.path.join(root, deck, picture)):
            fail(path, f"{name}: picture {picture} is missing")
    names = [name for name, _ in cards]
    for name in set(names):
        if names.count(name) != 2:
            fail(path, f"{name} appears {names.count(name)} times, want 2")
    for a, b in zip(cards, cards[1:]):
        if a[0] == b[0]:
            fail(path, f"the two {a[0]} cards are neighbours")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    check_jpeg(root, "resources/achtergrond.jpg", 717, 446)
    check_ico(root, "resources/venster.ico", ICON_SIZES, 32)
    check_ico(root, "resources/versiering.ico", ICON_SIZES, 32)
    check_ico(root, "resources/tweelo.ico", [32], 4)
    for size in ICON_SIZES:
        check_png(root, f"resources/hicolor/{size}x{size}/apps/nl.tweelo.Tweelo.png", size)
    deck = "decks/fruit"
    for name in ["appel", "peer", "druiven", "aardbei", "achterkant"]:
        check_jpeg(root, f"{deck}/plaatjes/{name}.jpg", 105, 105)
    check_bmp(root, f"{deck}/plaatjes/banaan.bmp", 105, 105)
    check_ico(root, f"{deck}/plaatjes/kers.ico", [105], 32)
    check_card_list(root, deck)
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print("artwork OK")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
