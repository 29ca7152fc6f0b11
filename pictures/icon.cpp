#include "icon.h"

#include "byte_reader.h"
#include "dib.h"
#include "errors.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr qsizetype DirectorySize = 6; // reserved word, type, image count
constexpr qsizetype EntrySize = 16;    // sizes, colours, planes, depth, byte count, offset
constexpr quint16 IconType = 1;        // 2 is a cursor
constexpr int StandardIconSize = 32;

// Takes width × height from what all images of one file may allocate together, so that a
// directory naming the same large image many times cannot exhaust memory.
bool Charge(qint64 width, qint64 height, qint64& budget) {
    if (!PictureSizeAllowed(width, height) || width * height > budget)
        return false;
    budget -= width * height;
    return true;
}

// Icons for Windows Vista and later may hold PNG files, mostly for their 256-pixel image.
QImage ReadPngImage(QByteArrayView data, qint64& budget) {
    TByteReader header(data);
    const bool described = header.Bytes(12, 4) == QByteArrayView("IHDR");
    const qint64 width = header.U32BigEndian(16);
    const qint64 height = header.U32BigEndian(20);
    if (!header.Ok() || !described || !Charge(width, height, budget))
        return {};
    const QImage image = QImage::fromData(data, "PNG");
    if (image.isNull()) {
        // Qt tells no more than that it failed: when a picture of the stated size cannot be
        // had either, it was memory that ran out, not the file. An empty size is the file's.
        if (width > 0 && height > 0 &&
            QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32)
                .isNull())
            throw std::bad_alloc();
        return image;
    }
    return Converted(image, QImage::Format_ARGB32);
}

// Where an icon's bitmap image keeps its parts, read from its header alone.
struct DibImageLayout {
    DibFormat format;
    int height = 0;       // colour rows: the header's height counts the mask rows too
    qint64 tableEnd = 0;  // where the pixels start
    bool hasMask = false; // the mask rows are all there
};

// Since Windows XP a 32-bit image carries its own alpha and its mask is only for older systems;
// some writers leave the mask out. An alpha channel of all zeroes is none.
bool OwnAlpha(const DibFormat& format) {
    return format.bitCount == 32 && format.compression == DibCompression::None;
}

bool AnyAlphaByte(QByteArrayView bits, int width, int height) {
    const auto* p = reinterpret_cast<const uchar*>(bits.data());
    const qint64 pixels = qint64(width) * height; // 32-bit rows have no padding
    for (qint64 i = 0; i < pixels; ++i)
        if (p[4 * i + 3] != 0)
            return true;
    return false;
}

// Tests a bitmap image as decoding it would, without decoding it: its header, its size within
// the budget, and that its colour table, pixels and (unless it has alpha) mask are all there.
bool TestDibImage(QByteArrayView data, qint64& budget, DibImageLayout& layout) {
    DibFormat& format = layout.format;
    if (!ReadDibFormat(data, format) || format.compression == DibCompression::Rle8 ||
        format.compression == DibCompression::Rle4)
        return false;
    const int width = format.width;
    const int height = layout.height = format.height / 2;
    if (height == 0 || !Charge(width, height, budget))
        return false;
    layout.tableEnd = format.paletteOffset + format.paletteEntries * format.paletteEntrySize;
    if (layout.tableEnd > data.size())
        return false;
    const QByteArrayView bits = data.sliced(layout.tableEnd);
    if (!DibPixelsFit(format, height, bits.size()))
        return false;
    const qint64 maskStart = DibStride(width, format.bitCount) * height;
    layout.hasMask = DibPixelsFit(width, 1, height, bits.size() - maskStart);
    return layout.hasMask || (OwnAlpha(format) && AnyAlphaByte(bits, width, height));
}

QImage DecodeDibImage(QByteArrayView data) {
    DibImageLayout layout;
    qint64 budget = MaxPicturePixels;
    if (!TestDibImage(data, budget, layout))
        return {};
    const DibFormat& format = layout.format;
    const int width = format.width;
    const int height = layout.height;
    QList<QRgb> palette;
    if (format.bitCount <= 8)
        palette = ReadDibPalette(data.sliced(format.paletteOffset), format.paletteEntries, format);
    const QByteArrayView bits = data.sliced(layout.tableEnd);
    QImage image = DecodeDibPixels(format, palette, bits, height, DibColour::KeepAlpha);
    if (image.isNull()) // the test above found all the bytes there: memory ran out
        throw std::bad_alloc();
    image = Converted(image, QImage::Format_ARGB32);
    // Without its mask the image passed the test only because it has alpha.
    if (OwnAlpha(format) && (!layout.hasMask || AnyAlphaByte(bits, width, height)))
        return image;

    const qint64 maskStride = DibStride(width, 1);
    const auto* mask =
        reinterpret_cast<const uchar*>(bits.data()) + DibStride(width, format.bitCount) * height;
    for (int y = 0; y < height; ++y, mask += maskStride) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(format.topDown ? y : height - 1 - y));
        for (int x = 0; x < width; ++x) {
            // A set bit lets the background through; with a non-black colour Windows would
            // invert the background there, which only cursors use: it is taken as transparent.
            const bool clear = (mask[x >> 3] >> (7 - (x & 7))) & 1;
            line[x] = clear ? 0 : line[x] | 0xFF000000;
        }
    }
    return image;
}

bool IsPng(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n"));
}

// True when an image of size `a` is a better one to draw than one of size `b`: nearer the
// standard icon size, then the smaller of two as near (a card cell clips what is larger), then
// the deeper colour.
bool Better(QSize a, int aBits, QSize b, int bBits) {
    auto distance = [](QSize s) {
        return std::abs(s.width() - StandardIconSize) + std::abs(s.height() - StandardIconSize);
    };
    if (distance(a) != distance(b))
        return distance(a) < distance(b);
    const qint64 aArea = qint64(a.width()) * a.height();
    const qint64 bArea = qint64(b.width()) * b.height();
    if (aArea != bArea)
        return aArea < bArea;
    return aBits > bBits;
}

} // namespace

std::unique_ptr<TGraphic> TIcon::Clone() const {
    return std::make_unique<TIcon>(*this);
}

void TIcon::LoadFromBytes(const QByteArray& data) {
    const QByteArrayView file(data);
    const auto invalid = [] { return EInvalidGraphic(QStringLiteral("Icon image is not valid")); };
    TByteReader directory(file);
    const bool icon = directory.U16(0) == 0 && directory.U16(2) == IconType;
    const int count = directory.U16(4);
    if (!directory.Ok() || !icon || count == 0 ||
        !directory.Need(DirectorySize, qint64(count) * EntrySize))
        throw invalid();

    // An image that cannot be read is left out; the file fails only when none can be read.
    QList<Entry> entries;
    int chosen = -1;
    int chosenBits = 0;
    qint64 budget = MaxPicturePixels;
    qsizetype extent = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = DirectorySize + i * EntrySize;
        const qint64 size = directory.U32(at + 8);
        const qint64 offset = directory.U32(at + 12);
        if (size == 0 || offset >= file.size())
            continue;
        const QByteArrayView bytes = file.sliced(offset, std::min(size, file.size() - offset));
        Entry entry{offset, bytes.size()};
        int bitCount = 32;
        if (IsPng(bytes)) {
            // Only decoding tells whether a PNG can be read.
            const QImage image = ReadPngImage(bytes, budget);
            if (image.isNull())
                continue;
            entry.width = image.width();
            entry.height = image.height();
        } else {
            DibImageLayout layout;
            if (!TestDibImage(bytes, budget, layout))
                continue;
            bitCount = layout.format.bitCount;
            entry.width = layout.format.width;
            entry.height = layout.height;
        }
        const QSize shape(entry.width, entry.height);
        if (chosen < 0 ||
            Better(shape, bitCount, QSize(entries[chosen].width, entries[chosen].height),
                   chosenBits)) {
            chosen = static_cast<int>(entries.size());
            chosenBits = bitCount;
        }
        extent = std::max(extent, entry.offset + entry.size);
        entries.append(entry);
    }
    if (entries.isEmpty())
        throw invalid();
    // Only what the images occupy is kept.
    m_data = extent < data.size() ? data.left(extent) : data;
    m_entries = std::move(entries);
    m_chosen = chosen;
    m_shown = QImage();
    m_decoded = false;
}

QImage TIcon::Decode(const Entry& entry) const {
    const QByteArrayView bytes = QByteArrayView(m_data).sliced(entry.offset, entry.size);
    if (IsPng(bytes)) {
        qint64 budget = MaxPicturePixels;
        return ReadPngImage(bytes, budget);
    }
    return DecodeDibImage(bytes);
}

QList<QImage> TIcon::Images() const {
    QList<QImage> images;
    images.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        images.append(Decode(entry));
    return images;
}

QList<QSize> TIcon::Sizes() const {
    QList<QSize> sizes;
    sizes.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        sizes.append(QSize(entry.width, entry.height));
    return sizes;
}

QImage TIcon::Image(int index) const {
    return index >= 0 && index < m_entries.size() ? Decode(m_entries[index]) : QImage();
}

int TIcon::Width() const {
    return m_chosen < 0 ? 0 : m_entries[m_chosen].width;
}
int TIcon::Height() const {
    return m_chosen < 0 ? 0 : m_entries[m_chosen].height;
}

void TIcon::Draw(QPainter& painter, QPoint at, QSize) {
    if (m_chosen < 0)
        return;
    if (!m_decoded) {
        m_decoded = true;
        // Premultiplied: the one format with alpha that Qt blends directly, without
        // converting each row (on its thread pool for a card-sized image) at every repaint.
        m_shown = Converted(Decode(m_entries[m_chosen]), QImage::Format_ARGB32_Premultiplied);
    }
    DrawUnscaled(painter, at, m_shown);
}
