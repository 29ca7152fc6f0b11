#pragma once

#include "graphic.h"

#include <QList>

// A Windows icon (.ico). A file it rejects fails with "Icon image is not valid".
// Drawn, it shows the image closest to the system's standard icon size (32x32) at its own size,
// transparent where its mask or alpha says so; of two as close the smaller, of two the same
// size the one with more colours. Images that cannot be read are left out; the file is rejected
// when none can be read.
class TIcon : public TGraphic {
public:
    std::unique_ptr<TGraphic> Clone() const override;
    // Tests every image's header and that its data is all there; pixels are decoded only when
    // they are asked for, so a large icon costs little until it is shown.
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

    // Every image of the icon, decoded now, in file order.
    QList<QImage> Images() const;
    // The sizes of those images, and one of them decoded now. Decoding throws std::bad_alloc
    // when memory runs out.
    QList<QSize> Sizes() const;
    QImage Image(int index) const;
    // Index into Images() of the image that is drawn; -1 when empty.
    int Chosen() const { return m_chosen; }

private:
    struct Entry {
        qsizetype offset = 0;
        qsizetype size = 0;
        int width = 0;
        int height = 0;
    };
    QImage Decode(const Entry& entry) const;

    QByteArray m_data;
    QList<Entry> m_entries; // the readable images, in file order
    int m_chosen = -1;
    QImage m_shown; // the chosen image, once drawn
    bool m_decoded = false;
};
