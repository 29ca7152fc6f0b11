#include "graphic.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width >= 0 && height >= 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

QImage Converted(const QImage& image, QImage::Format format) {
    QImage converted = image.convertToFormat(format);
    if (converted.isNull() && !image.isNull())
        throw std::bad_alloc();
    return converted;
}

qreal DeviceRatio(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

QSize DeviceLimit(const QPainter& painter, QSize visible) {
    if (visible.isEmpty())
        return {};
    const qreal ratio = DeviceRatio(painter);
    return QSize(static_cast<int>(std::ceil(visible.width() * ratio)),
                 static_cast<int>(std::ceil(visible.height() * ratio)));
}

void DrawUnscaled(QPainter& painter, QPoint at, const QImage& image, QPoint offset) {
    if (image.isNull())
        return;
    const qreal ratio = DeviceRatio(painter);
    const QPointF origin = QPointF(at) + QPointF(offset) / ratio;
    // Qt's raster engine copies or blends these straight to the screen; any other format it
    // converts as it draws, spreading that over its thread pool for a card-sized picture or
    // larger, at every repaint. Even these it spreads over the pool from 96 rows: they are
    // drawn in bands too, without a conversion.
    const bool direct = image.format() == QImage::Format_RGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    if (image.depth() < 8) {
        if (qFuzzyCompare(image.devicePixelRatio(), ratio)) {
            painter.drawImage(origin, image);
            return;
        }
        QImage atDeviceScale = image; // shallow: only the ratio differs
        atDeviceScale.setDevicePixelRatio(ratio);
        painter.drawImage(origin, atDeviceScale);
        return;
    }
    // Others are converted here, on this thread; all are drawn band by band and only where the
    // clip exposes them.
    QRect part = image.rect();
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect().translated(-origin);
        part &= QRectF(clip.topLeft() * ratio, clip.size() * ratio).toAlignedRect();
    }
    if (part.isEmpty())
        return;
    const QImage::Format shownFormat =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QList<QRgb> colours = image.colorTable();
    const int bytesPerPixel = image.depth() / 8;
    // Qt converts an image of 128 Ki pixels or more in parallel, and spreads a fill of more
    // than 95 spans (a row of the band crosses the clip once per rectangle of a repaint's
    // region) over its thread pool.
    constexpr int BandPixels = 32768;
    constexpr int BandRows = 16;
    const int bandRows = std::clamp(BandPixels / part.width(), 1, BandRows);
    for (int y = part.top(); y <= part.bottom(); y += bandRows) {
        const int rows = std::min(bandRows, part.bottom() + 1 - y);
        QImage band(image.constScanLine(y) + part.left() * bytesPerPixel, part.width(), rows,
                    image.bytesPerLine(), image.format());
        if (!colours.isEmpty())
            band.setColorTable(colours);
        QImage shown = direct ? band : band.convertToFormat(shownFormat);
        shown.setDevicePixelRatio(ratio);
        painter.drawImage(origin + QPointF(part.left(), y) / ratio, shown);
    }
}
