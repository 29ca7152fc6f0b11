// The bitmap reader. Test files are made by make_bmp_ico_fixtures.py.
#include "pictures/bitmap.h"
#include "pictures/exception.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(TWEELO_TEST_DATA "/bmp/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open test file " << name;
    return file.readAll();
}

QImage Reference(const char* name) {
    QImage image(QStringLiteral(TWEELO_TEST_DATA "/bmp/") + QLatin1String(name));
    EXPECT_FALSE(image.isNull()) << "cannot read reference " << name;
    return image;
}

// The colours of the hand-made files, by the letters that make_bmp_ico_fixtures.py uses, and
// the widened values of the bit-field files in lower case.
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
    QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, Colour(rows[y][x]));
    return image;
}

::testing::AssertionResult SamePixels(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << ", expected "
               << expected.width() << "x" << expected.height();
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << actual.pixel(x, y)
                       << ", expected " << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

std::string TestName(const char* file) {
    std::string name;
    for (const char* c = file; *c && *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Files written by ImageMagick, each checked against its source with Pillow when it was made.
struct ToolCase {
    const char* file;
    const char* source;
};

class BitmapFromConvert : public ::testing::TestWithParam<ToolCase> {};

TEST_P(BitmapFromConvert, ShowsItsSourcePicture) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Fixture(GetParam().file));
    EXPECT_TRUE(SamePixels(bitmap.Image(), Reference(GetParam().source)));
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
                         [](const auto& info) { return TestName(info.param.file); });

// Hand-made files for one case each; the rows are listed from the top.
struct PixelCase {
    const char* file;
    std::vector<std::string> rows;
};

class HandMadeBitmap : public ::testing::TestWithParam<PixelCase> {};

TEST_P(HandMadeBitmap, HasThesePixels) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Fixture(GetParam().file));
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
    [](const auto& info) { return TestName(info.param.file); });

class BrokenBitmap : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenBitmap, IsRejected) {
    TBitmap bitmap;
    try {
        bitmap.LoadFromBytes(Fixture(GetParam()));
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitmap image is not valid"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, BrokenBitmap,
    ::testing::Values("empty.bmp", "not-bm.bmp", "header-cut.bmp", "unknown-header-size.bmp",
                      "zero-width.bmp", "negative-width.bmp", "zero-height.bmp",
                      "height-int-min.bmp", "wider-than-32767.bmp", "more-than-64m-pixels.bmp",
                      "depth-2.bmp", "pixels-cut.bmp", "palette-cut.bmp", "rle8-top-down.bmp",
                      "rle4-depth-8.bmp", "bitfields-depth-24.bmp", "bitfields-mask-with-gap.bmp",
                      "bitfields-masks-cut.bmp", "png-inside.bmp", "os2-huffman.bmp"),
    [](const auto& info) { return TestName(info.param); });

TEST(Bitmap, DrawsOpaqueAtItsOwnSize) {
    TBitmap bitmap;
    bitmap.LoadFromBytes(Fixture("rgb32-fourth-byte-zero.bmp")); // every fourth byte is 0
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

} // namespace
