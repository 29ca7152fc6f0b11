// Drawing a picture one image pixel to one device pixel. Three-byte pictures take their own
// way (converted band by band, only inside the clip): they must give the same pixels as the
// same picture drawn as 32-bit pixels.
#include "pictures/graphic.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ClipCase {
    const char* name;
    QRect clip; // none when empty
    qreal ratio;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

QImage DrawnOnCanvas(const QImage& picture, const ClipCase& c) {
    QImage canvas(QSize(320, 280) * c.ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(c.ratio);
    canvas.fill(Qt::gray);
    QPainter painter(&canvas);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    DrawUnscaled(painter, QPoint(7, 5), picture);
    return canvas;
}

class DrawUnscaledThreeBytes : public testing::TestWithParam<ClipCase> {};

TEST_P(DrawUnscaledThreeBytes, SamePixelsAsThirtyTwoBits) {
    // Taller than one band, every pixel different from its neighbours.
    QImage picture(300, 250, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
    const QImage threeBytes = picture.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(DrawnOnCanvas(threeBytes, GetParam()), DrawnOnCanvas(picture, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Graphic, DrawUnscaledThreeBytes,
    testing::Values(ClipCase{"whole", {}, 1.0}, ClipCase{"inside", {40, 30, 105, 105}, 1.0},
                    ClipCase{"over_the_right_and_bottom_edges", {250, 200, 70, 80}, 1.0},
                    ClipCase{"one_pixel", {100, 100, 1, 1}, 1.0},
                    ClipCase{"beside_the_picture", {0, 0, 6, 280}, 1.0},
                    ClipCase{"whole_at_ratio_2", {}, 2.0},
                    ClipCase{"inside_at_ratio_2", {41, 33, 57, 101}, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
