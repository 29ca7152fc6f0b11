#pragma once

#include "graphic.h"

// A Windows bitmap (.bmp). A file it rejects fails with "Bitmap image is not valid".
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
