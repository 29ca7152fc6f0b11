#pragma once

#include "pictures/graphic.h"

#include <QHash>

struct TMetafileData;

// A Windows metafile (.wmf, placeable or plain) or enhanced metafile (.emf). The whole file is
// tested at load; a file it rejects fails with "Metafile is not valid".
//
// Its size: a placeable metafile's bounding box at 96 pixels per inch; an enhanced metafile's
// frame (right minus left, in 0.01 mm) at 96 pixels per inch; a plain metafile's first window
// extent, one unit a pixel, or, without one, the extent of what it draws from its window
// origin. Drawing is vector drawing at device resolution, shapes without anti-aliasing.
class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    TMetafile(const TMetafile& other);
    TMetafile& operator=(const TMetafile&) = delete;
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

private:
    std::shared_ptr<const TMetafileData> m_data; // parsed records, shared by copies: never change
    QHash<quint32, QImage> m_bitmaps;            // decoded bitmaps by record, this copy's own
};
