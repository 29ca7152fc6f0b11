#!/usr/bin/python3
"""Writes the metafile test fixtures, the fuzz seeds and the metafile faces of the fruit deck.

Run from anywhere: ./scripts/make-fixtures-metafile.py. Every file is written byte for byte
with struct, so running it again gives the same files. The reference renderings under
tests/data/metafile-ref/ come from the player itself: TWEELO_UPDATE_METAFILE_REFS=1 metafile_test
writes them again, and they are looked at by eye before they are committed.
"""

import math
import os
import shutil
import struct

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
WMF_DIR = os.path.join(ROOT, "tests", "data", "wmf")
EMF_DIR = os.path.join(ROOT, "tests", "data", "emf")
DECK_DIR = os.path.join(ROOT, "decks", "fruit", "plaatjes")
CORPUS_WMF = os.path.join(ROOT, "fuzz", "corpus", "fuzz_wmf")
CORPUS_EMF = os.path.join(ROOT, "fuzz", "corpus", "fuzz_emf")

FONT = "DejaVu Sans"  # in fonts-dejavu-core, so text renders the same wherever tests run


def rgb(r, g, b):
    return r | g << 8 | b << 16


BLACK, WHITE = rgb(0, 0, 0), rgb(255, 255, 255)
RED, GREEN, BLUE = rgb(220, 30, 30), rgb(30, 160, 60), rgb(40, 70, 200)
YELLOW, ORANGE, GREY = rgb(250, 220, 40), rgb(240, 140, 20), rgb(128, 128, 128)

# GDI numbers used below.
MM_TEXT, MM_LOMETRIC, MM_ISOTROPIC, MM_ANISOTROPIC = 1, 2, 7, 8
PS_SOLID, PS_DASH, PS_DOT, PS_NULL, PS_INSIDEFRAME = 0, 1, 2, 5, 6
PS_GEOMETRIC, PS_ENDCAP_FLAT, PS_JOIN_MITER = 0x10000, 0x200, 0x2000
BS_SOLID, BS_NULL, BS_HATCHED = 0, 1, 2
HS_BDIAGONAL, HS_CROSS = 3, 4
TA_LEFT, TA_RIGHT, TA_CENTER, TA_TOP, TA_BOTTOM, TA_BASELINE = 0, 2, 6, 0, 8, 24
TRANSPARENT, OPAQUE = 1, 2
ALTERNATE, WINDING = 1, 2
R2_NOT, R2_NOP, R2_COPYPEN = 6, 11, 13
ETO_OPAQUE, ETO_CLIPPED = 2, 4
SRCCOPY, PATCOPY = 0x00CC0020, 0x00F00021


def dib(rows, bpp, palette=None):
    """A packed DIB (header, colours, pixels) from rows given top to bottom."""
    height, width = len(rows), len(rows[0])
    stride = (width * bpp + 31) // 32 * 4
    bits = b""
    for row in reversed(rows):  # stored bottom-up
        line = bytearray()
        if bpp == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bpp == 8:
            line += bytes(row)
        elif bpp == 1:
            for x in range(0, width, 8):
                byte = 0
                for i, v in enumerate(row[x:x + 8]):
                    byte |= (v & 1) << (7 - i)
                line.append(byte)
        line += b"\0" * (stride - len(line))
        bits += bytes(line)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in (palette or []))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(bits), 3780, 3780,
                         len(palette or []), 0)
    return header + colours, bits


def checker(size, cell):
    return [[(x // cell + y // cell) % 2 for x in range(size)] for y in range(size)]


# ---------------------------------------------------------------------------- WMF


class Wmf:
    def __init__(self):
        self.records = []

    def rec(self, function, *words, data=b""):
        params = struct.pack("<%dh" % len(words), *words) + data
        if len(params) % 2:
            params += b"\0"
        self.records.append(struct.pack("<IH", 3 + len(params) // 2, function) + params)
        return self

    def raw(self, record):
        self.records.append(record)
        return self

    def build(self, objects=8, placeable=None, eof=True):
        body = b"".join(self.records) + (struct.pack("<IH", 3, 0) if eof else b"")
        words = (18 + len(body)) // 2
        biggest = max([3] + [len(r) // 2 for r in self.records])
        header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, objects, biggest, 0)
        out = header + body
        if placeable:
            left, top, right, bottom, inch = placeable
            head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
            checksum = 0
            for (w,) in struct.iter_unpack("<H", head):
                checksum ^= w
            out = head + struct.pack("<H", checksum) + out
        return out

    # Records, with their parameters in the file's (reversed) order.
    def map_mode(self, m): return self.rec(0x0103, m)
    def window_org(self, x, y): return self.rec(0x020B, y, x)
    def window_ext(self, w, h): return self.rec(0x020C, h, w)
    def viewport_org(self, x, y): return self.rec(0x020D, y, x)
    def viewport_ext(self, w, h): return self.rec(0x020E, h, w)
    def bk_mode(self, m): return self.rec(0x0102, m)
    def rop2(self, r): return self.rec(0x0104, r)
    def fill_mode(self, m): return self.rec(0x0106, m)
    def text_align(self, a): return self.rec(0x012E, a)
    def text_color(self, c): return self.rec(0x0209, data=struct.pack("<I", c))
    def bk_color(self, c): return self.rec(0x0201, data=struct.pack("<I", c))
    def save_dc(self): return self.rec(0x001E)
    def restore_dc(self, n): return self.rec(0x0127, n)
    def select(self, i): return self.rec(0x012D, i)
    def delete(self, i): return self.rec(0x01F0, i)
    def move_to(self, x, y): return self.rec(0x0214, y, x)
    def line_to(self, x, y): return self.rec(0x0213, y, x)
    def rectangle(self, l, t, r, b): return self.rec(0x041B, b, r, t, l)
    def ellipse(self, l, t, r, b): return self.rec(0x0418, b, r, t, l)
    def round_rect(self, l, t, r, b, w, h): return self.rec(0x061C, h, w, b, r, t, l)
    def arc(self, l, t, r, b, xs, ys, xe, ye): return self.rec(0x0817, ye, xe, ys, xs, b, r, t, l)
    def pie(self, l, t, r, b, xs, ys, xe, ye): return self.rec(0x081A, ye, xe, ys, xs, b, r, t, l)
    def chord(self, l, t, r, b, xs, ys, xe, ye): return self.rec(0x0830, ye, xe, ys, xs, b, r, t, l)
    def intersect_clip(self, l, t, r, b): return self.rec(0x0416, b, r, t, l)
    def exclude_clip(self, l, t, r, b): return self.rec(0x0415, b, r, t, l)

    def char_extra(self, extra): return self.rec(0x0108, extra)
    def justification(self, breaks, extra): return self.rec(0x020A, breaks, extra)
    def delete_raw(self, i): return self.rec(0x01F0, i)

    def pen(self, style, width, color):
        return self.rec(0x02FA, data=struct.pack("<HhhI", style, width, 0, color))

    def brush(self, style, color, hatch=0):
        return self.rec(0x02FC, data=struct.pack("<HIH", style, color, hatch))

    def font(self, height, face=FONT, weight=400, escapement=0, italic=0):
        data = struct.pack("<hhhhhBBBBBBBB", height, 0, escapement, escapement, weight, italic,
                           0, 0, 0, 0, 0, 0, 0)
        return self.rec(0x02FB, data=data + face.encode("cp1252") + b"\0")

    def polygon(self, points, function=0x0324):
        data = struct.pack("<H", len(points)) + b"".join(struct.pack("<hh", *p) for p in points)
        return self.rec(function, data=data)

    def polyline(self, points): return self.polygon(points, 0x0325)

    def poly_polygon(self, polygons):
        data = struct.pack("<H", len(polygons))
        data += b"".join(struct.pack("<H", len(p)) for p in polygons)
        data += b"".join(struct.pack("<hh", *pt) for p in polygons for pt in p)
        return self.rec(0x0538, data=data)

    def text_out(self, x, y, text):
        s = text.encode("cp1252")
        return self.rec(0x0521, data=struct.pack("<h", len(s)) + s + b"\0" * (len(s) % 2)
                        + struct.pack("<hh", y, x))

    def ext_text_out(self, x, y, text, options=0, rect=None, dx=None):
        s = text.encode("cp1252")
        data = struct.pack("<hhhH", y, x, len(s), options)
        if rect:
            data += struct.pack("<hhhh", *rect)
        data += s + b"\0" * (len(s) % 2)
        if dx:
            data += struct.pack("<%dh" % len(dx), *dx)
        return self.rec(0x0A32, data=data)

    def stretch_dib(self, x, y, w, h, packed, sx=0, sy=0, sw=None, sh=None, rop=SRCCOPY):
        info, bits = packed
        width, height = struct.unpack_from("<ii", info, 4)
        sw = width if sw is None else sw
        sh = abs(height) if sh is None else sh
        data = struct.pack("<IHhhhhhhhh", rop, 0, sh, sw, sy, sx, h, w, y, x) + info + bits
        return self.rec(0x0F43, data=data)

    def dib_pattern_brush(self, packed):
        info, bits = packed
        return self.rec(0x0142, data=struct.pack("<HH", 5, 0) + info + bits)

    def region(self, rects):
        """A region of rectangles that do not share rows: one scan each."""
        scans = b"".join(struct.pack("<HhhhhH", 2, t, b, l, r, 2) for l, t, r, b in rects)
        left = min(r[0] for r in rects)
        top = min(r[1] for r in rects)
        right = max(r[2] for r in rects)
        bottom = max(r[3] for r in rects)
        head = struct.pack("<HhiHhh", 0, 6, 0, 22 + len(scans), len(rects), 2)
        return self.rec(0x06FF, data=head + struct.pack("<hhhh", left, top, right, bottom) + scans)


def wmf_shapes():
    """Shapes at 1440 units an inch: the 1800-unit box is 120 pixels."""
    u = 15  # units a pixel
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_org(0, 0).window_ext(1800, 1800)
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, rgb(235, 240, 250)).select(0).select(1)
    w.rectangle(0, 0, 1800, 1800).delete(0).delete(1)
    w.pen(PS_SOLID, 0, BLACK).brush(BS_SOLID, YELLOW).select(0).select(1)  # 0: pen, 1: brush
    w.ellipse(10 * u, 10 * u, 50 * u, 40 * u)
    w.brush(BS_SOLID, GREEN).select(2)
    w.polygon([(70 * u, 40 * u), (90 * u, 10 * u), (110 * u, 40 * u)])
    w.brush(BS_HATCHED, BLUE, HS_CROSS).select(3)
    w.round_rect(10 * u, 50 * u, 50 * u, 80 * u, 12 * u, 12 * u)
    w.brush(BS_SOLID, ORANGE).select(4)
    w.pie(60 * u, 50 * u, 110 * u, 100 * u, 110 * u, 75 * u, 85 * u, 50 * u)
    w.chord(10 * u, 85 * u, 50 * u, 115 * u, 50 * u, 100 * u, 10 * u, 100 * u)
    w.pen(PS_DASH, 0, RED).select(5)
    w.polyline([(60 * u, 105 * u), (85 * u, 115 * u), (110 * u, 105 * u)])
    w.pen(PS_SOLID, 3 * u, BLUE).select(6)
    w.arc(60 * u, 80 * u, 110 * u, 120 * u, 60 * u, 100 * u, 110 * u, 100 * u)
    return w.build(placeable=(0, 0, 1800, 1800, 1440))


def wmf_text():
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_ext(160, 80)
    w.font(-16).select(0)
    w.bk_mode(TRANSPARENT).text_color(BLACK).text_align(TA_LEFT | TA_TOP)
    w.text_out(4, 4, "Tweelo")
    w.bk_mode(OPAQUE).bk_color(YELLOW).text_color(RED).text_align(TA_CENTER | TA_BASELINE)
    w.ext_text_out(80, 50, "één café")
    w.bk_mode(TRANSPARENT).text_color(BLUE).text_align(TA_RIGHT | TA_BOTTOM)
    w.ext_text_out(156, 78, "rechts", options=ETO_OPAQUE, rect=(100, 60, 158, 79),
                   dx=[9, 9, 9, 9, 9, 9])
    w.font(-12, escapement=900, weight=700).select(1)
    w.text_color(GREEN).text_align(TA_LEFT | TA_BASELINE)
    w.text_out(14, 76, "op")
    return w.build(placeable=(0, 0, 160, 80, 96))


def wmf_bitmap():
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_ext(64, 64)
    palette = [(255, 255, 255), (200, 20, 20)]
    w.stretch_dib(0, 0, 32, 32, dib([[v for v in row] for row in checker(4, 1)], 8, palette))
    w.stretch_dib(32, 0, 32, 32, dib([[(0, 0, 255), (0, 200, 0)], [(255, 200, 0), (0, 0, 0)]], 24))
    # A bitmap brush in an 8x8 checker of 2-pixel cells.
    w.dib_pattern_brush(dib(checker(8, 2), 1, [(40, 70, 200), (250, 220, 40)])).select(0)
    w.pen(PS_NULL, 0, 0).select(1)
    w.rectangle(0, 32, 65, 65)
    return w.build(placeable=(0, 0, 64, 64, 96))


def wmf_plain_window():
    """A plain metafile whose window has y going up: its size is its window extent."""
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_org(-50, 50).window_ext(100, -100)
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, GREEN).select(0).select(1)
    w.polygon([(-30, -30), (30, -30), (0, 40)])  # points up: y grows upwards
    w.brush(BS_SOLID, RED).select(2)
    w.ellipse(-10, -20, 10, 0)
    return w.build()


def wmf_plain_no_extent():
    """No window at all: the picture is what it draws, one unit a pixel."""
    w = Wmf()
    w.pen(PS_SOLID, 0, BLACK).brush(BS_SOLID, ORANGE).select(0).select(1)
    w.rectangle(10, 5, 80, 40)
    return w.build()


def wmf_state():
    """The device context: object slots, saved states, clipping, raster operations."""
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_ext(100, 100)
    w.pen(PS_NULL, 0, 0).select(0)                       # slot 0: no pen
    w.brush(BS_SOLID, RED)                               # slot 1
    w.brush(BS_SOLID, GREEN)                             # slot 2
    w.delete(1)
    w.brush(BS_SOLID, BLUE)                              # takes the freed slot 1
    w.select(1).rectangle(0, 0, 50, 25)                  # blue
    w.select(2).rectangle(50, 0, 101, 25)                # green
    w.save_dc()
    w.brush(BS_SOLID, YELLOW).select(3)
    w.restore_dc(-1)                                     # back to green
    w.rectangle(0, 25, 50, 50)
    w.save_dc().intersect_clip(60, 30, 90, 45).exclude_clip(70, 30, 80, 45)
    w.select(1).rectangle(50, 25, 101, 50)               # blue, clipped to two strips
    w.restore_dc(-1)
    w.brush(BS_SOLID, BLACK).select(4)
    w.rop2(R2_NOP).rectangle(0, 50, 50, 75)              # leaves white
    w.rop2(R2_NOT).rectangle(0, 60, 100, 70)             # inverts what is there
    w.rop2(R2_COPYPEN)
    w.region([(10, 80, 40, 90), (60, 92, 90, 98)])       # slot 5
    w.rec(0x0228, 5, 2)                                  # FillRegion: region 5, green brush
    return w.build(objects=8)


# The deck's card colours (scripts/artwork): the table under a cell, the card's edge and face,
# and a pale panel for the fruit.
CARD_SLOT = rgb(42, 112, 89)
CARD_EDGE = rgb(60, 74, 68)
CARD_FACE = rgb(247, 243, 233)
CARD_PANEL = rgb(255, 249, 214)


def wmf_citroen():
    """The lemon face of the fruit deck: 105 pixels square, on a card like the deck's others."""
    w = Wmf()
    w.map_mode(MM_ANISOTROPIC).window_ext(105, 105)
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, CARD_SLOT).select(0).select(1)
    w.rectangle(0, 0, 106, 106)                                      # the table in the corners
    w.pen(PS_SOLID, 2, CARD_EDGE).brush(BS_SOLID, CARD_FACE).select(2).select(3)
    w.round_rect(1, 1, 105, 105, 20, 20)                             # the card
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, CARD_PANEL).select(4).select(5)
    w.round_rect(6, 6, 100, 100, 14, 14)
    w.pen(PS_SOLID, 2, rgb(200, 150, 0)).brush(BS_SOLID, rgb(250, 215, 30)).select(6).select(7)
    w.ellipse(6, 51, 24, 65).ellipse(82, 53, 100, 67)                # its two tips
    w.ellipse(14, 28, 92, 90)                                        # the fruit
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, rgb(255, 240, 140)).select(8).select(9)
    w.ellipse(30, 40, 52, 54)                                        # shine
    w.pen(PS_SOLID, 1, rgb(30, 100, 30)).brush(BS_SOLID, rgb(60, 150, 50)).select(10).select(11)
    w.polygon([(56, 30), (66, 12), (86, 6), (80, 22)])                # the leaf
    w.pen(PS_SOLID, 2, rgb(90, 60, 20)).select(12)
    w.move_to(56, 30).line_to(52, 20)                                # stalk
    return w.build(objects=14, placeable=(0, 0, 105, 105, 96))


# ---------------------------------------------------------------------------- EMF


def bounds_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


class Emf:
    def __init__(self, width, height):
        """A picture `width` by `height` pixels at 96 dpi, on a 96-dpi reference device."""
        self.size = (width, height)
        self.records = []

    def rec(self, kind, data=b""):
        data += b"\0" * (-len(data) % 4)
        self.records.append(struct.pack("<II", kind, 8 + len(data)) + data)
        return self

    def build(self, handles=16, frame=None, eof=True, byte_count=None, description=None,
              micrometres=(254000, 254000)):
        """A description, as some writers do, starts right after the first 88 bytes of the
        header, where others keep the pixel format and the size in micrometres."""
        w, h = self.size
        frame = frame or (0, 0, round(w * 2540 / 96), round(h * 2540 / 96))
        body = b"".join(self.records)
        if eof:
            body += struct.pack("<IIIII", 14, 20, 0, 16, 20)
        if description is None:
            text, chars, at = b"", 0, 0
            tail = struct.pack("<IIIii", 0, 0, 0, *micrometres)
        else:
            text = description.encode("utf-16-le")
            chars, at = len(text) // 2, 88
            text += b"\0" * (-len(text) % 4)
            tail = b""
        size = 88 + len(tail) + len(text)
        total = size + len(body)
        header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, size, 0, 0, w - 1, h - 1, *frame,
                             0x464D4520, 0x10000, byte_count or total,
                             len(self.records) + 2, handles, 0, chars, at, 0,
                             960, 960, 254, 254)
        return header + tail + text + body

    def raw(self, record):
        self.records.append(record)
        return self

    def u32(self, kind, *values): return self.rec(kind, struct.pack("<%dI" % len(values), *values))
    def i32(self, kind, *values): return self.rec(kind, struct.pack("<%di" % len(values), *values))
    def window_ext(self, w, h): return self.i32(9, w, h)
    def window_org(self, x, y): return self.i32(10, x, y)
    def viewport_ext(self, w, h): return self.i32(11, w, h)
    def viewport_org(self, x, y): return self.i32(12, x, y)
    def map_mode(self, m): return self.u32(17, m)
    def bk_mode(self, m): return self.u32(18, m)
    def fill_mode(self, m): return self.u32(19, m)
    def text_align(self, a): return self.u32(22, a)
    def text_color(self, c): return self.u32(24, c)
    def bk_color(self, c): return self.u32(25, c)
    def move_to(self, x, y): return self.i32(27, x, y)
    def line_to(self, x, y): return self.i32(54, x, y)
    def save_dc(self): return self.rec(33)
    def restore_dc(self, n): return self.i32(34, n)
    def select(self, i): return self.u32(37, i)
    def delete(self, i): return self.u32(40, i)
    def rectangle(self, *box): return self.i32(43, *box)
    def ellipse(self, *box): return self.i32(42, *box)
    def round_rect(self, l, t, r, b, w, h): return self.i32(44, l, t, r, b, w, h)
    def arc(self, *v): return self.i32(45, *v)
    def chord(self, *v): return self.i32(46, *v)
    def pie(self, *v): return self.i32(47, *v)
    def begin_path(self): return self.rec(59)
    def end_path(self): return self.rec(60)
    def close_figure(self): return self.rec(61)
    def fill_path(self): return self.i32(62, 0, 0, 0, 0)
    def stroke_and_fill_path(self): return self.i32(63, 0, 0, 0, 0)
    def stroke_path(self): return self.i32(64, 0, 0, 0, 0)

    def world(self, m11, m12, m21, m22, dx, dy, mode=None):
        data = struct.pack("<6f", m11, m12, m21, m22, dx, dy)
        if mode is None:
            return self.rec(35, data)
        return self.rec(36, data + struct.pack("<I", mode))

    def pen(self, index, style, width, color):
        return self.rec(38, struct.pack("<IIiiI", index, style, width, 0, color))

    def ext_pen(self, index, style, width, color):
        return self.rec(95, struct.pack("<IIIIIIIIIII", index, 0, 0, 0, 0, style, width,
                                        BS_SOLID, color, 0, 0))

    def brush(self, index, style, color, hatch=0):
        return self.rec(39, struct.pack("<IIII", index, style, color, hatch))

    def font(self, index, height, face=FONT, weight=400, escapement=0):
        name = face.encode("utf-16-le")
        name += b"\0" * (64 - len(name))
        logfont = struct.pack("<iiiiiBBBBBBBB", height, 0, escapement, escapement, weight,
                              0, 0, 0, 1, 0, 0, 0, 0) + name
        return self.rec(82, struct.pack("<I", index) + logfont)

    def poly(self, kind, points, small=True):
        fmt = "<hh" if small else "<ii"
        data = struct.pack("<4iI", *bounds_of(points), len(points))
        data += b"".join(struct.pack(fmt, *p) for p in points)
        return self.rec(kind, data)

    def poly_polygon16(self, polygons):
        points = [p for poly in polygons for p in poly]
        data = struct.pack("<4iII", *bounds_of(points), len(polygons), len(points))
        data += b"".join(struct.pack("<I", len(p)) for p in polygons)
        data += b"".join(struct.pack("<hh", *p) for p in points)
        return self.rec(91, data)

    def text(self, x, y, text, options=0, rect=(0, 0, 0, 0), dx=None, advanced=False):
        s = text.encode("utf-16-le")
        chars = len(s) // 2
        s += b"\0" * (-len(s) % 4)
        off_string = 76
        off_dx = off_string + len(s) if dx else 0
        data = struct.pack("<4iIff", 0, 0, 0, 0, 2 if advanced else 1, 1.0, 1.0)
        data += struct.pack("<iiIII4iI", x, y, chars, off_string, options, *rect, off_dx)
        data += s
        if dx:
            data += struct.pack("<%di" % len(dx), *dx)
        return self.rec(84, data)

    def stretch_dibits(self, x, y, w, h, packed, rop=SRCCOPY):
        info, bits = packed
        width, height = struct.unpack_from("<ii", info, 4)
        data = struct.pack("<4iiiiiiiIIIIIIii", 0, 0, 0, 0, x, y, 0, 0, width, abs(height),
                           80, len(info), 80 + len(info), len(bits), 0, rop, w, h)
        return self.rec(81, data + info + bits)

    def pattern_brush(self, index, packed):
        info, bits = packed
        data = struct.pack("<IIIIII", index, 0, 32, len(info), 32 + len(info), len(bits))
        return self.rec(94, data + info + bits)

    def comment(self, payload):
        return self.rec(70, struct.pack("<I", len(payload)) + payload)

    def small_text(self, x, y, text, small=False, rect=None):
        options = (0x200 if small else 0) | (0 if rect else 0x100)  # ETO_SMALL_CHARS, ETO_NO_RECT
        s = text.encode("latin-1" if small else "utf-16-le")
        data = struct.pack("<iiIIIff", x, y, len(text), options, 1, 1.0, 1.0)
        data += struct.pack("<4i", *rect) if rect else b""
        return self.rec(108, data + s)

    def poly_text(self, texts):
        """PolyTextOutW: (x, y, text, rect or None) each; without a rectangle (ETO_NO_RECT)
        an entry is 16 bytes shorter."""
        entries = [24 if rect is None else 40 for _, _, _, rect in texts]
        at = 40 + sum(entries)
        head, strings = b"", b""
        for x, y, text, rect in texts:
            s = text.encode("utf-16-le")
            s += b"\0" * (-len(s) % 4)
            head += struct.pack("<iiIII", x, y, len(text), at + len(strings),
                                0 if rect else 0x100)
            head += (struct.pack("<4i", *rect) if rect else b"") + struct.pack("<I", 0)
            strings += s
        data = struct.pack("<4iIffI", 0, 0, 0, 0, 1, 1.0, 1.0, len(texts))
        return self.rec(97, data + head + strings)

    def mask_blt(self, x, y, w, h, packed, mask, rop):
        info, bits = packed
        minfo, mbits = mask
        at = 128
        data = struct.pack("<4iiiiiIii6fIIIIIIiiIIIII", 0, 0, 0, 0, x, y, w, h, rop, 0, 0,
                           1, 0, 0, 1, 0, 0, 0, 0, at, len(info), at + len(info), len(bits),
                           0, 0, 0, at + len(info) + len(bits), len(minfo),
                           at + len(info) + len(bits) + len(minfo), len(mbits))
        return self.rec(78, data + info + bits + minfo + mbits)

    def plg_blt(self, corners, packed):
        info, bits = packed
        width, height = struct.unpack_from("<ii", info, 4)
        at = 140
        data = struct.pack("<4i6iiiii6fIIIIIIiiIIIII", 0, 0, 0, 0, *[v for c in corners for v in c],
                           0, 0, width, abs(height), 1, 0, 0, 1, 0, 0, 0, 0, at, len(info),
                           at + len(info), len(bits), 0, 0, 0, 0, 0, 0, 0)
        return self.rec(79, data + info + bits)

    def gradient_triangle(self, corners):
        """One shaded triangle: (x, y, (r, g, b)) for each corner."""
        data = struct.pack("<4iIII", 0, 0, 0, 0, 3, 1, 2)  # GRADIENT_FILL_TRIANGLE
        for x, y, (r, g, b) in corners:
            data += struct.pack("<iiHHHH", x, y, r << 8, g << 8, b << 8, 0)
        return self.rec(118, data + struct.pack("<III", 0, 1, 2))


def emf_shapes():
    e = Emf(120, 120)
    e.u32(37, 0x80000008)  # NULL_PEN
    e.brush(1, BS_SOLID, rgb(235, 240, 250)).select(1).rectangle(0, 0, 121, 121)
    e.u32(37, 0x80000007)  # BLACK_PEN
    e.u32(37, 0x80000000)  # WHITE_BRUSH
    e.ellipse(10, 10, 50, 40)
    e.brush(2, BS_SOLID, GREEN).select(2)
    e.poly(86, [(70, 40), (90, 10), (110, 40)])
    e.brush(3, BS_HATCHED, BLUE, HS_BDIAGONAL).select(3)
    e.round_rect(10, 50, 50, 80, 12, 12)
    e.brush(4, BS_SOLID, ORANGE).select(4).fill_mode(WINDING)
    star = [(85, 48), (97, 80), (68, 60), (102, 60), (73, 80)]
    e.poly_polygon16([star])
    e.pen(5, PS_SOLID, 3, RED).select(5)
    e.poly(85, [(10, 110), (20, 85), (40, 85), (50, 110)])  # a bezier
    e.pen(6, PS_DOT, 0, BLUE).select(6)
    e.poly(87, [(60, 90), (110, 90), (110, 115), (60, 115)])  # polyline
    e.u32(37, 0x80000005)  # NULL_BRUSH
    e.u32(37, 0x80000007)
    e.pie(62, 92, 108, 113, 108, 102, 85, 92)
    return e.build()


def emf_path():
    e = Emf(120, 80)
    e.ext_pen(1, PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, BLUE).select(1)
    e.brush(2, BS_SOLID, YELLOW).select(2)
    e.begin_path()
    e.move_to(10, 70).line_to(10, 30)
    e.poly(88, [(10, 0), (60, 0), (60, 30)])  # PolyBezierTo16
    e.line_to(60, 70)
    e.close_figure()
    e.end_path()
    e.stroke_and_fill_path()
    e.brush(3, BS_SOLID, RED).select(3)
    e.begin_path().ellipse(75, 10, 115, 50).rectangle(85, 20, 105, 40).end_path()
    e.fill_mode(ALTERNATE).fill_path()  # a ring: the square is a hole
    e.pen(4, PS_SOLID, 2, GREEN).select(4)
    e.begin_path().move_to(70, 60).poly(89, [(90, 75), (110, 60)]).end_path().stroke_path()
    return e.build()


def emf_text():
    e = Emf(160, 80)
    e.font(1, -16).select(1)
    e.bk_mode(TRANSPARENT).text_color(BLACK).text_align(TA_LEFT | TA_TOP)
    e.text(4, 4, "Tweelo € ë")
    e.bk_mode(OPAQUE).bk_color(YELLOW).text_color(RED).text_align(TA_CENTER | TA_BASELINE)
    e.text(80, 50, "één café")
    e.bk_mode(TRANSPARENT).text_color(BLUE).text_align(TA_RIGHT | TA_BOTTOM)
    e.bk_color(rgb(200, 230, 255))
    e.text(156, 78, "rechts", options=ETO_OPAQUE, rect=(100, 60, 158, 79),
           dx=[9, 9, 9, 9, 9, 9])
    return e.build()


def emf_bitmap():
    e = Emf(64, 64)
    e.stretch_dibits(0, 0, 32, 32, dib(checker(4, 1), 8, [(255, 255, 255), (200, 20, 20)]))
    e.stretch_dibits(32, 0, 32, 32, dib([[(0, 0, 255), (0, 200, 0)], [(255, 200, 0), (0, 0, 0)]],
                                        24))
    e.pattern_brush(1, dib(checker(8, 2), 1, [(40, 70, 200), (250, 220, 40)])).select(1)
    e.u32(37, 0x80000008)
    e.rectangle(0, 32, 65, 65)
    return e.build()


def emf_world_transform():
    e = Emf(120, 120)
    e.u32(37, 0x80000008)
    e.brush(1, BS_SOLID, GREEN).select(1)
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    e.world(c, s, -s, c, 60, 60)          # turn 30 degrees about the middle
    e.rectangle(-30, -30, 30, 30)
    e.world(1, 0, 0, 1, 0, -45, mode=2)   # then, first of all, up by 45
    e.brush(2, BS_SOLID, RED).select(2)
    e.ellipse(-8, -8, 8, 8)
    e.world(1, 0, 0, 1, 0, 0, mode=1)     # back to none
    e.world(2, 0, 0, 0.5, 0, 0, mode=4)   # stretched: the circle becomes flat
    e.brush(3, BS_SOLID, BLUE).select(3)
    e.ellipse(5, 200, 25, 230)
    return e.build()


def emf_mapmode():
    """Fixed, anisotropic and isotropic map modes on a 96-dpi reference device."""
    e = Emf(120, 120)
    e.u32(37, 0x80000008)
    e.brush(1, BS_SOLID, GREEN).select(1)
    e.save_dc()
    e.map_mode(MM_LOMETRIC).viewport_org(0, 120)   # 0.1 mm, y up from the bottom left
    e.rectangle(20, 100, 120, 200)                 # 2 mm in, 10 mm to 20 mm up
    e.restore_dc(-1)
    e.save_dc()
    e.brush(2, BS_SOLID, RED).select(2)
    e.map_mode(MM_ANISOTROPIC).window_ext(10, 10).viewport_ext(60, 20).viewport_org(60, 0)
    e.ellipse(0, 0, 10, 10)                        # 60 by 20 pixels
    e.restore_dc(-1)
    e.brush(3, BS_SOLID, BLUE).select(3)
    e.map_mode(MM_ISOTROPIC).window_ext(10, 10).viewport_ext(60, 20).viewport_org(60, 40)
    e.ellipse(0, 0, 10, 10)                        # stays round: 20 by 20 pixels
    return e.build()


def emf_plus_comment():
    """EMF+ records in comments are passed over; the EMF records draw the picture."""
    e = Emf(40, 40)
    plus = struct.pack("<I", 0x2B464D45) + struct.pack("<HHII", 0x4001, 1, 28, 16) + b"\xAA" * 16
    e.comment(plus)
    e.u32(37, 0x80000008)
    e.brush(1, BS_SOLID, BLUE).select(1).rectangle(0, 0, 41, 41)
    e.comment(struct.pack("<I", 0x2B464D45) + b"\xFF" * 40)
    return e.build()


def emf_citroen():
    """The lemon face of the fruit deck: 105 pixels square, on a card like the deck's others."""
    e = Emf(105, 105)
    e.u32(37, 0x80000008)
    e.brush(1, BS_SOLID, CARD_SLOT).select(1).rectangle(0, 0, 106, 106)
    e.pen(2, PS_SOLID, 2, CARD_EDGE).select(2)
    e.brush(3, BS_SOLID, CARD_FACE).select(3).round_rect(1, 1, 105, 105, 20, 20)
    e.u32(37, 0x80000008)
    e.brush(4, BS_SOLID, CARD_PANEL).select(4).round_rect(6, 6, 100, 100, 14, 14)
    e.pen(5, PS_SOLID, 2, rgb(200, 150, 0)).select(5)
    e.brush(6, BS_SOLID, rgb(250, 215, 30)).select(6)
    e.ellipse(6, 51, 24, 65).ellipse(82, 53, 100, 67).ellipse(14, 28, 92, 90)
    e.u32(37, 0x80000008)
    e.brush(7, BS_SOLID, rgb(255, 240, 140)).select(7).ellipse(30, 40, 52, 54)
    e.pen(8, PS_SOLID, 1, rgb(30, 100, 30)).select(8)
    e.brush(9, BS_SOLID, rgb(60, 150, 50)).select(9)
    e.poly(86, [(56, 30), (66, 12), (86, 6), (80, 22)])
    e.pen(10, PS_SOLID, 2, rgb(90, 60, 20)).select(10)
    e.move_to(56, 30).line_to(52, 20)
    return e.build()


# ------------------------------------------------------------------ broken files


def wmf_broken():
    good = Wmf().pen(PS_SOLID, 0, BLACK).select(0).rectangle(1, 1, 20, 20)
    whole = good.build(placeable=(0, 0, 32, 32, 96))
    files = {}
    files["empty.wmf"] = b""
    files["header-cut.wmf"] = whole[:12]
    bad = bytearray(whole)
    bad[20] ^= 0xFF
    files["bad-checksum.wmf"] = bytes(bad)
    files["record-past-end.wmf"] = whole[:-8]  # the rectangle's last words and the end record
    zero = Wmf().raw(struct.pack("<IH", 0, 0x041B)).build(placeable=(0, 0, 32, 32, 96))
    files["record-size-zero.wmf"] = zero
    # A polygon count past the limit, though the record is short: refused, not skipped.
    counts = struct.pack("<H", 17) + struct.pack("<17H", *[0xFFFF] * 17)
    capped = Wmf().rec(0x0538, data=counts + struct.pack("<6h", 0, 0, 9, 0, 0, 9))
    files["poly-polygon-past-the-cap.wmf"] = capped.build(placeable=(0, 0, 32, 32, 96))
    return files


def wmf_skipped():
    """Records with bad parameters: skipped, and the blue square after them is drawn."""
    def then_blue(w, objects=8):
        w.brush(BS_SOLID, BLUE).select(1).rectangle(0, 0, 33, 33)  # slot 0 holds a pen
        return w.build(objects=objects, placeable=(0, 0, 32, 32, 96))
    files = {}
    w = Wmf().pen(PS_SOLID, 0, BLACK).select(9)
    files["object-index-out-of-range.wmf"] = then_blue(w, objects=2)
    w = Wmf().pen(PS_NULL, 0, 0).rec(0x0324, data=struct.pack("<H", 0xFFFF) +
                                     struct.pack("<6h", 0, 0, 9, 0, 0, 9))
    files["huge-point-count.wmf"] = then_blue(w)
    w = Wmf().pen(PS_NULL, 0, 0)
    w.rec(0x0521, data=struct.pack("<h", 200) + b"kort" + struct.pack("<hh", 0, 0))
    files["string-past-record.wmf"] = then_blue(w)
    # Deleting the index one past the table, as some writers do at the end of a drawing.
    w = Wmf().pen(PS_NULL, 0, 0).delete(2)
    files["delete-one-past-the-table.wmf"] = then_blue(w, objects=2)
    # A region that declares five scans and holds one.
    scan = struct.pack("<HhhhhH", 2, 0, 10, 0, 10, 2)
    head = struct.pack("<HhiHhh", 0, 6, 0, 22 + 5 * len(scan), 5, 2) + struct.pack("<4h", 0, 0, 10, 10)
    w = Wmf().pen(PS_NULL, 0, 0).rec(0x06FF, data=head + scan)
    files["region-cut-short.wmf"] = then_blue(w)
    return files


def wmf_drawable():
    """Broken or extreme files that still load: drawn as far as they go."""
    files = {}
    w = Wmf().brush(BS_SOLID, BLUE).select(0)
    w.rec(0x0777, 1, 2, 3).rec(0x0101).rec(0x0626, 0, 0)  # unknown functions and an escape
    w.rectangle(0, 0, 33, 33)
    files["unknown-records.wmf"] = w.build(placeable=(0, 0, 32, 32, 96))
    w = Wmf().brush(BS_SOLID, BLUE).select(0).rectangle(0, 0, 33, 33)
    files["missing-eof.wmf"] = w.build(placeable=(0, 0, 32, 32, 96), eof=False)
    w = Wmf()
    for _ in range(3000):
        w.save_dc()
    w.restore_dc(-30000).restore_dc(5000).brush(BS_SOLID, BLUE).select(0).rectangle(0, 0, 33, 33)
    files["deep-savedc.wmf"] = w.build(placeable=(0, 0, 32, 32, 96))
    w = Wmf().map_mode(MM_ANISOTROPIC).window_ext(1, 1).viewport_ext(32767, 32767)
    w.pen(PS_DASH, 0, RED).brush(BS_SOLID, BLUE).select(0).select(1)
    w.ellipse(-32000, -32000, 32000, 32000).polyline([(-32000, 5), (32000, 7)])
    w.font(-32000).select(2).text_out(0, 0, "groot")
    files["huge-coordinates.wmf"] = w.build(placeable=(0, 0, 32, 32, 96))
    w = Wmf()
    for i in range(20):
        w.brush(BS_SOLID, rgb(i, 0, 0))  # more objects than the table holds
    w.select(1).rectangle(0, 0, 33, 33)
    files["object-table-full.wmf"] = w.build(objects=4, placeable=(0, 0, 32, 32, 96))
    # Found by fuzzing: a pen wider than QPen takes was left one pixel wide.
    w = Wmf().map_mode(MM_ANISOTROPIC).window_ext(32, 32).viewport_ext(64, 64)
    w.pen(PS_SOLID, 30000, RED).brush(BS_SOLID, BLUE).select(0).select(1)
    w.rectangle(0, 0, 32, 32)
    files["pen-wider-than-qt.wmf"] = w.build(placeable=(0, 0, 32, 32, 96))
    return files


def emf_broken():
    good = Emf(32, 32).u32(37, 0x80000007).rectangle(1, 1, 20, 20)
    whole = good.build()
    files = {}
    files["empty.emf"] = b""
    files["header-cut.emf"] = whole[:60]
    bad = bytearray(whole)
    bad[40:44] = b"FME "
    files["bad-signature.emf"] = bytes(bad)
    # The last record says it is longer than what is left of the file.
    files["record-past-end.emf"] = (
        Emf(32, 32).raw(struct.pack("<II4i", 43, 64, 1, 1, 20, 20)).build(eof=False))
    files["record-size-zero.emf"] = (
        Emf(32, 32).raw(struct.pack("<II4i", 43, 0, 1, 1, 20, 20)).build())
    files["file-size-past-end.emf"] = Emf(32, 32).rectangle(1, 1, 20, 20).build(byte_count=4096)
    huge = Emf(32, 32).rec(86, struct.pack("<4iI", 0, 0, 9, 9, 0x40000000) + struct.pack("<6h",
                                                                                         0, 0, 9, 0, 0, 9))
    files["huge-point-count.emf"] = huge.build()
    return files


def emf_skipped():
    """Records with bad parameters: skipped, and the blue square after them is drawn."""
    def then_blue(e):
        e.u32(37, 0x80000008).brush(3, BS_SOLID, BLUE).select(3).rectangle(0, 0, 33, 33)
        return e.build(handles=4)
    files = {}
    files["object-index-out-of-range.emf"] = then_blue(Emf(32, 32).brush(40, BS_SOLID, RED).select(40))
    poly = Emf(32, 32).rec(91, struct.pack("<4iIIII", 0, 0, 9, 9, 2, 3, 3, 0xFFFFFFFF) +
                           struct.pack("<6h", 0, 0, 9, 0, 0, 9))
    files["polygon-counts-disagree.emf"] = then_blue(poly)
    info, bits = dib([[(1, 2, 3)] * 4] * 4, 24)
    blit = Emf(32, 32).stretch_dibits(0, 0, 32, 32, (info, bits))
    record = bytearray(blit.records[0])
    struct.pack_into("<I", record, 56, 0x7FFFFFF0)  # offBitsSrc far past the record
    blit.records[0] = bytes(record)
    files["bitmap-outside-record.emf"] = then_blue(blit)
    return files


def emf_description():
    """A blue square over the top-left quarter; the header's last fields vary."""
    def quarter():
        return Emf(32, 32).u32(37, 0x80000008).brush(1, BS_SOLID, BLUE).select(1).rectangle(0, 0, 17, 17)
    files = {}
    # Its text lies where the size in micrometres would: 8.5 mm read as 7 metres.
    files["header-with-description.emf"] = quarter().build(description="Tweelo\0kaartje\0\0")
    files["header-micrometres-nonsense.emf"] = quarter().build(micrometres=(1, 1))
    return files


def large_pictures():
    """Pictures larger than a bitmap may be: a blue and a red square in the top-left corner."""
    def squares_emf(e):
        e.u32(37, 0x80000008).brush(1, BS_SOLID, BLUE).select(1).rectangle(0, 0, 51, 51)
        return e.brush(2, BS_SOLID, RED).select(2).rectangle(60, 60, 121, 121)
    def squares_wmf():
        w = Wmf().pen(PS_NULL, 0, 0).brush(BS_SOLID, BLUE).select(0).select(1)
        w.rectangle(0, 0, 51, 51)
        return w.brush(BS_SOLID, RED).select(2).rectangle(60, 60, 121, 121)
    # One unit an inch: the blue square is the top-left 96 pixels.
    inches = Wmf().pen(PS_NULL, 0, 0).brush(BS_SOLID, BLUE).select(0).select(1)
    inches.rectangle(-32000, -32000, -31999, -31999)
    emf = {"frame-beyond-64-megapixels.emf": squares_emf(Emf(12000, 12000)).build(),
           # 20 km: past the side limit, the picture is its top-left part.
           "frame-too-large.emf": squares_emf(Emf(32, 32)).build(frame=(0, 0, 2000000000,
                                                                        2000000000))}
    wmf = {"placeable-beyond-64-megapixels.wmf":
           squares_wmf().build(placeable=(0, 0, 12000, 12000, 96)),
           "size-too-large.wmf": inches.build(placeable=(-32000, -32000, 32000, 32000, 1))}
    return wmf, emf


def wmf_own_viewport():
    """A placeable file that sets a viewport as large as its window: inside its bounding box."""
    w = Wmf().map_mode(MM_ANISOTROPIC).window_org(0, 0).window_ext(2000, 2000)
    w.viewport_org(0, 0).viewport_ext(1440, 1440)
    w.pen(PS_NULL, 0, 0).brush(BS_SOLID, BLUE).select(0).select(1)
    w.rectangle(1000, 1000, 2001, 2001)  # the bottom-right quarter of a 96-pixel picture
    return w.build(placeable=(0, 0, 1440, 1440, 1440))


def wmf_text_spacing():
    w = Wmf().map_mode(MM_ANISOTROPIC).window_ext(160, 60)
    w.font(-20).select(0).bk_mode(TRANSPARENT).text_color(RED).text_align(TA_LEFT | TA_TOP)
    w.char_extra(12).text_out(4, 4, "iiii")           # the last i at about 56, not 20
    w.char_extra(0).justification(1, 60).text_out(4, 32, "a b")  # the b at about 85, not 25
    return w.build(placeable=(0, 0, 160, 60, 96))


def emf_records():
    files = {}
    e = Emf(160, 60).font(1, -24).select(1).bk_mode(TRANSPARENT).text_align(TA_LEFT | TA_TOP)
    e.text_color(RED).small_text(4, 4, "Klein", small=True)
    e.text_color(BLUE).small_text(4, 32, "Groot", rect=(0, 30, 160, 60))
    files["small-text-out.emf"] = e.build()
    e = Emf(160, 60).font(1, -24).select(1).bk_mode(TRANSPARENT).text_align(TA_LEFT | TA_TOP)
    e.text_color(GREEN).poly_text([(4, 4, "een", None), (84, 32, "twee", (0, 0, 160, 60))])
    files["poly-text-out.emf"] = e.build()
    red = dib([[(220, 30, 30)] * 16] * 16, 24)
    left_half = dib([[1] * 8 + [0] * 8] * 16, 1, [(0, 0, 0), (255, 255, 255)])
    e = Emf(40, 20)
    e.mask_blt(0, 0, 16, 16, red, left_half, 0xAACC0020)   # MAKEROP4(SRCCOPY, D): see-through
    e.mask_blt(20, 0, 16, 16, red, left_half, 0x00CC0020)  # high byte 0: BLACKNESS outside
    files["mask-blit.emf"] = e.build()
    quarters = dib([[(220, 30, 30), (30, 160, 60)], [(40, 70, 200), (250, 220, 40)]], 24)
    files["plg-blit.emf"] = Emf(40, 40).plg_blt([(40, 0), (40, 40), (0, 0)], quarters).build()
    files["gradient-triangle.emf"] = Emf(64, 64).gradient_triangle(
        [(0, 0, (255, 0, 0)), (64, 0, (0, 255, 0)), (0, 64, (0, 0, 255))]).build()
    # Corners at the ends of the coordinate range: only the visible part is shaded.
    files["gradient-triangle-far-corners.emf"] = Emf(64, 64).gradient_triangle(
        [(-2**31, 0, (255, 0, 0)), (2**31 - 1, 0, (0, 255, 0)), (0, 100, (0, 0, 255))]).build()
    # A clip moved far away 256 times: 2^32 in all, which must not wrap round to where it was.
    e = Emf(64, 64)
    e.i32(30, 0, 0, 32, 32)  # EMR_INTERSECTCLIPRECT
    for _ in range(256):
        e.i32(26, 1 << 24, 0)  # EMR_OFFSETCLIPRGN
    e.u32(37, 0x80000004)  # BLACK_BRUSH
    files["clip-moved-far-away.emf"] = e.rectangle(0, 0, 64, 64).build()
    return files


def emf_drawable():
    files = {}
    e = Emf(32, 32).font(1, -12).select(1).text_color(RED)
    e.world(1e-7, 0, 0, 1e-7, 0, 0).text(0, 0, "klein", advanced=True)
    e.world(1e6, 0, 0, 1e6, 0, 0, mode=4).text(0, 0, "groot", advanced=True)
    e.world(1, 0, 1e4, 1e-4, 0, 0, mode=4).text(0, 0, "scheef", advanced=True)
    e.world(1e-3, 0, 0, 1, 0, 0, mode=4).text(0, 0, "smal", advanced=True)
    e.world(1, 0, 0, 1, 0, 0, mode=1).u32(37, 0x80000008)
    e.brush(2, BS_SOLID, BLUE).select(2).rectangle(0, 0, 33, 33)
    files["degenerate-text-transform.emf"] = e.build()
    e = Emf(32, 32).world(3e38, 0, 0, 3e38, 0, 0)
    e.brush(1, BS_SOLID, BLUE).select(1).rectangle(-1000, -1000, 1000, 1000)
    e.pen(2, PS_DASH, 0, RED).select(2).poly(4, [(-2**31, 5), (2**31 - 1, 7)], small=False)
    e.world(1, 0, 0, 1, 0, 0, mode=1).window_ext(1, 1).viewport_ext(2**31 - 1, 2**31 - 1)
    e.map_mode(MM_ANISOTROPIC).ellipse(-2**31, -2**31, 2**31 - 1, 2**31 - 1)
    files["huge-coordinates.emf"] = e.build()
    e = Emf(32, 32).u32(37, 0x80000004).rectangle(0, 0, 33, 33)
    e.stretch_dibits(0, 0, 32, 32, (struct.pack("<IiiHHI", 40, 30000, 30000, 1, 24, 0) + b"\0" * 20,
                                   b"\0" * 16))
    e.stretch_dibits(0, 0, 32, 32, (b"\x07" * 40, b"\0" * 16))
    files["bitmap-header-nonsense.emf"] = e.build()
    e = Emf(32, 32)
    for i in range(600):
        e.i32(30, 0, 0, 32, 32).i32(29, i % 32, 0, i % 32 + 1, 32)  # every column shut out
    e.u32(37, 0x80000004).rectangle(0, 0, 33, 33)
    files["many-clip-changes.emf"] = e.build()
    # Found by fuzzing: the most negative escapement overflowed when turned round.
    e = Emf(32, 32).font(1, -12, escapement=-2**31).select(1).text(2, 2, "om")
    e.u32(37, 0x80000008).brush(2, BS_SOLID, BLUE).select(2).rectangle(0, 0, 33, 33)
    files["escapement-most-negative.emf"] = e.build()
    return files


# ---------------------------------------------------------------------------------- main


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    wmf = {
        "shapes.wmf": wmf_shapes(),
        "text.wmf": wmf_text(),
        "bitmap.wmf": wmf_bitmap(),
        "plain-window.wmf": wmf_plain_window(),
        "plain-no-extent.wmf": wmf_plain_no_extent(),
        "state.wmf": wmf_state(),
    }
    emf = {
        "shapes.emf": emf_shapes(),
        "path.emf": emf_path(),
        "text.emf": emf_text(),
        "bitmap.emf": emf_bitmap(),
        "world-transform.emf": emf_world_transform(),
        "mapmode.emf": emf_mapmode(),
        "emfplus-comment.emf": emf_plus_comment(),
    }
    wmf.update(wmf_broken())
    wmf.update(wmf_drawable())
    wmf.update(wmf_skipped())
    wmf["placeable-own-viewport.wmf"] = wmf_own_viewport()
    wmf["text-spacing.wmf"] = wmf_text_spacing()
    emf.update(emf_broken())
    emf.update(emf_drawable())
    emf.update(emf_skipped())
    emf.update(emf_description())
    emf.update(emf_records())
    large_wmf, large_emf = large_pictures()
    wmf.update(large_wmf)
    emf.update(large_emf)
    for directory in (CORPUS_WMF, CORPUS_EMF):
        if os.path.isdir(directory):
            for name in os.listdir(directory):
                if name.startswith("seed-"):
                    os.remove(os.path.join(directory, name))
    for name, data in wmf.items():
        write(WMF_DIR, name, data)
        write(CORPUS_WMF, "seed-" + name, data)
    for name, data in emf.items():
        write(EMF_DIR, name, data)
        write(CORPUS_EMF, "seed-" + name, data)
    write(DECK_DIR, "citroen.wmf", wmf_citroen())
    write(DECK_DIR, "citroen.emf", emf_citroen())
    write(CORPUS_WMF, "seed-citroen.wmf", wmf_citroen())
    write(CORPUS_EMF, "seed-citroen.emf", emf_citroen())


if __name__ == "__main__":
    main()
