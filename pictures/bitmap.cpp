#include "bitmap.h"

#include "byte_reader.h"
#include "errors.h"

#include <QPainter>

#include <new>

namespace {

constexpr qsizetype FileHeaderSize = 14; // "BM", file size, two reserved words, pixel offset

bool Compressed(const DibFormat& format) {
    return format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4;
}

// True when `available` bytes hold the pixels. Compressed pixels have no size of their own:
// they are taken to fit only when `anyCompressed` and there is a byte.
bool PixelsFit(const DibFormat& format, qint64 available, bool anyCompressed) {
    if (Compressed(format))
        return anyCompressed && available > 0;
    return DibPixelsFit(format, format.height, available);
}

struct BitmapLayout {
    DibFormat format;
    QList<QRgb> palette;
    qsizetype pixels = 0;
};

// Reads and tests a bitmap file's headers, colour table and the size of its pixels, as
// decoding would; false when the file is not one that we show.
bool ReadBitmapLayout(QByteArrayView file, BitmapLayout& layout) {
    if (file.size() < FileHeaderSize || file[0] != 'B' || file[1] != 'M')
        return false;
    DibFormat& format = layout.format;
    if (!ReadDibFormat(file.sliced(FileHeaderSize), format))
        return false;

    // The file header says where the pixels start, but writers have left that 0, pointed it
    // into a colour table shorter than the one the header declares, or pointed it at the table
    // as if there were none: trust it only between the headers and the end of the file, and
    // within the declared table only when the pixels do not fit after the whole table.
    const qint64 tableStart = FileHeaderSize + format.paletteOffset;
    qint64 entries = format.paletteEntries;
    const qint64 tableEnd = tableStart + entries * format.paletteEntrySize;
    const qint64 stated = TByteReader(file).U32(10);
    qint64 pixels = tableEnd;
    if (stated >= tableStart && stated <= file.size() &&
        (stated >= tableEnd || !PixelsFit(format, file.size() - tableEnd, stated == tableStart))) {
        pixels = stated;
        if (stated < tableEnd)
            entries = (stated - tableStart) / format.paletteEntrySize;
    }
    if (pixels > file.size())
        return false;
    if (!Compressed(format) && !DibPixelsFit(format, format.height, file.size() - pixels))
        return false;

    if (format.bitCount <= 8)
        layout.palette = ReadDibPalette(file.sliced(tableStart), entries, format);
    layout.pixels = static_cast<qsizetype>(pixels);
    return true;
}

} // namespace

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    copy->m_data = m_data;
    copy->m_format = m_format;
    copy->m_palette = m_palette;
    copy->m_pixels = m_pixels;
    return copy;
}

void TBitmap::LoadFromBytes(const QByteArray& data) {
    BitmapLayout layout;
    if (!ReadBitmapLayout(data, layout))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    m_data = data;
    m_format = layout.format;
    m_palette = std::move(layout.palette);
    m_pixels = layout.pixels;
    m_shown = QImage();
    m_decoded = false;
}

QImage TBitmap::Image(QSize limit) const {
    if (m_format.width <= 0)
        return {};
    const QByteArrayView bits = QByteArrayView(m_data).sliced(m_pixels);
    // The file was tested at load: a null image here is memory that ran out.
    QImage image = Compressed(m_format) ? DecodeDibRle(m_format, m_palette, bits, limit)
                                        : DecodeDibPixels(m_format, m_palette, bits,
                                                          m_format.height, DibColour::Rgb32, limit);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

void TBitmap::Draw(QPainter& painter, QPoint at, QSize visible) {
    if (!m_decoded) {
        m_decoded = true; // a failure is shown once; later repaints show nothing
        // Palette pictures become 32-bit here, once: only the part that is seen, which Qt then
        // draws without converting it at every repaint.
        m_shown = Converted(Image(DeviceLimit(painter, visible)), QImage::Format_RGB32);
    }
    DrawUnscaled(painter, at, m_shown);
}
