#!/usr/bin/python3
"""Writes the bitmap and icon test files into tests/data/bmp and tests/data/ico.

Files from other programs (ImageMagick's convert, Pillow) show that we read what real writers
produce; each is checked here against its source picture with Pillow before it is kept. The
small hand-made files show one case each; their expected pixels are in the tests.

Run with Debian's /usr/bin/python3 (python3-pil) and imagemagick installed. The output does not
change from run to run.
"""

import io
import os
import struct
import subprocess

from PIL import Image

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
BMP = os.path.join(DATA, "bmp")
ICO = os.path.join(DATA, "ico")

# The colours that the tests name by letter (see the legend in the tests).
W = (255, 255, 255)
K = (0, 0, 0)
R = (0xC0, 0x10, 0x20)
G = (0x30, 0xB0, 0x40)
B = (0x20, 0x30, 0xD0)
Y = (0xF0, 0xE0, 0x10)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- bitmap building blocks -------------------------------------------------------------------

def info_header(width, height, bits, compression=0, used=0, size=40, masks=None):
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 2835, 2835,
                         used, 0)
    if masks and size > 40:
        header += struct.pack("<III", *masks)
    return header + bytes(size - len(header))


def core_header(width, height, bits):
    return struct.pack("<IHHHH", 12, width, height, 1, bits)


def quad_palette(colours):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def triple_palette(colours):
    return b"".join(bytes((b, g, r)) for r, g, b in colours)


def padded(row):
    return row + bytes(-len(row) % 4)


def bitmap_file(dib, pixels=b"", offset=None):
    """A file header before `dib` (header, masks, colour table) and `pixels`."""
    if offset is None:
        offset = 14 + len(dib)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(pixels), 0, 0, offset) + dib + pixels


def rows_bottom_up(rows):
    return b"".join(padded(r) for r in reversed(rows))


def bgr(*colours):
    return b"".join(bytes((b, g, r)) for r, g, b in colours)


def pixels16(*values):
    return b"".join(struct.pack("<H", v) for v in values)


def pixels32(*values):
    return b"".join(struct.pack("<I", v) for v in values)


# --- pictures for the files that other programs write -------------------------------------------

def reference_pictures():
    # 13 pixels wide so that every depth pads its rows; runs for the run-length encoder.
    colours = [(i * 37 % 256, i * 91 % 256, i * 53 % 256) for i in range(40)]
    many = Image.new("RGB", (13, 7))
    for y in range(7):
        for x in range(13):
            index = (x // 4 + y) % 40 if y < 3 else (x * 7 + y * 13) % 40
            many.putpixel((x, y), colours[index])
    sixteen = Image.new("RGB", (13, 7))
    for y in range(7):
        for x in range(13):
            sixteen.putpixel((x, y), colours[(x + 3 * y) % 16])
    two = Image.new("RGB", (13, 7), (0x10, 0x20, 0x70))
    for y in range(7):
        for x in range(13):
            if (x * x + y) % 3 == 0:
                two.putpixel((x, y), (0xF0, 0xC0, 0x30))
    return {"picture.png": many, "picture-16.png": sixteen, "picture-2.png": two}


def convert(source, target, *options):
    subprocess.run(["convert", source, *options, target], check=True)


def same_pixels(path, picture):
    decoded = Image.open(path)
    decoded.load()
    decoded = decoded.convert(picture.mode)
    assert decoded.size == picture.size and list(decoded.getdata()) == list(picture.getdata()), path


def tool_bitmaps():
    pictures = reference_pictures()
    for name, picture in pictures.items():
        picture.save(os.path.join(BMP, name))
    made = [
        ("picture-2.png", "pal1.bmp", ["-type", "palette", "-compress", "none"], "BMP3"),
        ("picture-16.png", "pal4.bmp", ["-type", "palette", "-compress", "none"], "BMP3"),
        ("picture.png", "pal8.bmp", ["-type", "palette", "-compress", "none"], "BMP3"),
        ("picture.png", "rle8.bmp", ["-type", "palette", "-compress", "RLE"], "BMP3"),
        ("picture.png", "rgb24.bmp", ["-type", "truecolor"], "BMP3"),
        ("picture-16.png", "core-pal4.bmp", ["-type", "palette", "-compress", "none"], "BMP2"),
        ("picture.png", "core-rgb24.bmp", ["-type", "truecolor"], "BMP2"),
        ("picture.png", "v5-rgb24.bmp", ["-type", "truecolor"], "BMP"),
        # Half-transparent: a 32-bit file with an alpha mask, which a bitmap does not use.
        ("picture.png", "v5-bitfields-alpha.bmp",
         ["-type", "truecolormatte", "-channel", "A", "-evaluate", "set", "50%", "+channel"],
         "BMP"),
    ]
    expected_depth = {"pal1.bmp": 1, "pal4.bmp": 4, "pal8.bmp": 8, "rle8.bmp": 8, "rgb24.bmp": 24,
                      "core-pal4.bmp": 4, "core-rgb24.bmp": 24, "v5-rgb24.bmp": 24,
                      "v5-bitfields-alpha.bmp": 32}
    expected_header = {"core-pal4.bmp": 12, "core-rgb24.bmp": 12, "v5-rgb24.bmp": 124,
                       "v5-bitfields-alpha.bmp": 124}
    for source, target, options, kind in made:
        path = os.path.join(BMP, target)
        convert(os.path.join(BMP, source), kind + ":" + path, *options)
        data = open(path, "rb").read()
        header = struct.unpack_from("<I", data, 14)[0]
        depth = struct.unpack_from("<H", data, 24 if header == 12 else 28)[0]
        assert depth == expected_depth[target], (target, depth)
        assert header == expected_header.get(target, 40), (target, header)
        if header != 12:
            compression = struct.unpack_from("<I", data, 30)[0]
            assert compression == {"rle8.bmp": 1, "v5-bitfields-alpha.bmp": 3}.get(target, 0), \
                (target, compression)
        same_pixels(path, pictures[source].convert("RGB"))


def hand_made_bitmaps():
    files = {}
    six = quad_palette([W, R, G, B, Y, K])

    # Valid files; their pixels are listed in the tests.
    files["top-down.bmp"] = bitmap_file(info_header(3, -2, 24),
                                        padded(bgr(R, G, B)) + padded(bgr(B, W, K)))
    # Five bits a channel; the top bit is unused. 16 of 31 widens to 132, 1 of 31 to 8.
    files["rgb555.bmp"] = bitmap_file(info_header(2, 2, 16),
                                      rows_bottom_up([pixels16(0x7C00, 0x4210),
                                                      pixels16(0x001F, 0x8000 | 0x0421)]))
    # Six bits of green: 32 of 63 widens to 130, 1 of 63 to 4.
    files["bitfields-565.bmp"] = bitmap_file(
        info_header(2, 2, 16, compression=3) + struct.pack("<III", 0xF800, 0x07E0, 0x001F),
        rows_bottom_up([pixels16(0xFFFF, 0x0821), pixels16(0x0400, 0xF800)]))
    # Ten bits a channel: the top eight are used.
    files["bitfields-10bit.bmp"] = bitmap_file(
        info_header(1, 1, 32, compression=3) + struct.pack("<III", 0x3FF00000, 0x000FFC00,
                                                           0x000003FF),
        pixels32(0x3FF << 20 | 0x200 << 10 | 0x001))
    files["rgb32-fourth-byte-zero.bmp"] = bitmap_file(
        info_header(2, 1, 32), bytes((0x20, 0x10, 0xC0, 0, 0xD0, 0x30, 0x20, 0)))
    # Runs, a delta (right 2, up 1), end of line, end of bitmap; index 0 is white.
    files["rle8-delta.bmp"] = bitmap_file(
        info_header(5, 3, 8, compression=1, used=6) + six,
        bytes((2, 1, 0, 2, 2, 1, 1, 2, 0, 0, 5, 3, 0, 1)))
    # An absolute stretch of three pixels is padded to four bytes.
    files["rle8-absolute-odd.bmp"] = bitmap_file(
        info_header(4, 1, 8, compression=1, used=6) + six,
        bytes((0, 3, 1, 2, 3, 0, 1, 4, 0, 1)))
    # Runs alternate the high and low halves of their byte; five absolute halves take 3 bytes,
    # padded to 4.
    files["rle4.bmp"] = bitmap_file(
        info_header(5, 2, 4, compression=2, used=6) + six,
        bytes((5, 0x12, 0, 0, 0, 5, 0x34, 0x12, 0x30, 0, 0, 1)))
    files["rle8-run-past-end.bmp"] = bitmap_file(
        info_header(3, 2, 8, compression=1, used=6) + six, bytes((5, 1, 0, 0, 2, 2, 0, 1)))
    files["rle8-no-end-marker.bmp"] = bitmap_file(
        info_header(2, 2, 8, compression=1, used=6) + six, bytes((2, 1, 0, 0, 1, 2)))
    files["rle8-delta-past-top.bmp"] = bitmap_file(
        info_header(2, 2, 8, compression=1, used=6) + six, bytes((2, 1, 0, 2, 0, 5, 2, 2, 0, 1)))
    files["offset-zero.bmp"] = bitmap_file(info_header(2, 1, 8, used=2) + quad_palette([R, G]),
                                           padded(bytes((0, 1))), offset=0)
    files["offset-after-gap.bmp"] = bitmap_file(info_header(2, 1, 24) + b"\xAA" * 6,
                                                padded(bgr(Y, B)))
    # The oldest header always declares a full table; the pixel offset shows it has three.
    files["core-short-palette.bmp"] = bitmap_file(
        core_header(4, 1, 8) + triple_palette([R, G, B]), padded(bytes((2, 1, 0, 3))))
    # The offset points at the colour table as if there were none; the pixels follow the table.
    files["offset-at-palette.bmp"] = bitmap_file(info_header(2, 1, 8, used=2) + quad_palette([R, G]),
                                                 padded(bytes((1, 0))), offset=14 + 40)
    files["index-beyond-palette.bmp"] = bitmap_file(
        info_header(3, 1, 8, used=2) + quad_palette([R, G]), padded(bytes((0, 1, 7))))
    files["last-row-unpadded.bmp"] = bitmap_file(info_header(1, 2, 24),
                                                 padded(bgr(G)) + bgr(R))

    # Files that must be rejected.
    rgb = padded(bgr(R, G))
    files["empty.bmp"] = b""
    files["not-bm.bmp"] = b"BA" + bitmap_file(info_header(2, 1, 24), rgb)[2:]
    files["header-cut.bmp"] = bitmap_file(info_header(2, 1, 24))[:30]
    files["unknown-header-size.bmp"] = bitmap_file(info_header(2, 1, 24, size=44), rgb)
    files["zero-width.bmp"] = bitmap_file(info_header(0, 1, 24), rgb)
    files["negative-width.bmp"] = bitmap_file(info_header(-2, 1, 24), rgb)
    files["zero-height.bmp"] = bitmap_file(info_header(2, 0, 24), rgb)
    files["height-int-min.bmp"] = bitmap_file(info_header(2, -2**31, 24), rgb)
    # Any size is taken, but these hold 16 bytes of the pixels that they declare.
    files["wider-than-32767.bmp"] = bitmap_file(info_header(32768, 1, 1), bytes(16))
    files["more-than-64m-pixels.bmp"] = bitmap_file(info_header(8193, 8193, 1, compression=0),
                                                    bytes(16))
    files["depth-2.bmp"] = bitmap_file(info_header(2, 1, 2, used=4) + quad_palette([R, G, B, W]),
                                       padded(b"\x10"))
    files["pixels-cut.bmp"] = bitmap_file(info_header(2, 2, 24), rgb + rgb[:5])
    files["palette-cut.bmp"] = bitmap_file(info_header(2, 1, 8) + quad_palette([R, G]),
                                           offset=0)
    files["rle8-top-down.bmp"] = bitmap_file(info_header(2, -1, 8, compression=1, used=6) + six,
                                             bytes((2, 1, 0, 1)))
    files["rle4-depth-8.bmp"] = bitmap_file(info_header(2, 1, 8, compression=2, used=6) + six,
                                            bytes((2, 0x12, 0, 1)))
    files["bitfields-depth-24.bmp"] = bitmap_file(
        info_header(2, 1, 24, compression=3) + struct.pack("<III", 0xFF0000, 0xFF00, 0xFF), rgb)
    files["bitfields-mask-with-gap.bmp"] = bitmap_file(
        info_header(1, 1, 16, compression=3) + struct.pack("<III", 0xF00F, 0x07E0, 0x001F),
        pixels16(0xFFFF) + bytes(2))
    files["bitfields-masks-cut.bmp"] = bitmap_file(info_header(1, 1, 16, compression=3) +
                                                   b"\x00\xF8")
    files["png-inside.bmp"] = bitmap_file(info_header(2, 1, 0, compression=5),
                                          b"\x89PNG\r\n\x1a\n" + bytes(40))
    # On a 64-byte OS/2 header compression 3 is Huffman coding, not colour masks.
    files["os2-huffman.bmp"] = bitmap_file(info_header(2, 1, 1, compression=3, size=64) +
                                           quad_palette([R, G]), bytes(8))
    for name, data in files.items():
        write(BMP, name, data)


# --- icons ----------------------------------------------------------------------------------

def icon_file(images, count=None, kind=1, reserved=0, offsets=None):
    """An icon file holding `images` (the bytes of each, a DIB or a PNG file)."""
    count = len(images) if count is None else count
    directory = struct.pack("<HHH", reserved, kind, count)
    at = 6 + 16 * len(images)
    body = b""
    for i, image in enumerate(images):
        offset = at + len(body) if offsets is None else offsets[i]
        # The size fields are what writers put there; the reader takes the image's own.
        directory += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), offset)
        body += image
    return directory + body


def icon_dib(width, height, bits, colour_rows, mask_rows=None, palette=b"", used=0,
             compression=0):
    """A DIB for an icon: rows are given top first; the mask rows are bit strings, 1 = clear."""
    header = info_header(width, 2 * height, bits, compression=compression, used=used)
    data = header + palette + rows_bottom_up(colour_rows)
    if mask_rows is not None:
        packed = []
        for row in mask_rows:
            value = int(row.ljust((width + 7) // 8 * 8, "0"), 2)
            packed.append(value.to_bytes((width + 7) // 8, "big"))
        data += rows_bottom_up(packed)
    return data


def bgra(*pixels):
    return b"".join(bytes((b, g, r, a)) for r, g, b, a in pixels)


def square(size, bits, colour):
    """A plain square image of one colour, opaque, in `bits` bits per pixel."""
    if bits == 32:
        row = bgra(*[colour + (255,)] * size)
        return icon_dib(size, size, 32, [row] * size, ["0" * size] * size)
    palette = quad_palette([K, colour])
    row = bytearray(((size * bits) + 7) // 8)
    for x in range(size):
        bit = x * bits
        row[bit // 8] |= 1 << (8 - bits - bit % 8)
    return icon_dib(size, size, bits, [bytes(row)] * size, ["0" * size] * size,
                    palette + bytes(4 * ((1 << bits) - 2)))


def png_bytes(picture):
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


def icon_sources():
    pictures = {}
    for size, colour in ((16, (200, 30, 40)), (32, (20, 30, 200)), (48, (30, 160, 60))):
        picture = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        for y in range(size):
            for x in range(size):
                if x < size * 3 // 4 and y >= size // 8:
                    alpha = 255 if x > size // 4 else 60 + 8 * x
                    picture.putpixel((x, y), colour + (min(alpha, 255),))
        pictures[size] = picture
    return pictures


def tool_icons():
    sources = icon_sources()
    names = []
    for size, picture in sources.items():
        name = "alpha-%d.png" % size
        picture.save(os.path.join(ICO, name))
        names.append(os.path.join(ICO, name))
    path = os.path.join(ICO, "convert-16-32-48.ico")
    subprocess.run(["convert", *names, path], check=True)
    icon = Image.open(path)
    for size, picture in sources.items():
        decoded = icon.ico.getimage((size, size)).convert("RGBA")
        assert [p for p in decoded.getdata()] == [p for p in picture.getdata()], (path, size)
    # Pillow stores PNG files in the icon.
    path = os.path.join(ICO, "pillow-png-16-32.ico")
    sources[32].save(path, sizes=[(16, 16), (32, 32)], append_images=[sources[16]])
    data = open(path, "rb").read()
    assert data.count(b"\x89PNG") == 2, path
    icon = Image.open(path)
    for size in (16, 32):
        assert list(icon.ico.getimage((size, size)).getdata()) == list(sources[size].getdata())


def hand_made_icons():
    files = {}
    four = quad_palette([W, R, G, B, Y, K]) + bytes(4 * 10)

    # Valid files; their pixels are listed in the tests.
    files["mask-4bit.ico"] = icon_file([icon_dib(3, 2, 4, [b"\x12\x30", b"\x45\x10"],
                                                 ["100", "011"], four)])
    files["alpha-before-mask.ico"] = icon_file([icon_dib(
        2, 1, 32, [bgra(R + (255,), G + (128,))], ["11"])])
    files["alpha-all-zero-uses-mask.ico"] = icon_file([icon_dib(
        2, 1, 32, [bgra(R + (0,), G + (0,))], ["01"])])
    files["alpha-without-mask.ico"] = icon_file([icon_dib(2, 1, 32, [bgra(R + (255,), G + (64,))])])
    files["second-image-past-end.ico"] = icon_file([square(16, 1, Y), square(32, 1, B)],
                                                   offsets=[38, 100000])
    files["second-image-broken.ico"] = icon_file([square(16, 1, Y), b"\x28" + bytes(20)])
    # Which image is drawn.
    files["sizes-16-48-32.ico"] = icon_file([square(16, 1, R), square(48, 1, G),
                                             square(32, 1, B)])
    files["sizes-48-16.ico"] = icon_file([square(48, 1, G), square(16, 1, R)])
    files["depths-4-32-8-at-32.ico"] = icon_file([square(32, 4, R), square(32, 32, G),
                                                  square(32, 8, B)])
    files["png-image.ico"] = icon_file([png_bytes(Image.new("RGBA", (2, 1), (0x20, 0x30, 0xD0, 100)))])

    # Files that must be rejected.
    good = square(16, 1, R)
    files["empty.ico"] = b""
    files["cursor.ico"] = icon_file([good], kind=2)
    files["no-images.ico"] = icon_file([], count=0)
    files["reserved-not-zero.ico"] = icon_file([good], reserved=1)
    files["directory-cut.ico"] = icon_file([good], count=2)[:6 + 16 + 8]
    files["image-past-end.ico"] = icon_file([good], offsets=[5000])
    files["rle-image.ico"] = icon_file([info_header(2, 2, 8, compression=1, used=2) +
                                        quad_palette([R, G]) + bytes((2, 1, 0, 1)) + bytes(4)])
    files["mask-missing.ico"] = icon_file([icon_dib(2, 1, 4, [b"\x12"], None, four)])
    files["height-one.ico"] = icon_file([info_header(2, 1, 24) + padded(bgr(R, G)) + bytes(4)])
    # A PNG file that Qt would read: the width is beyond what we allow.
    files["png-too-large.ico"] = icon_file([png_bytes(Image.new("L", (40000, 1)))])
    # The compressed pixels are damaged; the header is sound.
    damaged = bytearray(png_bytes(Image.new("RGBA", (8, 8), (1, 2, 3, 4))))
    data_at = damaged.index(b"IDAT") + 4
    damaged[data_at:data_at + 6] = b"\xFF" * 6
    files["png-corrupt.ico"] = icon_file([bytes(damaged)])
    for name, data in files.items():
        write(ICO, name, data)


def main():
    os.makedirs(BMP, exist_ok=True)
    os.makedirs(ICO, exist_ok=True)
    tool_bitmaps()
    hand_made_bitmaps()
    tool_icons()
    hand_made_icons()


if __name__ == "__main__":
    main()
