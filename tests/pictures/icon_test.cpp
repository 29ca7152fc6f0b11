// The icon reader. Test files are made by scripts/make-fixtures-bmp-ico.py.
#include "pictures/errors.h"
#include "pictures/icon.h"
#include "tests/support/memory.h"
#include "tests/support/picture_test.h"

#include <QBuffer>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace PictureTest;

const DataFolder Ico{"ico", QImage::Format_ARGB32};

// The colours of the hand-made files, by the letters that scripts/make-fixtures-bmp-ico.py uses;
// lower case with partial alpha, '.' for transparent.
QRgb Colour(char letter) {
    switch (letter) {
    case '.':
        return qRgba(0, 0, 0, 0);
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
    case 'g':
        return qRgba(0x30, 0xB0, 0x40, 128);
    case 'q':
        return qRgba(0x30, 0xB0, 0x40, 64);
    case 'b':
        return qRgba(0x20, 0x30, 0xD0, 100);
    }
    ADD_FAILURE() << "no colour for " << letter;
    return 0;
}

QImage FromRows(const std::vector<std::string>& rows) {
    return PictureTest::FromRows(rows, Colour, QImage::Format_ARGB32);
}

// Files written by ImageMagick and Pillow, each checked against its sources with Pillow when it
// was made; the sources are listed in file order.
struct ToolCase {
    const char* file;
    std::vector<const char*> sources;
    int chosen;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class IconFromTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(IconFromTool, HoldsEveryImageAndDrawsThe32) {
    TIcon icon;
    icon.LoadFromBytes(Ico.File(GetParam().file));
    ASSERT_EQ(icon.Images().size(), GetParam().sources.size());
    for (size_t i = 0; i < GetParam().sources.size(); ++i)
        EXPECT_TRUE(SamePixels(icon.Images()[i], Ico.Reference(GetParam().sources[i])))
            << "image " << i;
    EXPECT_EQ(icon.Chosen(), GetParam().chosen);
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
}

INSTANTIATE_TEST_SUITE_P(
    Icon, IconFromTool,
    ::testing::Values(
        // 32-bit images with alpha and a mask
        ToolCase{"convert-16-32-48.ico", {"alpha-16.png", "alpha-32.png", "alpha-48.png"}, 1},
        // PNG files inside the icon
        ToolCase{"pillow-png-16-32.ico", {"alpha-16.png", "alpha-32.png"}, 1}),
    [](const auto& info) { return CaseName(info.param.file); });

// Hand-made files of one image each; the rows are listed from the top.
struct PixelCase {
    const char* file;
    std::vector<std::string> rows;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class HandMadeIcon : public ::testing::TestWithParam<PixelCase> {};

TEST_P(HandMadeIcon, HasThesePixels) {
    TIcon icon;
    icon.LoadFromBytes(Ico.File(GetParam().file));
    ASSERT_EQ(icon.Images().size(), 1);
    EXPECT_TRUE(SamePixels(icon.Images()[0], FromRows(GetParam().rows)));
}

INSTANTIATE_TEST_SUITE_P(Icon, HandMadeIcon,
                         ::testing::Values(PixelCase{"mask-4bit.ico", {".GB", "Y.."}},
                                           // Alpha wins over a mask that clears everything.
                                           PixelCase{"alpha-before-mask.ico", {"Rg"}},
                                           PixelCase{"alpha-all-zero-uses-mask.ico", {"R."}},
                                           PixelCase{"alpha-without-mask.ico", {"Rq"}},
                                           PixelCase{"png-image.ico", {"bb"}}),
                         [](const auto& info) { return CaseName(info.param.file); });

// Which images an icon keeps and which of them it draws.
struct ChoiceCase {
    const char* file;
    int images;
    int chosen;
    int size;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class IconChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(IconChoice, DrawsTheImageNearest32) {
    TIcon icon;
    icon.LoadFromBytes(Ico.File(GetParam().file));
    EXPECT_EQ(icon.Images().size(), GetParam().images);
    EXPECT_EQ(icon.Chosen(), GetParam().chosen);
    EXPECT_EQ(icon.Width(), GetParam().size);
    EXPECT_EQ(icon.Height(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Icon, IconChoice,
                         ::testing::Values(ChoiceCase{"sizes-16-48-32.ico", 3, 2, 32},
                                           // as near as 48, and not clipped by a card cell
                                           ChoiceCase{"sizes-48-16.ico", 2, 1, 16},
                                           ChoiceCase{"depths-4-32-8-at-32.ico", 3, 1, 32},
                                           ChoiceCase{"second-image-past-end.ico", 1, 0, 16},
                                           ChoiceCase{"second-image-broken.ico", 1, 0, 16}),
                         [](const auto& info) { return CaseName(info.param.file); });

class BrokenIcon : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenIcon, IsRejected) {
    TIcon icon;
    try {
        icon.LoadFromBytes(Ico.File(GetParam()));
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Icon image is not valid"));
    }
}

INSTANTIATE_TEST_SUITE_P(Icon, BrokenIcon,
                         ::testing::Values("empty.ico", "cursor.ico", "no-images.ico",
                                           "reserved-not-zero.ico", "directory-cut.ico",
                                           "image-past-end.ico", "rle-image.ico",
                                           "mask-missing.ico", "height-one.ico",
                                           "png-too-large.ico", "png-corrupt.ico"),
                         [](const auto& info) { return CaseName(info.param); });

TEST(Icon, DrawsOverWhatIsBeneath) {
    TIcon icon;
    icon.LoadFromBytes(Ico.File("mask-4bit.ico")); // rows ".GB" and "Y.."
    const QRgb beneath = qRgb(1, 2, 3);
    QImage target(5, 4, QImage::Format_ARGB32_Premultiplied);
    target.fill(beneath);
    QPainter painter(&target);
    icon.Draw(painter, QPoint(1, 1), QSize(4, 3));
    painter.end();
    EXPECT_EQ(target.pixel(1, 1), beneath);
    EXPECT_EQ(target.pixel(2, 1), Colour('G'));
    EXPECT_EQ(target.pixel(1, 2), Colour('Y'));
    EXPECT_EQ(target.pixel(2, 2), beneath);
    EXPECT_EQ(target.pixel(4, 1), beneath);
}

TEST(Icon, BlendsPartialAlphaWithWhatIsBeneath) {
    TIcon icon;
    icon.LoadFromBytes(Ico.File("alpha-before-mask.ico")); // green at alpha 128
    QImage target(2, 1, QImage::Format_ARGB32_Premultiplied);
    target.fill(qRgb(0, 0, 0));
    QPainter painter(&target);
    icon.Draw(painter, QPoint(0, 0), QSize(2, 1));
    painter.end();
    const QRgb half = target.pixel(1, 0);
    // Slack of 1 for rounding in the premultiplied blend.
    EXPECT_LE(std::abs(qGreen(half) - 0xB0 * 128 / 255), 1) << std::hex << half;
    EXPECT_LE(std::abs(qRed(half) - 0x30 * 128 / 255), 1) << std::hex << half;
}

// An icon file holding one image (a DIB or a PNG file).
QByteArray IconFile(const QByteArray& image) {
    QByteArray file(6 + 16, '\0');
    const auto put = [&file](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char(v >> (8 * i));
    };
    put(2, 1, 2); // an icon
    put(4, 1, 2); // one image
    put(6 + 4, 1, 2);
    put(6 + 6, 32, 2);
    put(6 + 8, quint32(image.size()), 4);
    put(6 + 12, 6 + 16, 4);
    return file + image;
}

// A 1-bit image of `side` pixels square with its mask: 2 x side² / 8 bytes.
QByteArray OneBitDib(int side) {
    QByteArray dib(40 + 8, '\0');
    const auto put = [&dib](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib[at + i] = char(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, quint32(side), 4);
    put(8, quint32(2 * side), 4);
    put(12, 1, 2);
    put(14, 1, 2);
    put(40 + 4, 0xFFFFFF, 4); // white; entry 0 is black
    QByteArray rows(2 * (side / 8) * side, '\0');
    std::memset(rows.data(), 0x55, rows.size() / 2);
    return dib + rows;
}

QByteArray GreyPng(int side) {
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

using test_memory::MemoryCase;

class IconMemory : public ::testing::TestWithParam<MemoryCase> {};

// With 8 MiB of address space left, loading and drawing a 4096-pixel image runs out of memory
// (a PNG at load, a bitmap image at its drawing): the player is told "Out of memory", not that
// the icon is broken, and nothing is drawn silently in its place.
TEST_P(IconMemory, RunningOutIsNoBrokenFile) {
    test_memory::ExpectOutcome(GetParam(), 8, [](const QByteArray& file) {
        TIcon icon;
        icon.LoadFromBytes(file);
        QImage cell(105, 105, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&cell);
        icon.Draw(painter, QPoint(0, 0), cell.size());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Icon, IconMemory,
    ::testing::Values(MemoryCase{"bitmap_4096", [] { return IconFile(OneBitDib(4096)); },
                                 test_memory::Outcome::OutOfMemory},
                      MemoryCase{"png_4096", [] { return IconFile(GreyPng(4096)); },
                                 test_memory::Outcome::OutOfMemory},
                      // the same limit leaves room for images of 256 pixels
                      MemoryCase{"bitmap_256", [] { return IconFile(OneBitDib(256)); },
                                 test_memory::Outcome::Done},
                      MemoryCase{"png_256", [] { return IconFile(GreyPng(256)); },
                                 test_memory::Outcome::Done}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
