// The JPEG picture: what loading accepts and rejects, and what drawing decodes.
#include "pictures/errors.h"
#include "pictures/jpeg.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/memory.h"
#include "tests/support/picture_test.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

namespace {

using namespace PictureTest;

const DataFolder Jpeg{"jpeg", QImage::Format_RGB32};

// Draws a picture as a cell does and returns what was drawn.
QImage DrawOnce(TJPEGImage& picture, QSize visible = {}) {
    return Render(picture, {}, {}, 1, visible);
}

int LoadError(const QByteArray& data) {
    try {
        TJPEGImage picture;
        picture.LoadFromBytes(data);
        return 0;
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("JPEG error #%1").arg(e.Code()));
        return e.Code();
    }
}

// Draws a picture from the canvas's corner and returns the decoder's number of its failure, 0
// when it drew.
int DrawError(TJPEGImage& picture, QPainter& painter, QSize visible = {}) {
    try {
        picture.Draw(painter, {}, visible);
        return 0;
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("JPEG error #%1").arg(e.Code()));
        return e.Code();
    }
}

struct LoadCase {
    const char* file;
    int error; // 0: loads
    int width;
    int height;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class JpegLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(JpegLoad, ReadsTheHeaderOrFailsWithTheDecodersNumber) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(LoadError(Jpeg.File(c.file)), c.error);
    if (c.error == 0) {
        TJPEGImage picture;
        picture.LoadFromBytes(Jpeg.File(c.file));
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegLoad,
                         testing::Values(LoadCase{"baseline-420.jpg", 0, 64, 48},
                                         LoadCase{"progressive.jpg", 0, 64, 48},
                                         LoadCase{"greyscale.jpg", 0, 64, 48},
                                         // fails only when drawn
                                         LoadCase{"arithmetic.jpg", 0, 64, 48},
                                         LoadCase{"cmyk.jpg", 0, 64, 48},
                                         LoadCase{"zero-bytes.jpg", 0, 0, 0},
                                         LoadCase{"bitmap-named-jpg.jpg", JERR_NO_SOI, 0, 0},
                                         LoadCase{"header-cut-short.jpg", JERR_NO_IMAGE, 0, 0},
                                         LoadCase{"eoi-before-scan.jpg", JERR_NO_IMAGE, 0, 0}),
                         [](const auto& info) { return CaseName(info.param.file); });

TEST(JpegLoad, KnowsGreyscaleAndProgressive) {
    TJPEGImage grey, progressive, baseline;
    grey.LoadFromBytes(Jpeg.File("greyscale.jpg"));
    progressive.LoadFromBytes(Jpeg.File("progressive.jpg"));
    baseline.LoadFromBytes(Jpeg.File("baseline-420.jpg"));
    EXPECT_TRUE(grey.Grayscale());
    EXPECT_FALSE(baseline.Grayscale());
    EXPECT_TRUE(progressive.ProgressiveEncoding());
    EXPECT_FALSE(baseline.ProgressiveEncoding());
}

struct DecodeCase {
    const char* file;
    const char* reference;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class JpegDecode : public testing::TestWithParam<DecodeCase> {};

// djpeg made the references with the same library and settings. Slack of 2: the
// floating-point IDCT may round differently on another processor's SIMD path.
TEST_P(JpegDecode, MatchesTheReferenceDecode) {
    const DecodeCase& c = GetParam();
    TJPEGImage picture;
    picture.LoadFromBytes(Jpeg.File(c.file));
    EXPECT_LE(MaxDifference(DrawOnce(picture), Jpeg.Reference(c.reference)), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecode,
                         testing::Values(DecodeCase{"baseline-420.jpg", "baseline-420.ref.png"},
                                         DecodeCase{"baseline-444.jpg", "baseline-444.ref.png"},
                                         DecodeCase{"progressive.jpg", "progressive.ref.png"},
                                         DecodeCase{"greyscale.jpg", "greyscale.ref.png"},
                                         // the decoder completes what is missing
                                         DecodeCase{"scan-data-cut-short.jpg",
                                                    "scan-data-cut-short.ref.png"},
                                         DecodeCase{"large-420.jpg", "large-420.ref.png"}),
                         [](const auto& info) { return CaseName(info.param.file); });

TEST(JpegDecode, GreyscaleBecomesAPaletteOfAtMost236Levels) {
    const QImage image = DecodeJPEG(Jpeg.File("greyscale.jpg"), {});
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_LE(image.colorCount(), 236);
    for (QRgb entry : image.colorTable())
        EXPECT_TRUE(qRed(entry) == qGreen(entry) && qGreen(entry) == qBlue(entry));
}

TEST(JpegDecode, An8BitScreenGetsColourAs236ColourPalette) {
    TJPEGDecodeOptions options;
    options.pixelFormat = TJPEGPixelFormat::Bits8;
    const QImage image = DecodeJPEG(Jpeg.File("baseline-444.jpg"), options);
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_LE(image.colorCount(), 236);
    // Dithered, so close to the true colours on average, not per pixel.
    const QImage truth = Jpeg.Reference("baseline-444.ref.png");
    const QImage mine = image.convertToFormat(QImage::Format_RGB32);
    qint64 total = 0;
    for (int y = 0; y < truth.height(); ++y)
        for (int x = 0; x < truth.width(); ++x)
            total += std::abs(qGray(truth.pixel(x, y)) - qGray(mine.pixel(x, y)));
    EXPECT_LT(total / (truth.width() * truth.height()), 8);
}

TEST(JpegDecode, CmykIsShownInItsColours) {
    // imagemagick wrote it from the same picture as baseline-444, in Adobe's inverted CMYK.
    const QImage cmyk = DecodeJPEG(Jpeg.File("cmyk.jpg"), {});
    const QImage truth = Jpeg.Reference("baseline-444.ref.png");
    ASSERT_EQ(cmyk.size(), truth.size());
    qint64 total = 0;
    for (int y = 0; y < truth.height(); ++y)
        for (int x = 0; x < truth.width(); ++x)
            total += std::abs(qRed(truth.pixel(x, y)) - qRed(cmyk.pixel(x, y))) +
                     std::abs(qBlue(truth.pixel(x, y)) - qBlue(cmyk.pixel(x, y)));
    EXPECT_LT(total / (2 * truth.width() * truth.height()), 12);
}

class JpegCrop : public testing::TestWithParam<const char*> {};

// A cell shows 105x105 pixels; decoding only that much must give the very same pixels.
TEST_P(JpegCrop, DecodingWhatACellShowsGivesTheSamePixels) {
    const QByteArray data = Jpeg.File(GetParam());
    const QImage full = DecodeJPEG(data, {});
    TJPEGDecodeOptions options;
    options.limit = QSize(105, 105);
    const QImage part = DecodeJPEG(data, options);
    ASSERT_EQ(part.size(), QSize(105, 105));
    EXPECT_EQ(MaxDifference(part, full.copy(0, 0, 105, 105)), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegCrop, testing::Values("large-420.jpg", "large-progressive.jpg"),
                         [](const auto& info) { return CaseName(info.param); });

struct DrawFailure {
    const char* file;
    int error;
};

void PrintTo(const DrawFailure& c, std::ostream* os) {
    *os << CaseName(c.file);
}

class JpegDrawFailure : public testing::TestWithParam<DrawFailure> {};

// Loading accepted these; the first drawing fails, later repaints are quiet, and a copy of
// the picture (what a cell holds) decodes afresh and fails again.
TEST_P(JpegDrawFailure, FailsOnceAtTheFirstDrawingOfEachCopy) {
    TJPEGImage picture;
    picture.LoadFromBytes(Jpeg.File(GetParam().file));
    QImage canvas(8, 8, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_EQ(DrawError(picture, painter), GetParam().error) << "the first drawing";
    EXPECT_NO_THROW(picture.Draw(painter, {}, {}));
    auto copy = picture.Clone();
    EXPECT_THROW(copy->Draw(painter, {}, {}), EJPEG);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDrawFailure,
                         testing::Values(DrawFailure{"arithmetic.jpg", JERR_ARITH_NOTIMPL},
                                         DrawFailure{"zero-bytes.jpg", JERR_INPUT_EMPTY},
                                         // progressive CMYK claiming 8192 x 8192 at full
                                         // resolution: 512 MB of coefficients
                                         DrawFailure{"beyond-the-decoder-memory.jpg",
                                                     JERR_NO_BACKING_STORE}),
                         [](const auto& info) { return CaseName(info.param.file); });

struct CopyCase {
    const char* file;
    QSize first; // what the first drawing may show (empty: all of it)
    QSize later; // what the copies' drawings may show
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.file << " first " << c.first.width() << "x" << c.first.height() << ", later "
        << c.later.width() << "x" << c.later.height();
}

class JpegCopies : public testing::TestWithParam<CopyCase> {};

TJPEGImage& AsJpeg(const std::unique_ptr<TGraphic>& graphic) {
    return static_cast<TJPEGImage&>(*graphic);
}

// Copies of a picture may take the pixels of an earlier drawing of the same bytes: a copy made
// before that drawing and one made after it, and the picture itself, each draw what a picture
// of its own would draw, also when they show more or less of it than the first drawing did.
// The same conversion to the canvas runs on both sides, so no slack.
TEST_P(JpegCopies, EveryCopyDrawsWhatAPictureOfItsOwnDraws) {
    const CopyCase& c = GetParam();
    const QByteArray data = Jpeg.File(c.file);
    const auto alone = [&](QSize visible) {
        TJPEGImage own;
        own.LoadFromBytes(data);
        return DrawOnce(own, visible);
    };
    TJPEGImage picture;
    picture.LoadFromBytes(data);
    const auto before = picture.Clone();
    const QImage first = DrawOnce(AsJpeg(before), c.first);
    EXPECT_EQ(MaxDifference(first, alone(c.first)), 0);

    const auto after = picture.Clone();
    const auto copyOfCopy = before->Clone();
    const QImage expected = alone(c.later);
    EXPECT_EQ(MaxDifference(DrawOnce(AsJpeg(after), c.later), expected), 0) << "copy made after";
    EXPECT_EQ(MaxDifference(DrawOnce(AsJpeg(copyOfCopy), c.later), expected), 0)
        << "copy of a copy";
    EXPECT_EQ(MaxDifference(DrawOnce(picture, c.later), expected), 0) << "the picture itself";
    // Repaints of the first copy still show its own first decode.
    EXPECT_EQ(MaxDifference(DrawOnce(AsJpeg(before), c.first), first), 0) << "repaint";
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegCopies,
    testing::Values(CopyCase{"baseline-444.jpg", {}, {}}, CopyCase{"greyscale.jpg", {}, {}},
                    CopyCase{"progressive.jpg", {}, {}}, CopyCase{"cmyk.jpg", {}, {}},
                    // a cell's corner first, then all of it, and the other way round
                    CopyCase{"large-420.jpg", {105, 105}, {}},
                    CopyCase{"large-420.jpg", {}, {105, 105}},
                    CopyCase{"large-progressive.jpg", {105, 105}, {200, 60}},
                    // a limit beyond the picture is all of it
                    CopyCase{"baseline-420.jpg", {4000, 4000}, {}}));

// A copy loaded with other bytes shows them, never what its source's bytes decoded to; and the
// source's later copies still show the source.
TEST(JpegCopies, ACopyLoadedAgainShowsItsNewBytes) {
    TJPEGImage picture;
    picture.LoadFromBytes(Jpeg.File("baseline-444.jpg"));
    const QImage shown = DrawOnce(picture);
    auto copy = picture.Clone();
    copy->LoadFromBytes(Jpeg.File("baseline-420.jpg"));
    TJPEGImage other;
    other.LoadFromBytes(Jpeg.File("baseline-420.jpg"));
    EXPECT_EQ(MaxDifference(DrawOnce(AsJpeg(copy)), DrawOnce(other)), 0);
    EXPECT_EQ(MaxDifference(DrawOnce(AsJpeg(picture.Clone())), shown), 0);
}

// The largest header the decoder takes, on a file of a few hundred bytes: the corner shows
// (the missing data completed as grey) and skipping the rest stays quick.
TEST(JpegDecode, TheLargestHeaderShowsItsCornerQuickly) {
    QByteArray data = Jpeg.File("baseline-420.jpg");
    const qsizetype sof = data.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    for (int at : {5, 7}) { // height, width: 65500
        data[sof + at] = char(0xff);
        data[sof + at + 1] = char(0xdc);
    }
    TJPEGImage picture;
    ASSERT_NO_THROW(picture.LoadFromBytes(data));
    EXPECT_EQ(picture.Width(), 65500);
    QImage canvas(105, 105, QImage::Format_RGB32);
    const test_memory::Cost cost = test_memory::Measure([&] {
        QPainter painter(&canvas);
        EXPECT_NO_THROW(picture.Draw(painter, {}, canvas.size()));
    });
    EXPECT_LT(cost.seconds, 2);
    EXPECT_LT(cost.peakMiB, 32);
}

// A progressive file that claims `width` x `height` pixels and holds `scans` scans without data:
// the header of progressive.jpg, its first scan's header repeated, and the end. The decoder
// passes over the whole picture once per scan although the file holds almost nothing.
QByteArray EmptyScans(int width, int height, int scans) {
    const QByteArray file = Jpeg.File("progressive.jpg");
    const qsizetype firstScan = file.indexOf("\xff\xda");
    QByteArray data = file.left(firstScan);
    const qsizetype sof = data.indexOf("\xff\xc2");
    data[sof + 5] = char(height >> 8);
    data[sof + 6] = char(height);
    data[sof + 7] = char(width >> 8);
    data[sof + 8] = char(width);
    const QByteArray scanHeader = file.mid(firstScan, 14); // all components, DC, first pass
    for (int i = 0; i < scans; ++i)
        data += scanHeader;
    return data + "\xff\xd9";
}

struct ScanCase {
    const char* name;
    int width;
    int height;
    int scans;
    int error; // 0: decodes
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegScanLimit : public testing::TestWithParam<ScanCase> {};

// Scans times pixels is what costs time: the largest picture may have 32 scans, a card-sized
// one 1000. Beyond that drawing fails at once with a number instead of holding the game.
TEST_P(JpegScanLimit, ManyScansFailFastWhenDrawn) {
    const ScanCase& c = GetParam();
    TJPEGImage picture;
    ASSERT_NO_THROW(picture.LoadFromBytes(EmptyScans(c.width, c.height, c.scans)));
    QImage canvas(105, 105, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_EQ(DrawError(picture, painter, canvas.size()), c.error);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegScanLimit,
                         testing::Values(ScanCase{"card_1000_scans", 64, 48, 1000, 0},
                                         ScanCase{"card_1001_scans", 64, 48, 1001, JERR_NOTIMPL},
                                         ScanCase{"largest_32_scans", 8192, 8192, 32, 0},
                                         ScanCase{"largest_33_scans", 8192, 8192, 33, JERR_NOTIMPL},
                                         ScanCase{"widest_33_scans", 32767, 2048, 33, JERR_NOTIMPL},
                                         ScanCase{"quarter_128_scans", 4096, 4096, 128, 0},
                                         ScanCase{"quarter_129_scans", 4096, 4096, 129,
                                                  JERR_NOTIMPL}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Pictures made here -----------------------------------------------------------------------

struct Shape {
    int width;
    int height;
    bool progressive = false;
    bool grey = false;
    int restartRows = 0; // a restart marker after every that many rows of blocks
};

// A triangle wave of period 128: detail everywhere, so that a corner taken from the wrong
// place or left grey does not pass.
int Wave(int t) {
    const int v = (t * 4) % 512;
    return std::min(255, v < 256 ? v : 511 - v);
}

// A JPEG file of the shape, quality 85, 4:2:0 colour, written row by row (a progressive file
// is buffered whole by the encoder).
QByteArray Encode(const Shape& shape) {
    return WriteJpeg(
        shape.width, shape.height, shape.grey ? 1 : 3, shape.progressive,
        [&](int y, JSAMPLE* p) {
            for (int x = 0; x < shape.width; ++x) {
                if (shape.grey) {
                    *p++ = JSAMPLE(Wave(x + 2 * y));
                } else {
                    *p++ = JSAMPLE(Wave(x));
                    *p++ = JSAMPLE(Wave(y));
                    *p++ = JSAMPLE(Wave(x + y));
                }
            }
        },
        shape.restartRows);
}

struct BigCase {
    const char* name;
    Shape shape;
};

void PrintTo(const BigCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegBig : public testing::TestWithParam<BigCase> {};

// A photo of any size shows its corner. The same waves encoded as a 128-pixel picture are the
// reference: the blocks of the corner are the same, and so are their decoded pixels (slack of
// 1 for rounding). The first drawing also reads the rest of the file, as a full decode does.
TEST_P(JpegBig, ShowsItsCornerWithBoundedMemory) {
    const Shape& shape = GetParam().shape;
    const QByteArray data = Encode(shape);
    Shape small = shape;
    small.width = std::min(shape.width, 128);
    small.height = std::min(shape.height, 128);
    TJPEGImage reference;
    reference.LoadFromBytes(Encode(small));

    TJPEGImage picture;
    picture.LoadFromBytes(data);
    EXPECT_EQ(picture.Width(), shape.width);
    EXPECT_EQ(picture.Height(), shape.height);
    const QSize cell(105, 105);
    QImage drawn(cell, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    const test_memory::Cost cost = test_memory::Measure([&] {
        QPainter painter(&drawn);
        picture.Draw(painter, {}, cell);
    });
    std::printf("%s: first drawing %.3f s, peak %.1f MiB above the file\n", GetParam().name,
                cost.seconds, cost.peakMiB);
    RecordProperty("first_drawing_ms", std::to_string(int(cost.seconds * 1000)));
    RecordProperty("peak_MiB", std::to_string(cost.peakMiB));
    const QSize shown = cell.boundedTo(QSize(shape.width, shape.height));
    EXPECT_LE(MaxDifference(drawn.copy(QRect(QPoint(0, 0), shown)),
                            DrawOnce(reference, cell).copy(QRect(QPoint(0, 0), shown))),
              1);
    // Progressive coefficients of the whole picture are held while it decodes.
    const double bound =
        32 + (shape.progressive ? 3.0 * shape.width * shape.height / (1 << 20) : 0);
    EXPECT_LT(cost.peakMiB, bound);
}

INSTANTIATE_TEST_SUITE_P(Generated, JpegBig,
                         testing::Values(BigCase{"baseline_108mp_12000x9000", {12000, 9000}},
                                         BigCase{"baseline_24mp_6000x4000", {6000, 4000}},
                                         BigCase{"panorama_33000x64", {33000, 64}},
                                         BigCase{"progressive_33000x400", {33000, 400, true}},
                                         // a palette: cut at the bottom only
                                         BigCase{"grey_20000x4000", {20000, 4000, false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    bool progressive;
    QByteArray (*damage)(const QByteArray& file); // inserted before the end marker
    int error;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray BadTable(const QByteArray&) {
    // a Huffman table whose code counts add up to far more than 256 codes
    return QByteArray("\xff\xc4\x00\x13\x00", 5) + QByteArray(16, char(0xff));
}

QByteArray SecondFrame(const QByteArray& file) {
    const qsizetype sof = std::max(file.indexOf("\xff\xc0"), file.indexOf("\xff\xc2"));
    const int length = (uchar(file[sof + 2]) << 8) | uchar(file[sof + 3]);
    return file.mid(sof, 2 + length);
}

class JpegDamagedLate : public testing::TestWithParam<DamageCase> {};

// Damage after the image data: a cell that shows only its corner fails as the full decode
// fails, at its first drawing, with the corner drawn; later repaints are quiet.
TEST_P(JpegDamagedLate, FailsAsAFullDecodeFails) {
    const DamageCase& c = GetParam();
    QByteArray data = Encode({200, 200, c.progressive});
    data.insert(data.size() - 2, c.damage(data));

    int full = 0;
    try {
        DecodeJPEG(data, {});
    } catch (const EJPEG& e) {
        full = e.Code();
    }
    EXPECT_EQ(full, c.error);

    TJPEGImage picture;
    ASSERT_NO_THROW(picture.LoadFromBytes(data));
    QImage canvas(105, 105, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    EXPECT_EQ(DrawError(picture, painter, canvas.size()), c.error);
    EXPECT_NO_THROW(picture.Draw(painter, {}, canvas.size()));
    painter.end();
    // Single-scan pixels are decoded before the damage is reached: the corner shows.
    if (!c.progressive) {
        EXPECT_NE(canvas.pixel(104, 104), qRgb(0, 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generated, JpegDamagedLate,
    testing::Values(DamageCase{"bad_table", false, BadTable, JERR_BAD_HUFF_TABLE},
                    DamageCase{"second_frame", false, SecondFrame, JERR_SOF_DUPLICATE},
                    DamageCase{"progressive_second_frame", true, SecondFrame, JERR_SOF_DUPLICATE}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegrityCase {
    const char* name;
    Shape shape;
    QByteArray (*change)(QByteArray file);
    bool damaged;
};

// The scan data starts after the last marker segment before it.
qsizetype ScanStart(const QByteArray& file) {
    const qsizetype sos = file.lastIndexOf("\xff\xda");
    return sos + 2 + ((uchar(file[sos + 2]) << 8) | uchar(file[sos + 3]));
}

// Where the scan data's restart marker number `n` (from 0) starts.
qsizetype RestartMarker(const QByteArray& file, int n) {
    for (qsizetype at = ScanStart(file); at + 1 < file.size(); ++at)
        if (uchar(file[at]) == 0xff && (uchar(file[at + 1]) & 0xf8) == 0xd0 && n-- == 0)
            return at;
    return -1;
}

void PrintTo(const IntegrityCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegIntegrity : public testing::TestWithParam<IntegrityCase> {};

// A photo cut short or with damaged scan data still decodes, partly grey: the deck tools must
// be able to tell, while whole pictures of every kind pass.
TEST_P(JpegIntegrity, TellsDamageFromAWholePicture) {
    const IntegrityCase& c = GetParam();
    const QByteArray file = c.change(Encode(c.shape));
    ASSERT_NO_THROW(DecodeJPEG(file, {})) << "the game shows it, in part";
    EXPECT_EQ(JPEGDataDamaged(file), c.damaged);
    // The deck checker asks the drawing of a face instead of decoding it again: a cell's
    // corner, on either kind of screen, and a copy that takes that decode.
    const TJPEGPixelFormat screen = JPEGDefaultPixelFormat;
    for (TJPEGPixelFormat format : {TJPEGPixelFormat::Bits24, TJPEGPixelFormat::Bits8}) {
        JPEGDefaultPixelFormat = format;
        TJPEGImage picture;
        picture.LoadFromBytes(file);
        JPEGDefaultPixelFormat = screen;
        const auto copy = picture.Clone();
        DrawOnce(picture, {105, 105});
        EXPECT_EQ(picture.DataDamaged(), c.damaged) << "drawn, " << int(format);
        DrawOnce(AsJpeg(copy), {105, 105});
        EXPECT_EQ(AsJpeg(copy).DataDamaged(), c.damaged) << "a copy drawn, " << int(format);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generated, JpegIntegrity,
    testing::Values(
        IntegrityCase{"whole", {640, 480}, [](QByteArray f) { return f; }, false},
        IntegrityCase{"whole_progressive", {640, 480, true}, [](QByteArray f) { return f; }, false},
        IntegrityCase{"whole_grey", {300, 200, false, true}, [](QByteArray f) { return f; }, false},
        IntegrityCase{"cut_in_the_first_rows",
                      {640, 480},
                      [](QByteArray f) { return f.left(ScanStart(f) + 200); },
                      true},
        IntegrityCase{"cut_in_the_middle",
                      {640, 480},
                      [](QByteArray f) { return f.left(f.size() / 2); },
                      true},
        IntegrityCase{"without_its_end_marker",
                      {640, 480},
                      [](QByteArray f) { return f.left(f.size() - 2); },
                      true},
        IntegrityCase{"progressive_cut_in_a_later_scan",
                      {640, 480, true},
                      [](QByteArray f) { return f.left(f.size() * 3 / 4); },
                      true},
        IntegrityCase{"a_marker_in_the_scan_data",
                      {640, 480},
                      [](QByteArray f) {
                          const qsizetype at = (ScanStart(f) + f.size()) / 2;
                          f[at] = char(0xff);
                          f[at + 1] = char(0xd3); // a restart marker the file never asked for
                          return f;
                      },
                      true},
        IntegrityCase{"a_restart_marker_out_of_turn",
                      {640, 480, false, false, 1},
                      [](QByteArray f) {
                          // the third, RST2, made one that is neither next nor just gone
                          f[RestartMarker(f, 2) + 1] = char(0xd6);
                          return f;
                      },
                      true},
        IntegrityCase{"a_code_that_no_table_has",
                      {640, 480},
                      [](QByteArray f) {
                          // Found by trying: in the last rows the decoder reads the codes one
                          // by one and tells a bad one; before them it fills in for it silently.
                          f[f.size() - 3003] = char(0xfe);
                          return f;
                      },
                      true},
        IntegrityCase{"a_sequential_scan_with_a_refinement_bit",
                      {640, 480},
                      [](QByteArray f) {
                          f[ScanStart(f) - 1] = char(0x01); // Ah, Al: the header's last byte
                          return f;
                      },
                      true},
        IntegrityCase{"progressive_first_scan_twice",
                      {640, 480, true},
                      [](QByteArray f) {
                          const qsizetype first = f.indexOf("\xff\xda");
                          const qsizetype second = f.indexOf("\xff\xda", first + 2);
                          f.insert(second, f.mid(first, second - first));
                          return f;
                      },
                      true},
        // the decoder passes over them to the marker: the picture is whole
        IntegrityCase{"stray_bytes_before_a_restart_marker",
                      {640, 480, false, false, 1},
                      [](QByteArray f) { return f.insert(RestartMarker(f, 2), "\x12\x34\x56"); },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MemoryCase {
    const char* name;
    Shape shape;
    QSize visible;   // empty: the whole picture
    int claimedSide; // when not 0, the frame header is made to claim this size
    test_memory::Outcome outcome;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegMemory : public testing::TestWithParam<MemoryCase> {};

// With 24 MiB of address space left, drawing runs out of memory for the whole of a large
// picture (the image) or for a progressive one (the decoder's coefficients): the player is told
// "Out of memory", not a decoder's number.
TEST_P(JpegMemory, RunningOutIsNoDecoderError) {
    const MemoryCase& c = GetParam();
    const auto make = [&] {
        QByteArray data = Encode(c.shape);
        if (c.claimedSide) {
            const qsizetype sof = data.indexOf(c.shape.progressive ? "\xff\xc2" : "\xff\xc0");
            for (int at : {5, 7}) {
                data[sof + at] = char(c.claimedSide >> 8);
                data[sof + at + 1] = char(c.claimedSide);
            }
        }
        return data;
    };
    test_memory::ExpectOutcome(c.outcome, 24, make, [&](const QByteArray& data) {
        TJPEGImage picture;
        picture.LoadFromBytes(data);
        QImage canvas(8, 8, QImage::Format_RGB32);
        QPainter painter(&canvas);
        picture.Draw(painter, {}, c.visible);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Generated, JpegMemory,
    testing::Values(
        MemoryCase{"whole_4096", {4096, 4096}, {}, 0, test_memory::Outcome::OutOfMemory},
        MemoryCase{"corner_4096", {4096, 4096}, {105, 105}, 0, test_memory::Outcome::Done},
        // 96 MiB of coefficients, within the decoder's own bound
        MemoryCase{"progressive_corner_claiming_5792",
                   {64, 64, true},
                   {105, 105},
                   5792,
                   test_memory::Outcome::OutOfMemory},
        MemoryCase{
            "progressive_corner_512", {512, 512, true}, {105, 105}, 0, test_memory::Outcome::Done}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Large pictures drawn straight from the decoder ---------------------------------------------

void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct StraightCase {
    const char* name;
    Shape shape;
    QSize canvas;
    QPoint at;
    qreal ratio = 1;
    QSize visible;
    QRect clip; // in the canvas's logical pixels; empty: none
};

void PrintTo(const StraightCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegStraight : public testing::TestWithParam<StraightCase> {};

QImage DrawOn(const StraightCase& c, TGraphic& picture) {
    QImage canvas(c.canvas * c.ratio, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    canvas.setDevicePixelRatio(c.ratio);
    QPainter painter(&canvas);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    picture.Draw(painter, c.at, c.visible);
    painter.end();
    canvas.setDevicePixelRatio(1);
    return canvas;
}

// A large picture that no copy shares goes from the decoder to the painter at its first
// drawing. That drawing, a repaint (which decodes the pixels to keep) and a picture that has a
// copy (decoded whole before it is drawn) show the same pixels, band edges included.
TEST_P(JpegStraight, TheFirstDrawingShowsWhatRepaintsShow) {
    const StraightCase& c = GetParam();
    const QByteArray data = Encode(c.shape);
    TJPEGImage shared;
    shared.LoadFromBytes(data);
    const auto copy = shared.Clone();
    const QImage expected = DrawOn(c, shared);

    TJPEGImage picture;
    picture.LoadFromBytes(data);
    EXPECT_TRUE(SamePixels(DrawOn(c, picture), expected)) << "first drawing";
    EXPECT_TRUE(SamePixels(DrawOn(c, picture), expected)) << "repaint";
    EXPECT_TRUE(SamePixels(DrawOn(c, *picture.Clone()), expected)) << "copy made after";
}

INSTANTIATE_TEST_SUITE_P(
    Generated, JpegStraight,
    // name, picture, canvas, at, device ratio, visible part, clip
    testing::Values(
        StraightCase{"window_717x446", {717, 446}, {717, 446}, {}, 1, {}, {}},
        StraightCase{"at_an_offset", {717, 446}, {760, 470}, {13, 7}, 1, {}, {}},
        StraightCase{"twice_the_density", {717, 446}, {400, 240}, {3, 2}, 2, {}, {}},
        StraightCase{"clipped", {717, 446}, {717, 446}, {}, 1, {}, {100, 37, 300, 50}},
        StraightCase{"cut_to_what_shows", {1200, 900}, {700, 500}, {}, 1, {600, 460}, {}},
        StraightCase{"progressive", {717, 446, true}, {717, 446}, {}, 1, {}, {}},
        StraightCase{"grey_palette", {800, 400, false, true}, {800, 400}, {}, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What drawing straight is for: the first drawing of a 12-megapixel picture writes a band of
// rows, not an image of the picture's 46 MiB; the repaint after it writes that image.
TEST(JpegStraight, TheFirstDrawingWritesNoImageOfThePicture) {
    TJPEGImage picture;
    picture.LoadFromBytes(Encode({4000, 3000}));
    QImage canvas(105, 105, QImage::Format_RGB32);
    QPainter painter(&canvas);
    const test_memory::Cost first = test_memory::Measure([&] { picture.Draw(painter, {}, {}); });
    const test_memory::Cost repaint = test_memory::Measure([&] { picture.Draw(painter, {}, {}); });
    EXPECT_LT(first.peakMiB, 16);
    EXPECT_GT(repaint.peakMiB, 40);
}

// Damage after the image data: the straight drawing shows every row and fails with the
// decoder's number; repaints are quiet and show the same; a copy fails again.
TEST(JpegStraight, AFailureIsShownOnceWithTheRowsBeforeIt) {
    QByteArray data = Encode({717, 446});
    data.insert(data.size() - 2, BadTable(data));
    TJPEGImage picture;
    picture.LoadFromBytes(data);
    const StraightCase c{"", {}, {717, 446}, {}, 1, {}, {}};
    {
        QImage canvas(c.canvas, QImage::Format_RGB32);
        QPainter painter(&canvas);
        EXPECT_EQ(DrawError(picture, painter), JERR_BAD_HUFF_TABLE) << "the first drawing";
    }
    QImage expected;
    try {
        DecodeJPEG(data, {}, &expected);
    } catch (const EJPEG&) {
    }
    ASSERT_EQ(expected.size(), QSize(717, 446));
    QImage repaint;
    ASSERT_NO_THROW(repaint = DrawOn(c, picture));
    EXPECT_TRUE(SamePixels(repaint, expected.convertToFormat(QImage::Format_RGB32)));
    EXPECT_THROW(DrawOn(c, *picture.Clone()), EJPEG);
}

// With an event loop the pixels to keep are decoded a moment after the first drawing: the
// repaint and a copy then take them and write no image of their own. A picture gone before
// that leaves the decode nothing to touch.
TEST(JpegStraight, ThePixelsAreKeptAMomentAfterTheFirstDrawing) {
    static char name[] = "jpeg_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    QCoreApplication application(argc, argv);
    const QByteArray data = Encode({2400, 1600});
    QImage canvas(105, 105, QImage::Format_RGB32);
    QPainter painter(&canvas);

    TJPEGImage picture;
    picture.LoadFromBytes(data);
    picture.Draw(painter, {}, {});
    RunEventsFor(2 * AfterFrameMilliseconds);
    const auto copy = picture.Clone();
    const test_memory::Cost later = test_memory::Measure([&] {
        picture.Draw(painter, {}, {});
        copy->Draw(painter, {}, {});
    });
    EXPECT_LT(later.peakMiB, 4) << "the 14.6 MiB image was decoded again";

    auto gone = std::make_unique<TJPEGImage>();
    gone->LoadFromBytes(data);
    gone->Draw(painter, {}, {});
    gone.reset();
    RunEventsFor(2 * AfterFrameMilliseconds);
}

} // namespace
