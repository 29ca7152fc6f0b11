#pragma once

// What the picture-reader tests share: their files under tests/data (TWEELO_TEST_DATA), pictures
// drawn in letters, drawing a picture as a card cell does, and comparing pixels exactly or with
// a stated slack. Header only: each
// test program defines TWEELO_TEST_DATA.

#include "pictures/graphic.h"
#include "tests/support/files.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace PictureTest {

using test_files::DataPath;
using test_files::Fixture;
inline QByteArray Fixture(const char* folder, const char* name) {
    return Fixture((std::string(folder) + '/' + name).c_str());
}

inline QImage Reference(const char* relative) {
    QImage image(DataPath(relative));
    EXPECT_FALSE(image.isNull()) << "missing reference " << relative;
    return image;
}
inline QImage Reference(const char* folder, const char* name) {
    return Reference((std::string(folder) + '/' + name).c_str());
}

// The test files of one folder below tests/data, and its reference pictures in the format the
// reader gives (Format_Invalid: as stored).
struct DataFolder {
    const char* name;
    QImage::Format format = QImage::Format_Invalid;

    QByteArray File(const char* file) const { return Fixture(name, file); }
    QImage Reference(const char* file) const {
        const QImage image = PictureTest::Reference(name, file);
        return format == QImage::Format_Invalid ? image : image.convertToFormat(format);
    }
};

// A test's name from a file's path: its letters and digits without any leading "../", the
// rest as underscores ("wmf/rect-1.wmf" gives "wmf_rect_1_wmf").
inline std::string CaseName(const char* path) {
    std::string name = path;
    while (name.rfind("../", 0) == 0)
        name.erase(0, 3);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// A picture drawn in letters, one string a row, each letter a colour that `colour` gives.
inline QImage FromRows(const std::vector<std::string>& rows, QRgb (*colour)(char),
                       QImage::Format format) {
    QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colour(rows[y][x]));
    return image;
}

// Exactly the same pixels, as a reader that converts nothing must give them; a transparent
// pixel matches a transparent one whatever colour either keeps.
inline ::testing::AssertionResult SamePixels(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << ", expected "
               << expected.width() << "x" << expected.height();
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (a != e && (qAlpha(a) != 0 || qAlpha(e) != 0))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                     << std::hex << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

// Draws a picture on a white canvas as a cell does: at `at`, with `visible` as the part that
// can be seen, on a device with `ratio` device pixels to a logical one. The canvas is the
// picture's own size unless given.
inline QImage Render(TGraphic& picture, QSize canvasSize = {}, QPoint at = {}, qreal ratio = 1,
                     QSize visible = {}) {
    if (canvasSize.isEmpty())
        canvasSize = QSize(std::max(1, picture.Width()), std::max(1, picture.Height()));
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    canvas.setDevicePixelRatio(ratio);
    QPainter painter(&canvas);
    picture.Draw(painter, at, visible);
    painter.end();
    canvas.setDevicePixelRatio(1);
    return canvas;
}

// Whether each channel of `a` is within `slack` of `b`'s.
inline bool Near(QRgb a, QRgb b, int slack) {
    return std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
           std::abs(qBlue(a) - qBlue(b)) <= slack;
}

// A pixel within `slack` of a colour in each channel, as an assertion that names both. With
// `alpha`, a transparent colour is matched by any transparent pixel and an opaque one only by an
// opaque pixel; without, the pixel's alpha is not looked at.
inline ::testing::AssertionResult NearColour(QRgb seen, const QColor& expected, int slack,
                                             bool alpha = false) {
    const bool near = alpha && expected.alpha() == 0
                          ? qAlpha(seen) == 0
                          : (!alpha || qAlpha(seen) == 255) && Near(seen, expected.rgb(), slack);
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << qRed(seen) << "," << qGreen(seen) << "," << qBlue(seen) << ","
           << qAlpha(seen) << " is not " << expected.name(QColor::HexArgb).toStdString()
           << " within " << slack;
}

// Pixels whose channels differ by more than `slack`; all of them and one more when the sizes
// differ.
inline qint64 DifferentPixels(const QImage& a, const QImage& b, int slack) {
    if (a.size() != b.size())
        return qint64(a.width()) * a.height() + 1;
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += Near(p[x], q[x], slack) ? 0 : 1;
    }
    return count;
}

// The largest difference of any colour channel of any pixel; 256 when the sizes differ.
inline int MaxDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
    }
    return worst;
}

// A colour as a test message shows it.
inline std::string Name(QRgb colour) {
    return QColor(colour).name().toStdString();
}

} // namespace PictureTest
