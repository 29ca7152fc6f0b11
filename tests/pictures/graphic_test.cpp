// Drawing a picture one image pixel to one device pixel. Pictures take their own way (band by
// band, only inside the clip, converted when Qt cannot draw their format directly): they must
// give the same pixels as the same picture in a format Qt draws directly, drawn by Qt whole.
#include "pictures/graphic.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

struct ClipCase {
    const char* name;
    QRect clip; // none when empty
    qreal ratio;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

// Drawn by DrawUnscaled, or (byQt) by Qt itself in one piece, which it can only do for a format
// it copies straight to the screen.
QImage DrawnOnCanvas(const QImage& picture, const ClipCase& c, bool byQt = false) {
    QImage canvas(QSize(320, 280) * c.ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(c.ratio);
    canvas.fill(Qt::gray);
    QPainter painter(&canvas);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    if (byQt) {
        QImage atDeviceScale = picture;
        atDeviceScale.setDevicePixelRatio(c.ratio);
        painter.drawImage(QPoint(7, 5), atDeviceScale);
    } else {
        DrawUnscaled(painter, QPoint(7, 5), picture);
    }
    painter.end();
    return canvas;
}

// A picture taller than one band, its pixels different from their neighbours, in `format`;
// with alpha, a quarter of it half transparent and a quarter clear.
QImage Picture(QImage::Format format) {
    QImage picture(300, 250, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int alpha = x < 150 ? 255 : (y < 125 ? 128 : 0);
            picture.setPixel(x, y, qRgba(x & 255, y & 255, (x * 7 + y * 13) & 255, alpha));
        }
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> grey;
        for (int g = 0; g < 256; ++g)
            grey.append(qRgb(g, g, g));
        return picture.convertToFormat(format, grey);
    }
    return picture.convertToFormat(format);
}

using ConvertedCase = std::tuple<QImage::Format, ClipCase>;

std::string ConvertedCaseName(const testing::TestParamInfo<ConvertedCase>& info) {
    const auto& [format, clip] = info.param;
    const char* name = format == QImage::Format_RGB888                 ? "rgb888"
                       : format == QImage::Format_Indexed8             ? "indexed8"
                       : format == QImage::Format_RGB32                ? "rgb32"
                       : format == QImage::Format_ARGB32_Premultiplied ? "argb32pm"
                                                                       : "argb32";
    return std::string(name) + "_" + clip.name;
}

class DrawUnscaledConverted : public testing::TestWithParam<std::tuple<QImage::Format, ClipCase>> {
};

TEST_P(DrawUnscaledConverted, SamePixelsAsADirectFormat) {
    const auto& [format, clip] = GetParam();
    const QImage picture = Picture(format);
    const QImage direct = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    EXPECT_EQ(DrawnOnCanvas(picture, clip), DrawnOnCanvas(direct, clip, true));
}

INSTANTIATE_TEST_SUITE_P(
    Graphic, DrawUnscaledConverted,
    testing::Combine(
        testing::Values(QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_ARGB32,
                        // drawn in bands without a conversion
                        QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied),
        testing::Values(ClipCase{"whole", {}, 1.0}, ClipCase{"inside", {40, 30, 105, 105}, 1.0},
                        ClipCase{"over_the_right_and_bottom_edges", {250, 200, 70, 80}, 1.0},
                        ClipCase{"one_pixel", {100, 100, 1, 1}, 1.0},
                        ClipCase{"beside_the_picture", {0, 0, 6, 280}, 1.0},
                        ClipCase{"whole_at_ratio_2", {}, 2.0},
                        ClipCase{"inside_at_ratio_2", {41, 33, 57, 101}, 2.0})),
    ConvertedCaseName);

} // namespace
