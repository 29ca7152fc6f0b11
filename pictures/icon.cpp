#include "icon.h"

#include "dib.h"
#include "exception.h"

#include <algorithm>
#include <cstdlib>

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

quint32 ReadBigEndianU32(QByteArrayView data, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(data.data()) + at;
    return static_cast<quint32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Icons for Windows Vista and later may hold PNG files, mostly for their 256-pixel image.
QImage ReadPngImage(QByteArrayView data, qint64& budget) {
    if (data.size() < 24 || data.sliced(12, 4) != QByteArrayView("IHDR"))
        return {};
    if (!Charge(ReadBigEndianU32(data, 16), ReadBigEndianU32(data, 20), budget))
        return {};
    const QImage image = QImage::fromData(data, "PNG");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

bool AnyAlpha(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](QRgb c) { return qAlpha(c) != 0; }))
            return true;
    }
    return false;
}

// A bitmap image: its header's height counts the colour rows and the mask rows that follow them.
QImage ReadDibImage(QByteArrayView data, qint64& budget, int& bitCount) {
    DibFormat format;
    if (!ReadDibFormat(data, format) || format.compression == DibCompression::Rle8 ||
        format.compression == DibCompression::Rle4)
        return {};
    bitCount = format.bitCount;
    const int width = format.width;
    const int height = format.height / 2;
    if (height == 0 || !Charge(width, height, budget))
        return {};
    const qint64 tableEnd = format.paletteOffset + format.paletteEntries * format.paletteEntrySize;
    if (tableEnd > data.size())
        return {};
    QList<QRgb> palette;
    if (bitCount <= 8)
        palette = ReadDibPalette(data.sliced(format.paletteOffset), format.paletteEntries, format);
    const QByteArrayView bits = data.sliced(tableEnd);
    QImage image = DecodeDibPixels(format, palette, bits, height, true);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32);

    // Since Windows XP a 32-bit image carries its own alpha and its mask is only for older
    // systems; some writers leave the mask out. An alpha channel of all zeroes is none.
    if (bitCount == 32 && format.compression == DibCompression::None && AnyAlpha(image))
        return image;

    const qint64 maskStart = DibStride(width, bitCount) * height;
    const qint64 maskStride = DibStride(width, 1);
    if (bits.size() - maskStart < maskStride * (height - 1) + (width + 7) / 8)
        return {};
    const auto* mask = reinterpret_cast<const uchar*>(bits.data()) + maskStart;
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

// True when `a` is a better image to draw than `b`: nearer the standard icon size, then the
// smaller of two as near (a card cell clips what is larger), then the deeper colour.
bool Better(const QImage& a, int aBits, const QImage& b, int bBits) {
    auto distance = [](const QImage& i) {
        return std::abs(i.width() - StandardIconSize) + std::abs(i.height() - StandardIconSize);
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
    if (file.size() < DirectorySize || ReadU16(file, 0) != 0 || ReadU16(file, 2) != IconType)
        throw invalid();
    const int count = ReadU16(file, 4);
    if (count == 0 || file.size() < DirectorySize + count * EntrySize)
        throw invalid();

    // An image that cannot be read is left out; the file fails only when none can be read.
    QList<QImage> images;
    int chosen = -1;
    int chosenBits = 0;
    qint64 budget = MaxPicturePixels;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = DirectorySize + i * EntrySize;
        const qint64 size = ReadU32(file, entry + 8);
        const qint64 offset = ReadU32(file, entry + 12);
        if (size == 0 || offset >= file.size())
            continue;
        const QByteArrayView bytes = file.sliced(offset, std::min(size, file.size() - offset));
        int bitCount = 32;
        const QImage image = bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n"))
                                 ? ReadPngImage(bytes, budget)
                                 : ReadDibImage(bytes, budget, bitCount);
        if (image.isNull())
            continue;
        if (chosen < 0 || Better(image, bitCount, images[chosen], chosenBits)) {
            chosen = static_cast<int>(images.size());
            chosenBits = bitCount;
        }
        images.append(image);
    }
    if (images.isEmpty())
        throw invalid();
    m_images = std::move(images);
    m_chosen = chosen;
}

int TIcon::Width() const {
    return m_chosen < 0 ? 0 : m_images[m_chosen].width();
}
int TIcon::Height() const {
    return m_chosen < 0 ? 0 : m_images[m_chosen].height();
}

void TIcon::Draw(QPainter& painter, QPoint at, QSize) {
    if (m_chosen >= 0)
        DrawUnscaled(painter, at, m_images[m_chosen]);
}
