#pragma once

// What the picture-reader tests share: their files under tests/data (TWEELO_TEST_DATA), drawing
// a picture as a card cell does, and comparing pixels with a stated slack. Header only: each
// test program defines TWEELO_TEST_DATA.

#include "pictures/graphic.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace PictureTest {

// `relative` below tests/data, such as "emf/shapes.emf".
inline QString DataPath(const char* relative) {
    return QStringLiteral(TWEELO_TEST_DATA "/") + QLatin1String(relative);
}

inline QByteArray Fixture(const char* relative) {
    QFile file(DataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test file " << relative;
    return file.readAll();
}

inline QImage Reference(const char* relative) {
    QImage image(DataPath(relative));
    EXPECT_FALSE(image.isNull()) << "missing reference " << relative;
    return image;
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

// A colour as a test message shows it.
inline std::string Name(QRgb colour) {
    return QColor(colour).name().toStdString();
}

} // namespace PictureTest
