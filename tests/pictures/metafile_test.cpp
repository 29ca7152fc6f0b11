// The metafile reader, Windows metafiles and enhanced metafiles: what loading accepts and
// rejects, the picture's size, and what the player draws. Fixtures come from
// scripts/make-fixtures-metafile.py.
#include "base/windows1252.h"
#include "picture_test.h"
#include "pictures/errors.h"
#include "pictures/metafile/metafile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using namespace PictureTest;

// Parses a fixture that should load. An exception from LoadFromBytes is not caught here, so a
// fixture that stops loading fails the calling test instead of handing it a half-read picture.
std::unique_ptr<TMetafile> Load(const char* name) {
    auto picture = std::make_unique<TMetafile>();
    picture->LoadFromBytes(Fixture(name));
    return picture;
}

// Turns the outcome of a load into a string: the message of EInvalidGraphic when the data is
// rejected, an empty string when it loads. Other exception types pass through, so a rejection with
// the wrong type also fails the test.
QString LoadError(const QByteArray& data) {
    try {
        TMetafile picture;
        picture.LoadFromBytes(data);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return {};
}

// ---- Reference renderings ----

struct ReferenceCase {
    // Path as Fixture takes it; the deck rows climb out of the fixtures folder with "..".
    const char* file;
    const char* reference; // in metafile-ref/
    // Share of pixels that may differ. Shapes are drawn without anti-aliasing and must match
    // exactly; glyphs differ a little with the FreeType and font versions of a system.
    double allowedShare;
    // Per channel, for pictures with text: another FreeType draws a glyph's anti-aliased edge a
    // little lighter or darker, and up to 24 (under a tenth of the range) is such an edge, not
    // a glyph moved or missing. Shapes get none.
    int Slack() const { return allowedShare > 0 ? 24 : 0; }
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

// Compares a whole drawing with a stored PNG, where the probes further down look at one pixel
// each.
class ReferenceRendering : public ::testing::TestWithParam<ReferenceCase> {};

// Draws the picture first, then either stores the drawing as the new reference or compares it with
// the stored one, depending on the environment.
TEST_P(ReferenceRendering, MatchesReference) {
    const ReferenceCase& c = GetParam();
    const auto picture = Load(c.file);
    const QImage drawn = Render(*picture);
    const QString path = DataPath("metafile-ref/") + QLatin1String(c.reference);
    // With this variable set the references are overwritten and each case ends as skipped, not
    // passed: such a run checks nothing. Look at the new images, then run again without it.
    if (qEnvironmentVariableIsSet("TWEELO_UPDATE_METAFILE_REFS")) {
        ASSERT_TRUE(drawn.save(path));
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    // Brought to RGB32 because a PNG may load in another pixel format. Converting a null image
    // gives a null image, so the check on the next line still catches a missing file.
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << "missing reference " << c.reference;
    // The share becomes a number of pixels, rounded down: 0.04 of a 160 by 80 picture is 512. A
    // share of 0 gives 0, and then a single differing pixel fails the case.
    const qint64 allowed = qint64(c.allowedShare * drawn.width() * drawn.height());
    EXPECT_LE(DifferentPixels(drawn, reference, c.Slack()), allowed) << c.file;
}

// The case name comes from the file, and GoogleTest wants names unique within a suite, so a file
// can have one row here. The two text rows are the ones with a share above 0, which also gives
// them the slack of 24 per channel.
INSTANTIATE_TEST_SUITE_P(
    Metafile, ReferenceRendering,
    ::testing::Values(
        ReferenceCase{"wmf/shapes.wmf", "wmf-shapes.png", 0},
        ReferenceCase{"wmf/text.wmf", "wmf-text.png", 0.04},
        ReferenceCase{"wmf/bitmap.wmf", "wmf-bitmap.png", 0},
        ReferenceCase{"wmf/plain-window.wmf", "wmf-plain-window.png", 0},
        ReferenceCase{"wmf/state.wmf", "wmf-state.png", 0},
        ReferenceCase{"emf/shapes.emf", "emf-shapes.png", 0},
        ReferenceCase{"emf/path.emf", "emf-path.png", 0},
        ReferenceCase{"emf/text.emf", "emf-text.png", 0.04},
        ReferenceCase{"emf/bitmap.emf", "emf-bitmap.png", 0},
        ReferenceCase{"emf/world-transform.emf", "emf-world-transform.png", 0},
        ReferenceCase{"emf/mapmode.emf", "emf-mapmode.png", 0},
        ReferenceCase{"../../decks/fruit/plaatjes/citroen.wmf", "deck-citroen-wmf.png", 0},
        ReferenceCase{"../../decks/fruit/plaatjes/citroen.emf", "deck-citroen-emf.png", 0}),
    [](const auto& info) { return CaseName(info.param.file); });

// ---- Size ----

struct SizeCase {
    // The sizes below are in pixels at 96 to the inch.
    const char* file;
    int width;
    int height;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the struct it prints.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class PictureSize : public ::testing::TestWithParam<SizeCase> {};

// Only loads, never draws: the size has to be known once LoadFromBytes returns.
TEST_P(PictureSize, FollowsTheHeader) {
    const auto picture = Load(GetParam().file);
    EXPECT_EQ(picture->Width(), GetParam().width);
    EXPECT_EQ(picture->Height(), GetParam().height);
}

// Worked through: 1800 units at 1440 an inch are 1.25 inch, times 96 is 120 pixels. With 96 units
// an inch a unit is a pixel, so 160 by 80 stays as it is. For an enhanced metafile 120 pixels are
// 31.75 mm, or 3175 units of 0.01 mm.
INSTANTIATE_TEST_SUITE_P(
    Metafile, PictureSize,
    ::testing::Values(
        SizeCase{"wmf/shapes.wmf", 120, 120},        // placeable: 1800 units at 1440 an inch
        SizeCase{"wmf/text.wmf", 160, 80},           // placeable: 96 units an inch
        SizeCase{"wmf/plain-window.wmf", 100, 100},  // plain: the window extent, flipped or not
        SizeCase{"wmf/plain-no-extent.wmf", 80, 40}, // plain without one: what it draws
        SizeCase{"emf/shapes.emf", 120, 120},        // the frame in 0.01 mm at 96 dpi
        SizeCase{"emf/path.emf", 120, 80},
        SizeCase{"../../decks/fruit/plaatjes/citroen.wmf", 105, 105},
        SizeCase{"../../decks/fruit/plaatjes/citroen.emf", 105, 105}),
    [](const auto& info) { return CaseName(info.param.file); });

// ---- What the records mean ----

struct ProbeCase {
    const char* file;
    // Pixel in the drawn image, counted from its top-left corner with y down, whatever direction
    // the file's own mapping has.
    int x, y;
    QRgb expected;
    const char* shows;
    int slack = 0; // per channel, for colours that are computed, not given
};

// Prints the description along with the file, since many rows share one file.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.file << ": " << c.shows;
}

// One pixel for one effect of a record. Where a probe says something is drawn, a second one often
// checks a spot that would be wrong if the record were ignored or misread.
class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, PixelShowsTheRecord) {
    const ProbeCase& c = GetParam();
    const auto picture = Load(c.file);
    const QImage drawn = Render(*picture);
    // The point has to lie inside the drawing: QImage gives no meaningful colour for a pixel
    // outside it.
    const QRgb seen = drawn.pixel(c.x, c.y);
    // With the default slack of 0 the colour must match exactly.
    EXPECT_TRUE(Near(seen, c.expected, c.slack))
        << c.shows << ": " << Name(seen) << " for " << Name(c.expected);
}

// QRgb is 0xAARRGGBB. The alpha of FF matters, because pixels read from an opaque image carry it
// too.
constexpr QRgb White = 0xFFFFFFFF, Black = 0xFF000000;
// These are not the pure colours: Red is 220, 30, 30 and Blue is 40, 70, 200. Rows that expect a
// pure or a computed colour therefore write it out in hex.
constexpr QRgb Red = 0xFFDC1E1E, Green = 0xFF1EA03C, Blue = 0xFF2846C8, Yellow = 0xFFFADC28;

// No name generator here: files repeat, so names made from them would clash, and GoogleTest
// numbers the cases instead. The computed colours are weighted corners: 0x555555 is 85 per
// channel, a third of 255 from each corner, and slack 8 accepts 77 to 93. In 0xFF3F3F81 the
// channels 63, 63 and 129 again add up to 255. PlgBlt needs several probes, as the top-left
// landing at the top-right would fit a mirror image as well as a quarter turn.
INSTANTIATE_TEST_SUITE_P(
    Metafile, Probe,
    ::testing::Values(
        ProbeCase{"wmf/state.wmf", 12, 12, Blue, "a new object takes the lowest free slot"},
        ProbeCase{"wmf/state.wmf", 75, 12, Green, "the slot above the freed one keeps its object"},
        ProbeCase{"wmf/state.wmf", 25, 37, Green, "RestoreDC takes back the brush of SaveDC"},
        ProbeCase{"wmf/state.wmf", 65, 37, Blue, "inside the clip rectangle"},
        ProbeCase{"wmf/state.wmf", 55, 37, White, "outside the clip rectangle"},
        ProbeCase{"wmf/state.wmf", 75, 37, White, "the excluded strip"},
        ProbeCase{"wmf/state.wmf", 25, 55, White, "R2_NOP draws nothing"},
        ProbeCase{"wmf/state.wmf", 25, 65, Black, "R2_NOT inverts white"},
        ProbeCase{"wmf/state.wmf", 20, 85, Green, "a region filled with a table brush"},
        ProbeCase{"wmf/plain-window.wmf", 50, 20, Green, "a window with y up: apex at the top"},
        ProbeCase{"wmf/plain-window.wmf", 50, 85, White, "a window with y up: nothing below"},
        ProbeCase{"wmf/bitmap.wmf", 7, 4, White, "a stretched bitmap keeps hard edges"},
        ProbeCase{"wmf/bitmap.wmf", 8, 4, 0xFFC81414, "the next bitmap pixel"},
        ProbeCase{"wmf/bitmap.wmf", 40, 24, 0xFFFFC800, "bitmap rows are stored bottom-up"},
        ProbeCase{"emf/bitmap.emf", 8, 4, 0xFFC81414, "StretchDIBits"},
        ProbeCase{"emf/bitmap.emf", 40, 8, 0xFF0000FF, "StretchDIBits, 24 bits"},
        ProbeCase{"emf/shapes.emf", 85, 66, 0xFFF08C14, "the winding fill fills a star's middle"},
        ProbeCase{"emf/path.emf", 80, 30, Red, "a filled path"},
        ProbeCase{"emf/path.emf", 95, 30, White, "alternate fill leaves a hole in a path"},
        ProbeCase{"emf/path.emf", 35, 50, Yellow, "a path with a bezier, stroked and filled"},
        ProbeCase{"emf/mapmode.emf", 26, 63, Green, "MM_LOMETRIC: 0.1 mm, y up"},
        ProbeCase{"emf/mapmode.emf", 26, 30, White, "MM_LOMETRIC: nothing above"},
        ProbeCase{"emf/mapmode.emf", 115, 10, Red, "MM_ANISOTROPIC stretches"},
        ProbeCase{"emf/mapmode.emf", 70, 50, Blue, "MM_ISOTROPIC"},
        ProbeCase{"emf/mapmode.emf", 100, 50, White, "MM_ISOTROPIC keeps a circle round"},
        ProbeCase{"emf/world-transform.emf", 89, 60, Green, "SetWorldTransform turns"},
        ProbeCase{"emf/world-transform.emf", 88, 88, White, "a turned square misses its corner"},
        ProbeCase{"emf/world-transform.emf", 82, 21, Red, "ModifyWorldTransform, left"},
        ProbeCase{"emf/world-transform.emf", 30, 107, Blue, "a stretching world transform"},
        ProbeCase{"emf/world-transform.emf", 30, 95, White, "a stretched circle is flat"},
        ProbeCase{"emf/emfplus-comment.emf", 20, 20, Blue, "EMF+ comments are passed over"},
        ProbeCase{"wmf/text.wmf", 101, 61, Yellow, "ETO_OPAQUE fills its rectangle"},
        ProbeCase{"emf/text.emf", 101, 61, 0xFFC8E6FF, "ETO_OPAQUE in the background colour"},
        ProbeCase{"emf/header-with-description.emf", 8, 8, Blue, "a description in the header"},
        ProbeCase{"emf/header-with-description.emf", 24, 24, White,
                  "a description is not a size in micrometres"},
        ProbeCase{"emf/header-micrometres-nonsense.emf", 8, 8, Blue,
                  "micrometres far from the millimetres are not taken"},
        ProbeCase{"emf/header-micrometres-nonsense.emf", 24, 24, White,
                  "micrometres far from the millimetres: the square stays a quarter"},
        ProbeCase{"wmf/placeable-own-viewport.wmf", 70, 70, Blue,
                  "a placeable file's viewport lies in its bounding box"},
        ProbeCase{"wmf/placeable-own-viewport.wmf", 30, 30, White,
                  "a placeable file's viewport is not in pixels"},
        ProbeCase{"emf/mask-blit.emf", 2, 8, Red, "MaskBlt: the mask's ones copy the source"},
        ProbeCase{"emf/mask-blit.emf", 12, 8, White, "MaskBlt: the destination where it is 0"},
        ProbeCase{"emf/mask-blit.emf", 32, 8, Black, "MaskBlt: BLACKNESS where the mask is 0"},
        ProbeCase{"emf/plg-blit.emf", 30, 10, Red, "PlgBlt: the top-left goes to the top-right"},
        ProbeCase{"emf/plg-blit.emf", 30, 30, Green, "PlgBlt: the top-right goes down"},
        ProbeCase{"emf/plg-blit.emf", 10, 10, Blue, "PlgBlt: the bottom-left goes up left"},
        ProbeCase{"emf/plg-blit.emf", 10, 30, Yellow, "PlgBlt: the bottom-right"},
        ProbeCase{"emf/gradient-triangle.emf", 1, 1, 0xFFFF0000, "a shaded triangle's red corner",
                  16},
        ProbeCase{"emf/gradient-triangle.emf", 60, 1, 0xFF00FF00,
                  "a shaded triangle's green corner", 24},
        ProbeCase{"emf/gradient-triangle.emf", 1, 60, 0xFF0000FF, "a shaded triangle's blue corner",
                  24},
        ProbeCase{"emf/gradient-triangle.emf", 21, 21, 0xFF555555,
                  "a shaded triangle mixes its corners inside", 8},
        ProbeCase{"emf/gradient-triangle.emf", 50, 50, White, "nothing beyond the triangle"},
        ProbeCase{"emf/gradient-triangle-far-corners.emf", 50, 50, 0xFF3F3F81,
                  "corners far off: the visible middle shaded", 3},
        ProbeCase{"emf/clip-moved-far-away.emf", 10, 10, White,
                  "a clip moved out of range stays away"}));

// ---- Broken and extreme files ----

struct BrokenCase {
    const char* file;
    std::optional<QRgb> middle; // none: rejected at load; else drawn, with this in the middle
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

// Damaged input has two good outcomes, chosen by the row: the load refuses the file, or the file
// loads and what can be drawn still is.
class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, IsRejectedOrDrawnAsFarAsItGoes) {
    const BrokenCase& c = GetParam();
    const QByteArray data = Fixture(c.file);
    // An empty optional means the load has to fail with exactly this text. If the file loads after
    // all, LoadError returns an empty string and the comparison fails.
    if (!c.middle) {
        EXPECT_EQ(LoadError(data), QStringLiteral("Metafile is not valid"));
        return;
    }
    TMetafile picture;
    // An ASSERT, because drawing a picture that failed to load would say nothing.
    ASSERT_NO_THROW(picture.LoadFromBytes(data));
    // Drawing is part of the test: a file that loads can still have records that are hard on the
    // player or on Qt.
    const QImage drawn = Render(picture);
    // Compared by name so that a failure prints readable colours. There is no slack: the middle
    // must have exactly this colour.
    EXPECT_EQ(Name(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), Name(*c.middle));
}

// The same kind of damage can end differently in the two formats: a huge point count makes an
// enhanced metafile invalid, while in a Windows metafile the record is passed over and the middle
// is still Blue. Moving a row from one group to the other changes what the reader promises.
INSTANTIATE_TEST_SUITE_P(
    Metafile, BrokenFile,
    ::testing::Values(
        BrokenCase{"wmf/empty.wmf", {}}, BrokenCase{"wmf/header-cut.wmf", {}},
        BrokenCase{"wmf/bad-checksum.wmf", {}}, BrokenCase{"wmf/record-past-end.wmf", {}},
        BrokenCase{"wmf/record-size-zero.wmf", {}},
        BrokenCase{"wmf/poly-polygon-past-the-cap.wmf", {}}, BrokenCase{"emf/empty.emf", {}},
        BrokenCase{"emf/header-cut.emf", {}}, BrokenCase{"emf/bad-signature.emf", {}},
        BrokenCase{"emf/record-past-end.emf", {}}, BrokenCase{"emf/record-size-zero.emf", {}},
        BrokenCase{"emf/file-size-past-end.emf", {}}, BrokenCase{"emf/huge-point-count.emf", {}},
        // Records with bad parameters are passed over, as the system's player does.
        BrokenCase{"wmf/object-index-out-of-range.wmf", Blue},
        BrokenCase{"wmf/delete-one-past-the-table.wmf", Blue},
        BrokenCase{"wmf/huge-point-count.wmf", Blue},
        BrokenCase{"wmf/string-past-record.wmf", Blue},
        BrokenCase{"wmf/region-cut-short.wmf", Blue},
        BrokenCase{"emf/object-index-out-of-range.emf", Blue},
        BrokenCase{"emf/polygon-counts-disagree.emf", Blue},
        BrokenCase{"emf/bitmap-outside-record.emf", Blue},
        BrokenCase{"wmf/unknown-records.wmf", Blue}, BrokenCase{"wmf/missing-eof.wmf", Blue},
        BrokenCase{"wmf/deep-savedc.wmf", Blue}, BrokenCase{"wmf/huge-coordinates.wmf", Blue},
        BrokenCase{"wmf/object-table-full.wmf", 0xFF010000},
        BrokenCase{"wmf/pen-wider-than-qt.wmf", Red},
        BrokenCase{"emf/escapement-most-negative.emf", Blue},
        // a fuzz finding: a narrow font stretched 23 times crashed Qt's glyph cache
        BrokenCase{"emf/text-stretched-past-the-glyph-cache.emf", 0xff2846c8},
        BrokenCase{"emf/text-huge-font-height-extreme-transforms.emf", 0xffffffff},
        BrokenCase{"emf/text-skewed-past-the-glyph-cache.emf", 0xff2846c8},
        BrokenCase{"emf/degenerate-text-transform.emf", Blue},
        BrokenCase{"emf/huge-coordinates.emf", Blue},
        BrokenCase{"emf/bitmap-header-nonsense.emf", Black},
        BrokenCase{"emf/many-clip-changes.emf", White}),
    [](const auto& info) { return CaseName(info.param.file); });

// ---- Pictures larger than a bitmap may be ----

struct LargeCase {
    const char* file;
    int width, height; // past the side limit: cut to it
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

// Pictures of 12000 by 12000 are 144 megapixels, and at the 32767 limit a 32-bit bitmap would take
// about 4 GB. They must load all the same, with the size reported and not refused.
class LargePicture : public ::testing::TestWithParam<LargeCase> {};

// Nothing is allocated by a metafile's size: a card shows its top-left corner at full scale.
TEST_P(LargePicture, LoadsAndShowsItsCorner) {
    const LargeCase& c = GetParam();
    const auto picture = Load(c.file);
    EXPECT_EQ(picture->Width(), c.width);
    EXPECT_EQ(picture->Height(), c.height);
    // The image is 105 by 105 whatever the picture's size, so the test itself allocates little.
    const QImage cell = Render(*picture, QSize(105, 105), QPoint(), 1, QSize(105, 105));
    EXPECT_EQ(Name(cell.pixel(25, 25)), Name(Blue));
}

INSTANTIATE_TEST_SUITE_P(
    Metafile, LargePicture,
    ::testing::Values(LargeCase{"emf/frame-beyond-64-megapixels.emf", 12000, 12000},
                      LargeCase{"wmf/placeable-beyond-64-megapixels.wmf", 12000, 12000},
                      LargeCase{"emf/frame-too-large.emf", 32767, 32767},
                      LargeCase{"wmf/size-too-large.wmf", 32767, 32767}),
    [](const auto& info) { return CaseName(info.param.file); });

// A plain TEST that does not use the LargePicture class above. The parameterized cases register
// under Metafile/LargePicture, so the two suites do not collide.
TEST(LargePicture, KeepsItsScale) {
    const auto picture = Load("emf/frame-beyond-64-megapixels.emf");
    const QImage cell = Render(*picture, QSize(105, 105), QPoint(), 1, QSize(105, 105));
    // Together with Blue at 25, 25 in the test above, White here and Red at 90, 90 fix the scale.
    // Were the 12000 pixels squeezed into 105, the point 90, 90 would show what lies near 10286,
    // 10286.
    EXPECT_EQ(Name(cell.pixel(55, 55)), Name(White));
    EXPECT_EQ(Name(cell.pixel(90, 90)), Name(Red));
}

// ---- Text records ----

struct InkCase {
    const char* file;
    // Left, top, width and height in pixels of the drawing. It must lie within the drawing, as
    // each of its pixels is read.
    QRect where;
    QRgb colour;
    const char* shows;
};

void PrintTo(const InkCase& c, std::ostream* os) {
    *os << c.file << ": " << c.shows;
}

// Looks for text by counting coloured pixels in a rectangle, in place of comparing with an image.
class TextInk : public ::testing::TestWithParam<InkCase> {};

// Glyphs differ with the font version, so the test asks only whether text of that colour
// lies where the record puts it: a few pixels close to the colour.
TEST_P(TextInk, LiesWhereTheRecordPutsIt) {
    const InkCase& c = GetParam();
    const auto picture = Load(c.file);
    const QImage drawn = Render(*picture);
    int ink = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=: a rectangle at
    // y 30 with height 30 covers rows 30 to 59.
    for (int y = c.where.top(); y <= c.where.bottom(); ++y)
        for (int x = c.where.left(); x <= c.where.right(); ++x) {
            // The slack leaves out thin edges. For Red on white the green channel goes from 255
            // down to 30, and within 59 means 89 or less, so about three quarters of the pixel
            // must be covered. White itself is 225 away and never counts.
            if (Near(drawn.pixel(x, y), c.colour, 59))
                ++ink;
        }
    EXPECT_GE(ink, 5) << c.shows;
}

// A row proves its record only if the rectangle stays empty without it. For the spacing rows that
// means a place the unspread text does not reach, so keep this in mind when a fixture or a
// rectangle changes.
INSTANTIATE_TEST_SUITE_P(
    Metafile, TextInk,
    ::testing::Values(
        InkCase{"emf/small-text-out.emf", QRect(0, 0, 160, 30), Red, "SmallTextOut, 8 bits"},
        InkCase{"emf/small-text-out.emf", QRect(0, 30, 160, 30), Blue, "SmallTextOut, 16 bits"},
        InkCase{"emf/poly-text-out.emf", QRect(0, 0, 80, 30), Green,
                "PolyTextOut: a string without a rectangle"},
        InkCase{"emf/poly-text-out.emf", QRect(84, 30, 76, 30), Green,
                "PolyTextOut: the string after it"},
        InkCase{"wmf/text-spacing.wmf", QRect(40, 0, 40, 30), Red,
                "SetTextCharacterExtra spreads the letters"},
        InkCase{"wmf/text-spacing.wmf", QRect(70, 30, 40, 30), Red,
                "SetTextJustification widens the space"}));

// ---- Windows-1252 ----

struct CodePageCase {
    // Unsigned, so that values from 0x80 up keep their number when printed; a plain char may be
    // signed.
    unsigned char byte;
    char16_t expected;
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
    *os << "byte " << int(c.byte);
}

class Windows1252 : public ::testing::TestWithParam<CodePageCase> {};

// The 8-bit text of metafiles; the five bytes the code page leaves out become the control
// characters of the same number, as Windows converts them.
TEST_P(Windows1252, DecodesTheByte) {
    // A named variable because the view below only points at it. The length of 1 is given, since
    // no terminating zero follows.
    const char byte = static_cast<char>(GetParam().byte);
    // Comparing whole strings also catches a decoder that returns no character or more than one.
    EXPECT_EQ(DecodeWindows1252(QByteArrayView(&byte, 1)), QString(QChar(GetParam().expected)));
}

// 0x80, 0x8A and 0x9F tell this code page from Latin-1, which would pass the other rows: there
// each byte becomes the character of the same number. 0x81 and 0x9D are two of the five bytes left
// out.
INSTANTIATE_TEST_SUITE_P(Metafile, Windows1252,
                         ::testing::Values(CodePageCase{0x41, u'A'}, CodePageCase{0x80, 0x20AC},
                                           CodePageCase{0x81, 0x0081}, CodePageCase{0x8A, 0x0160},
                                           CodePageCase{0x9D, 0x009D}, CodePageCase{0x9F, 0x0178},
                                           CodePageCase{0xA0, 0x00A0}, CodePageCase{0xE9, 0x00E9}));

// ---- Drawing ----

TEST(MetafileDrawing, OccupiesItsSizeInDevicePixelsOnDenseScreens) {
    const auto picture = Load("emf/shapes.emf");
    const QImage plain = Render(*picture);
    const QImage dense = Render(*picture, QSize(240, 240), QPoint(0, 0), 2);
    // Slack 0: the dense drawing must be the same pixels, not a rescaled version of them.
    EXPECT_EQ(DifferentPixels(dense.copy(0, 0, 120, 120), plain, 0), 0);
    // The right half of the canvas, columns 120 to 239 over the full height. A picture drawn at
    // double size would reach into it.
    const QImage beyond = dense.copy(120, 0, 120, 240);
    QImage white(beyond.size(), beyond.format());
    white.fill(Qt::white);
    EXPECT_EQ(DifferentPixels(beyond, white, 0), 0);
}

TEST(MetafileDrawing, StaysInsideItsOwnRectangle) {
    // Its ellipse is far larger than the picture.
    const auto picture = Load("wmf/huge-coordinates.wmf");
    // Drawn at 10, 10 the picture covers pixels 10 to 41, so it is 32 a side. The checks sit on
    // both sides of that edge: 9 and 42 stay White, 10 and 41 are Blue.
    const QImage drawn = Render(*picture, QSize(60, 60), QPoint(10, 10));
    EXPECT_EQ(Name(drawn.pixel(9, 20)), Name(White));
    EXPECT_EQ(Name(drawn.pixel(42, 20)), Name(White));
    EXPECT_EQ(Name(drawn.pixel(20, 42)), Name(White));
    EXPECT_EQ(Name(drawn.pixel(10, 10)), Name(Blue));
    EXPECT_EQ(Name(drawn.pixel(41, 41)), Name(Blue));
}

TEST(MetafileDrawing, DrawsNoMoreThanIsVisible) {
    const auto picture = Load("emf/emfplus-comment.emf");
    // The visible part is 10 by 20, so columns 0 to 9 and rows 0 to 19 may be drawn. The probe of
    // this same file finds Blue at 20, 20 when nothing is cut off, so the picture does go on past
    // this part.
    const QImage drawn = Render(*picture, QSize(40, 40), QPoint(), 1, QSize(10, 20));
    EXPECT_EQ(Name(drawn.pixel(9, 19)), Name(Blue));
    EXPECT_EQ(Name(drawn.pixel(10, 5)), Name(White));
    EXPECT_EQ(Name(drawn.pixel(5, 20)), Name(White));
}

TEST(MetafileDrawing, CloneDrawsTheSamePicture) {
    auto picture = Load("wmf/bitmap.wmf");
    // Held as the base class TGraphic, so size and drawing have to come from what the clone really
    // is.
    const std::unique_ptr<TGraphic> copy = picture->Clone();
    EXPECT_EQ(copy->Width(), picture->Width());
    EXPECT_EQ(copy->Height(), picture->Height());
    EXPECT_EQ(DifferentPixels(Render(*copy), Render(*picture), 0), 0);
}

// A plain metafile of a million rectangles, each over the whole picture.
QByteArray ManyRectangles(int count) {
    QByteArray data;
    // Metafile numbers are little-endian: the low byte goes first, and u32 likewise writes its low
    // word first.
    auto u16 = [&](int v) { data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](quint32 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    // Sizes count 16-bit words: 9 for the header, 7 for each rectangle, 5 for SetWindowExt and 3
    // for the end record. A million rectangles make 7,000,017 words. Adding a record means adding
    // its words here, or the header no longer agrees with the data.
    const quint32 words = 9 + quint32(count) * 7 + 5 + 3;
    // The header's nine words: type, header size, version, file size in two words, number of
    // objects, largest record in two words, and an unused word. The largest record is the
    // rectangle with 7.
    u16(1), u16(9), u16(0x0300), u32(words), u16(0), u32(7), u16(0);
    u32(5), u16(0x020C), u16(1000), u16(1000); // SetWindowExt 1000 by 1000
    // A rectangle record: two words of size, the function number, then bottom, right, top and
    // left, as the format stores parameters in reverse. The commas keep the record a single
    // statement, which the loop without braces depends on.
    for (int i = 0; i < count; ++i)
        u32(7), u16(0x041B), u16(1000), u16(1000), u16(0), u16(0);
    // The end record, three words long with function number 0.
    u32(3), u16(0);
    return data;
}

TEST(MetafileDrawing, TimeIsBoundedWhateverTheFileAsks) {
    TMetafile picture;
    picture.LoadFromBytes(ManyRectangles(1'000'000));
    // The time means something only at this size: a smaller picture would have far fewer pixels to
    // fill.
    ASSERT_EQ(picture.Width(), 1000);
    QElapsedTimer timer;
    // Started after loading, so reading the 14 MB does not count toward the limit.
    timer.start();
    // The image is dropped: only the time matters here, not how many of the rectangles were drawn.
    Render(picture);
    // Unbounded, this would fill a million megapixels: hours, not seconds.
    EXPECT_LT(timer.elapsed(), 10'000);
}

TEST(MetafileDrawing, TextInScriptsTheFontLacksIsDrawnQuickly) {
    // Found by the fuzzer: Thaana and Katakana in a Latin font. Searched for in the system's
    // other fonts, each such character took seconds on a machine with thousands of fonts.
    const auto picture = Load("emf/text-in-scripts-the-font-lacks.emf");
    // Only drawing is timed. This is elapsed time, not processor time, so the limit has to leave
    // room for a busy machine.
    QElapsedTimer timer;
    timer.start();
    Render(*picture);
    EXPECT_LT(timer.elapsed(), 2'000);
}

} // namespace

// The platform is chosen while QGuiApplication is constructed, so the variable must be set before
// that. A value already in the environment is kept, which allows a run on a real display.
int main(int argc, char** argv) {
    // Text needs a QGuiApplication; without a display it draws offscreen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc and argv first, and GoogleTest then reads what is left.
    // The object lives until main returns, so it is there for every test that draws text.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result has to be returned: it is nonzero when a test fails, and that is how ctest learns
    // of it.
    return RUN_ALL_TESTS();
}
