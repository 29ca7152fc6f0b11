// Any bytes as an icon file: loading either fails with the reader's own error or gives a
// picture that draws into a card cell.
#include "pictures/exception.h"
#include "pictures/icon.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIcon picture;
    try {
        picture.LoadFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    QImage cell(105, 105, QImage::Format_ARGB32_Premultiplied);
    cell.fill(0);
    QPainter painter(&cell);
    picture.Draw(painter, QPoint(0, 0), cell.size());
    return 0;
}
