#pragma once

#include "dib.h"
#include "graphic.h"

// A Windows bitmap (.bmp). A file it rejects fails with "Bitmap image is not valid".
// Drawn opaque, as the system draws bitmaps: the fourth byte of 32-bit pixels is not used.
// Loading tests the file and keeps its bytes; a drawing decodes only what it shows, at the
// first drawing of each copy, so a large picture costs little but its bytes.
class TBitmap : public TGraphic {
public:
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override { return m_format.width; }
    int Height() const override { return m_format.height; }
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

    // The picture decoded now, no more than `limit` from its top-left (empty: all of it).
    // Throws std::bad_alloc when memory runs out.
    QImage Image(QSize limit = {}) const;

private:
    QByteArray m_data;
    DibFormat m_format;
    QList<QRgb> m_palette;
    qsizetype m_pixels = 0; // where the pixels start in m_data
    QImage m_shown;         // what the first drawing decoded
    bool m_decoded = false;
};
