#pragma once

#include "graphic.h"

// A Windows bitmap (.bmp). A file it rejects fails with "Bitmap image is not valid".
// Drawn opaque, as the system draws bitmaps: the fourth byte of 32-bit pixels is not used.
class TBitmap : public TGraphic {
public:
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};
