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
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

    // Every image of the icon, decoded, in file order (for the window icon).
    const QList<QImage>& Images() const { return m_images; }
    // Index into Images() of the image that is drawn; -1 when empty.
    int Chosen() const { return m_chosen; }

private:
    QList<QImage> m_images;
    int m_chosen = -1;
};
