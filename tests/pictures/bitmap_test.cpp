// The bitmap reader. Test files are made by scripts/make-fixtures-bmp-ico.py.
#include "pictures/bitmap.h"
#include "pictures/errors.h"
#include "tests/support/memory.h"
#include "tests/support/picture_test.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace PictureTest;

const DataFolder Bmp{"bmp"};

// The colours of the hand-made files, by the letters that scripts/make-fixtures-bmp-ico.py uses,
// and the widened values of the bit-field files in lower case.
QRgb Colour(char letter) {
    switch (letter) {
    case 'W':
        return qRgb(255, 255, 255);
    case 'K':
        return qRgb(0, 0, 0);
    case 'R':
        return qRgb(0xC0, 0x10, 0x20);
    case 'G':
        return qRgb(0x30, 0xB0, 0x40);
    case 'B':
        return qRgb(0x20, 0x30, 0xD0);
    case 'Y':
        return qRgb(0xF0, 0xE0, 0x10);
    case 'r':
        return qRgb(255, 0, 0);
    case 'b':
        return qRgb(0, 0, 255);
    case 'h':
        return qRgb(132, 132, 132); // 16 of 31
    case 'e':
        return qRgb(8, 8, 8); // 1 of 31
    case 'f':
        return qRgb(8, 4, 8); // 1 of 31, 1 of 63, 1 of 31
    case 'g':
        return qRgb(0, 130, 0); // 32 of 63
    case 'x':
        return qRgb(255, 128, 0); // 1023, 512 and 1 of 1023
    }
    ADD_FAILURE() << "no colour for " << letter;
    return 0;
}

QImage FromRows(const std::vector<std::string>& rows) {
    return PictureTest::FromRows(rows, Colour, QImage::Format_RGB32);
}

// Files written by ImageMagick, each checked against its source with Pillow when it was made.
struct ToolCase {
    const char* file;
    const char* source;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class BitmapFromConvert : public ::testing::TestWithParam<ToolCase> {};

TEST_P(BitmapFromConvert, ShowsItsSourcePicture) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Bmp.File(GetParam().file));
    EXPECT_TRUE(SamePixels(bitmap.Image(), Bmp.Reference(GetParam().source)));
    EXPECT_EQ(bitmap.Width(), 13);
    EXPECT_EQ(bitmap.Height(), 7);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapFromConvert,
                         ::testing::Values(ToolCase{"pal1.bmp", "picture-2.png"},
                                           ToolCase{"pal4.bmp", "picture-16.png"},
                                           ToolCase{"pal8.bmp", "picture.png"},
                                           ToolCase{"rle8.bmp", "picture.png"},
                                           ToolCase{"rgb24.bmp", "picture.png"},
                                           ToolCase{"core-pal4.bmp", "picture-16.png"},
                                           ToolCase{"core-rgb24.bmp", "picture.png"},
                                           ToolCase{"v5-rgb24.bmp", "picture.png"},
                                           // half transparent, drawn opaque
                                           ToolCase{"v5-bitfields-alpha.bmp", "picture.png"}),
                         [](const auto& info) { return CaseName(info.param.file); });

// Hand-made files for one case each; the rows are listed from the top.
struct PixelCase {
    const char* file;
    std::vector<std::string> rows;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class HandMadeBitmap : public ::testing::TestWithParam<PixelCase> {};

TEST_P(HandMadeBitmap, HasThesePixels) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Bmp.File(GetParam().file));
    EXPECT_TRUE(SamePixels(bitmap.Image(), FromRows(GetParam().rows)));
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, HandMadeBitmap,
    ::testing::Values(
        PixelCase{"top-down.bmp", {"RGB", "BWK"}},
        PixelCase{"rgb555.bmp", {"rh", "be"}}, // the unused top bit is set in the last pixel
        PixelCase{"bitfields-565.bmp", {"Wf", "gr"}}, PixelCase{"bitfields-10bit.bmp", {"x"}},
        PixelCase{"rgb32-fourth-byte-zero.bmp", {"RB"}},
        // Index 0 (white) where the runs do not reach.
        PixelCase{"rle8-delta.bmp", {"BBBBB", "WWWWG", "RRWWW"}},
        PixelCase{"rle8-absolute-odd.bmp", {"RGBY"}}, PixelCase{"rle4.bmp", {"BYRGB", "RGRGR"}},
        PixelCase{"rle8-run-past-end.bmp", {"GGW", "RRR"}},
        PixelCase{"rle8-no-end-marker.bmp", {"GW", "RR"}},
        PixelCase{"rle8-delta-past-top.bmp", {"WW", "RR"}}, PixelCase{"offset-zero.bmp", {"RG"}},
        PixelCase{"offset-after-gap.bmp", {"YB"}}, PixelCase{"core-short-palette.bmp", {"BGRK"}},
        PixelCase{"offset-at-palette.bmp", {"GR"}}, PixelCase{"index-beyond-palette.bmp", {"RGK"}},
        PixelCase{"last-row-unpadded.bmp", {"R", "G"}}),
    [](const auto& info) { return CaseName(info.param.file); });

class BrokenBitmap : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenBitmap, IsRejected) {
    TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(Bmp.File(GetParam()));
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitmap image is not valid"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, BrokenBitmap,
    ::testing::Values("empty.bmp", "not-bm.bmp", "header-cut.bmp", "unknown-header-size.bmp",
                      "zero-width.bmp", "negative-width.bmp", "zero-height.bmp",
                      "height-int-min.bmp",
                      // large sizes with 16 bytes of their pixels
                      "wider-than-32767.bmp", "more-than-64m-pixels.bmp", "depth-2.bmp",
                      "pixels-cut.bmp", "palette-cut.bmp", "rle8-top-down.bmp", "rle4-depth-8.bmp",
                      "bitfields-depth-24.bmp", "bitfields-mask-with-gap.bmp",
                      "bitfields-masks-cut.bmp", "png-inside.bmp", "os2-huffman.bmp"),
    [](const auto& info) { return CaseName(info.param); });

TEST(Bitmap, DrawsOpaqueAtItsOwnSize) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Bmp.File("rgb32-fourth-byte-zero.bmp")); // every fourth byte is 0
    const QRgb beneath = qRgb(1, 2, 3);
    QImage target(4, 3, QImage::Format_ARGB32_Premultiplied);
    target.fill(beneath);
    QPainter painter(&target);
    bitmap.Draw(painter, QPoint(1, 1), QSize(3, 2));
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), Colour('R'));
    EXPECT_EQ(target.pixel(2, 1), Colour('B'));
    EXPECT_EQ(target.pixel(3, 1), beneath);
    EXPECT_EQ(target.pixel(1, 2), beneath);
}

// --- Large pictures, made here ----------------------------------------------------------------

void PutU16(QByteArray& out, int at, quint16 v) {
    out[at] = char(v);
    out[at + 1] = char(v >> 8);
}
void PutU32(QByteArray& out, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i));
}

// A bitmap file with an info header: `rowBytes(y, row)` fills stored row y (from the bottom)
// of `stride` bytes; compressed files give their whole run data as `runs` instead.
QByteArray BitmapFile(int width, int height, int bits, const QList<QRgb>& palette,
                      const std::function<void(int, char*)>& rowBytes, quint32 compression = 0,
                      const QByteArray& runs = {}) {
    const qint64 stride = (qint64(width) * bits + 31) / 32 * 4;
    const int offset = 14 + 40 + 4 * int(palette.size());
    const qint64 pixelBytes = compression ? runs.size() : stride * height;
    QByteArray file(offset, '\0');
    file[0] = 'B';
    file[1] = 'M';
    PutU32(file, 2, quint32(offset + pixelBytes));
    PutU32(file, 10, quint32(offset));
    PutU32(file, 14, 40);
    PutU32(file, 18, quint32(width));
    PutU32(file, 22, quint32(height));
    PutU16(file, 26, 1);
    PutU16(file, 28, quint16(bits));
    PutU32(file, 30, compression);
    PutU32(file, 46, quint32(palette.size()));
    for (int i = 0; i < palette.size(); ++i) {
        file[54 + 4 * i] = char(qBlue(palette[i]));
        file[55 + 4 * i] = char(qGreen(palette[i]));
        file[56 + 4 * i] = char(qRed(palette[i]));
    }
    if (compression)
        return file + runs;
    file.resize(offset + pixelBytes);
    for (int y = 0; y < height; ++y)
        rowBytes(y, file.data() + offset + stride * y);
    return file;
}

QList<QRgb> Greys() {
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(i, 255 - i, i / 2));
    return palette;
}

// 8200 x 8200 at eight bits: more pixels than the old size limit, 67 MB of pixels.
constexpr int Side8 = 8200;
QByteArray EightBit() {
    return BitmapFile(Side8, Side8, 8, Greys(), [](int y, char* row) {
        const int top = Side8 - 1 - y;
        for (int x = 0; x < Side8; ++x)
            row[x] = char((x + 3 * top) & 0xFF);
    });
}
QRgb EightBitPixel(int x, int y) {
    return Greys()[(x + 3 * y) & 0xFF];
}

// 40000 x 100 at 24 bits: wider than the old side limit.
constexpr int Wide = 40000;
QByteArray Panorama() {
    return BitmapFile(Wide, 100, 24, {}, [](int y, char* row) {
        const int top = 99 - y;
        for (int x = 0; x < Wide; ++x) {
            row[3 * x] = char((x + top) & 0xFF); // blue
            row[3 * x + 1] = char(top);
            row[3 * x + 2] = char(x & 0xFF);
        }
    });
}
QRgb PanoramaPixel(int x, int y) {
    return qRgb(x & 0xFF, y, (x + y) & 0xFF);
}

// A few hundred bytes of runs that declare 2554 x 18803 pixels: deltas climb to the top three
// rows, which hold runs of 30, 20 and 10 pixels (from the top).
constexpr int RleWidth = 2554, RleHeight = 18803;
QByteArray RunsToTheTop(int width, int height) {
    QByteArray runs;
    for (int left = height - 3; left > 0; left -= std::min(left, 255))
        runs += QByteArray("\0\2\0", 3) + char(std::min(left, 255));
    for (int length : {10, 20, 30})
        runs += QByteArray(1, char(length)) + char(length / 10) + QByteArray("\0\0", 2);
    return runs + QByteArray("\0\1", 2);
}
QByteArray TallRle() {
    return BitmapFile(RleWidth, RleHeight, 8, Greys(), {}, 1, RunsToTheTop(RleWidth, RleHeight));
}
QRgb TallRlePixel(int x, int y) {
    const int length = y < 3 ? 30 - 10 * y : 0;
    return Greys()[x < length ? 3 - y : 0];
}

struct BigCase {
    const char* name;
    QByteArray (*make)();
    QRgb (*pixel)(int x, int y);
    int width;
    int height;
};

void PrintTo(const BigCase& c, std::ostream* os) {
    *os << c.name;
}

class BigBitmap : public ::testing::TestWithParam<BigCase> {};

// Loading tests the file and keeps its bytes; a cell's first drawing decodes its corner only.
TEST_P(BigBitmap, ACellShowsItsCornerQuicklyAndWithLittleMemory) {
    const BigCase& c = GetParam();
    const QByteArray file = c.make();
    TBitmap bitmap;
    QImage cell(105, 105, QImage::Format_RGB32);
    cell.fill(Qt::black);
    const test_memory::Cost cost = test_memory::Measure([&] {
        bitmap.LoadFromBytes(file);
        QPainter painter(&cell);
        bitmap.Draw(painter, QPoint(0, 0), cell.size());
    });
    std::printf("%s: load and first drawing %.3f s, peak %.1f MiB above the file\n", c.name,
                cost.seconds, cost.peakMiB);
    RecordProperty("peak_MiB", std::to_string(cost.peakMiB));
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    // Beyond the picture the cell keeps what lay beneath.
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const QRgb expected = x < c.width && y < c.height ? c.pixel(x, y) : qRgb(0, 0, 0);
            if (cell.pixel(x, y) != expected) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << cell.pixel(x, y)
                              << ", expected " << expected;
                return;
            }
        }
    EXPECT_LT(cost.peakMiB, 16);
    EXPECT_LT(cost.seconds, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, BigBitmap,
    ::testing::Values(BigCase{"eight_bit_8200x8200", EightBit, EightBitPixel, Side8, Side8},
                      BigCase{"rgb24_40000x100", Panorama, PanoramaPixel, Wide, 100},
                      BigCase{"rle8_2554x18803", TallRle, TallRlePixel, RleWidth, RleHeight}),
    [](const auto& info) { return std::string(info.param.name); });

using test_memory::MemoryCase;

class BitmapMemory : public ::testing::TestWithParam<MemoryCase> {};

// With 16 MiB of address space left, decoding a whole 64 MiB picture runs out of memory: the
// player is told "Out of memory", not that the file is broken.
TEST_P(BitmapMemory, RunningOutIsNoBrokenFile) {
    test_memory::ExpectOutcome(GetParam(), 16, [](const QByteArray& file) {
        TBitmap bitmap;
        bitmap.LoadFromBytes(file);
        (void)bitmap.Image();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, BitmapMemory,
    ::testing::Values(
        MemoryCase{
            "rle8_8192x8192",
            [] { return BitmapFile(8192, 8192, 8, Greys(), {}, 1, RunsToTheTop(8192, 8192)); },
            test_memory::Outcome::OutOfMemory},
        MemoryCase{"one_bit_8192x8192",
                   [] {
                       return BitmapFile(8192, 8192, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                         [](int, char* row) { std::memset(row, 0x55, 1024); });
                   },
                   test_memory::Outcome::OutOfMemory},
        // the same limit leaves room for a picture of a few MiB
        MemoryCase{"one_bit_2048x2048",
                   [] {
                       return BitmapFile(2048, 2048, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                         [](int, char* row) { std::memset(row, 0x55, 256); });
                   },
                   test_memory::Outcome::Done}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
