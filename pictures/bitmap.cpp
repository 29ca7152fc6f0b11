#include "bitmap.h"

#include "dib.h"
#include "exception.h"

namespace {

constexpr qsizetype FileHeaderSize = 14; // "BM", file size, two reserved words, pixel offset

// True when `available` bytes hold the pixels. Compressed pixels have no size of their own:
// they are taken to fit only when `anyCompressed` and there is a byte.
bool PixelsFit(const DibFormat& format, qint64 available, bool anyCompressed) {
    if (format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4)
        return anyCompressed && available > 0;
    return DibPixelsFit(format, format.height, available);
}

// The picture in a bitmap file, or a null image when the file is not one that we show.
QImage ReadBitmapFile(QByteArrayView file) {
    if (file.size() < FileHeaderSize || file[0] != 'B' || file[1] != 'M')
        return {};
    DibFormat format;
    if (!ReadDibFormat(file.sliced(FileHeaderSize), format) ||
        !PictureSizeAllowed(format.width, format.height))
        return {};

    // The file header says where the pixels start, but writers have left that 0, pointed it
    // into a colour table shorter than the one the header declares, or pointed it at the table
    // as if there were none: trust it only between the headers and the end of the file, and
    // within the declared table only when the pixels do not fit after the whole table.
    const qint64 tableStart = FileHeaderSize + format.paletteOffset;
    qint64 entries = format.paletteEntries;
    const qint64 tableEnd = tableStart + entries * format.paletteEntrySize;
    const qint64 stated = ReadU32(file, 10);
    qint64 pixels = tableEnd;
    if (stated >= tableStart && stated <= file.size() &&
        (stated >= tableEnd || !PixelsFit(format, file.size() - tableEnd, stated == tableStart))) {
        pixels = stated;
        if (stated < tableEnd)
            entries = (stated - tableStart) / format.paletteEntrySize;
    }
    if (pixels > file.size())
        return {};

    QList<QRgb> palette;
    if (format.bitCount <= 8)
        palette = ReadDibPalette(file.sliced(tableStart), entries, format);
    const QByteArrayView bits = file.sliced(pixels);
    if (format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4)
        return DecodeDibRle(format, palette, bits);
    // Held for the whole run: three bytes a pixel, as a JPEG's colours, not four.
    return DecodeDibPixels(format, palette, bits, format.height, DibColour::Rgb888);
}

} // namespace

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

void TBitmap::LoadFromBytes(const QByteArray& data) {
    QImage image = ReadBitmapFile(data);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    m_image = std::move(image);
}

int TBitmap::Width() const {
    return m_image.width();
}
int TBitmap::Height() const {
    return m_image.height();
}

void TBitmap::Draw(QPainter& painter, QPoint at, QSize) {
    DrawUnscaled(painter, at, m_image);
}
