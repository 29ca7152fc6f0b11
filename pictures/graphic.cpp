#include "graphic.h"

#include <QPaintDevice>
#include <QPainter>

bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width >= 0 && height >= 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

void DrawUnscaled(QPainter& painter, QPoint at, const QImage& image) {
    if (image.isNull())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (qFuzzyCompare(image.devicePixelRatio(), ratio)) {
        painter.drawImage(at, image);
        return;
    }
    QImage atDeviceScale = image; // shallow: only the ratio differs
    atDeviceScale.setDevicePixelRatio(ratio);
    painter.drawImage(at, atDeviceScale);
}
