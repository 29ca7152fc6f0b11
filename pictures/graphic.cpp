#include "graphic.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width >= 0 && height >= 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

void DrawUnscaled(QPainter& painter, QPoint at, const QImage& image) {
    if (image.isNull())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (image.format() != QImage::Format_RGB888) {
        if (qFuzzyCompare(image.devicePixelRatio(), ratio)) {
            painter.drawImage(at, image);
            return;
        }
        QImage atDeviceScale = image; // shallow: only the ratio differs
        atDeviceScale.setDevicePixelRatio(ratio);
        painter.drawImage(at, atDeviceScale);
        return;
    }
    // Qt's raster engine copies 32-bit pixels straight to the screen, but converts others as it
    // draws them, spreading that over its thread pool for larger areas. Three-byte pictures are
    // converted here instead, on this thread, band by band and only where the clip exposes them.
    QRect part = image.rect();
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect().translated(-at);
        part &= QRectF(clip.topLeft() * ratio, clip.size() * ratio).toAlignedRect();
    }
    if (part.isEmpty())
        return;
    constexpr int BandPixels = 32768; // well below where Qt converts an image in parallel
    const int bandRows = std::max(1, BandPixels / part.width());
    for (int y = part.top(); y <= part.bottom(); y += bandRows) {
        const int rows = std::min(bandRows, part.bottom() + 1 - y);
        const QImage band(image.constScanLine(y) + part.left() * 3, part.width(), rows,
                          image.bytesPerLine(), QImage::Format_RGB888);
        QImage shown = band.convertToFormat(QImage::Format_RGB32);
        shown.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(at) + QPointF(part.left(), y) / ratio, shown);
    }
}
