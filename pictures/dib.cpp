/*
 * Turns device-independent bitmaps, as found in bitmap files, into QImages. ReadDibFormat comes
 * first and fills the DibFormat that the other functions work from; DibPixelsFit tests sizes
 * against the bytes at hand, and ReadDibPalette supplies the colours for pictures of up to 8 bits.
 * DecodeDibPixels then handles pixels stored in full rows and DecodeDibRle the run-length forms.
 * Both can decode just the top-left part of a picture and return a null image when memory runs
 * out.
 */
#include "dib.h"

#include "byte_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>

namespace {

// Header sizes; each later Windows header extends the one before it.
constexpr quint32 CoreHeaderSize = 12; // OS/2 1.x and Windows 2: 16-bit sizes, 3-byte palette
constexpr quint32 InfoHeaderSize = 40;
constexpr quint32 V2HeaderSize = 52; // adds the colour masks
constexpr quint32 V3HeaderSize = 56; // adds an alpha mask
constexpr quint32 Os2HeaderSize = 64;
constexpr quint32 V4HeaderSize = 108;
constexpr quint32 V5HeaderSize = 124;

constexpr quint32 BiRgb = 0;
constexpr quint32 BiRle8 = 1;
constexpr quint32 BiRle4 = 2;
constexpr quint32 BiBitFields = 3; // on OS/2 headers this number means Huffman coding instead

constexpr qsizetype MasksSize = 12;

// True when the set bits of a mask form one unbroken stretch. Shifted down, such a mask is one
// less than a power of two: 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0, while 0x05 & 0x06 leaves 4.
// Zero is answered first because its shift would be 32, which is undefined.
bool Contiguous(quint32 mask) {
    if (mask == 0)
        return true;
    const quint32 low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

// This header has no compression field and its sizes are unsigned, so the picture is always
// uncompressed and stored bottom-up.
bool ReadCoreHeader(TByteReader& header, DibFormat& format) {
    format.width = header.U16(4);
    format.height = header.U16(6);
    format.topDown = false;
    format.bitCount = header.U16(10);
    // A failed read gives 0 and marks the reader, so one test covers the three reads above.
    if (!header.Ok())
        return false;
    format.compression = DibCompression::None;
    format.paletteOffset = CoreHeaderSize;
    format.paletteEntrySize = 3;
    const int b = format.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 24)
        return false;
    format.paletteEntries = b <= 8 ? 1 << b : 0;
    return format.width > 0 && format.height > 0;
}

// One colour channel of a 16- or 32-bit pixel, widened to eight bits.
class Channel {
public:
    // Up to eight bits, all widened values are worked out beforehand, at most 256 of them, so that
    // a pixel costs one lookup. Wider channels need no table, as their top eight bits are used.
    explicit Channel(quint32 mask)
        : m_mask(mask), m_shift(mask ? std::countr_zero(mask) : 0), m_bits(std::popcount(mask)) {
        if (m_bits > 8)
            return;
        for (quint32 v = 0; v < (1u << m_bits); ++v)
            m_widened[v] = Widen(v);
    }

    // With mask 0x7C00, pixel 0x4000 gives 16 after the shift, and the table makes that 132. A
    // ten-bit channel drops its two lowest bits, so 1023 becomes 255. The mask must be contiguous,
    // or the shifted value could fall outside the table.
    int operator()(quint32 pixel) const {
        const quint32 v = (pixel & m_mask) >> m_shift;
        return m_bits <= 8 ? m_widened[v] : static_cast<int>(v >> (m_bits - 8));
    }

private:
    // Repeats the bits so that the largest value becomes 255: five bits 10000 give 10000100.
    int Widen(quint32 v) const {
        // An absent channel reads as 0. Without this test the loop below would never end, since it
        // advances by m_bits.
        if (m_bits == 0)
            return 0;
        quint32 wide = 0;
        int filled = 0;
        while (filled < 8) {
            wide = wide << m_bits | v;
            filled += m_bits;
        }
        // Drops the surplus low bits: five bits are repeated to ten, then shifted right by two.
        return static_cast<int>(wide >> (filled - 8));
    }

    quint32 m_mask;
    int m_shift;
    int m_bits;
    std::array<uchar, 256> m_widened{};
};

} // namespace

namespace {

template <typename T> bool OneOf(T value, std::initializer_list<T> values) {
    return std::ranges::find(values, value) != values.end();
}

bool ReadUncompressed(DibFormat& format) {
    const int b = format.bitCount;
    if (!OneOf(b, {1, 4, 8, 16, 24, 32}))
        return false;
    format.compression = DibCompression::None;
    // Without masks in the file, 16-bit pixels have five bits for each colour, and DecodeDibPixels
    // reads them through these masks. It takes uncompressed 32-bit pixels byte by byte, in the
    // same order as the masks below.
    if (b == 16) {
        format.redMask = 0x7C00;
        format.greenMask = 0x03E0;
        format.blueMask = 0x001F;
    } else if (b == 32) {
        format.redMask = 0xFF0000;
        format.greenMask = 0x00FF00;
        format.blueMask = 0x0000FF;
    }
    return true;
}

bool ReadRunLength(quint32 compression, DibFormat& format) {
    const bool rle8 = compression == BiRle8;
    // Runs are stored from the bottom row up, and DecodeDibRle places them that way, so a top-down
    // header is refused.
    if (format.bitCount != (rle8 ? 8 : 4) || format.topDown)
        return false;
    format.compression = rle8 ? DibCompression::Rle8 : DibCompression::Rle4;
    return true;
}

bool ReadBitFields(TByteReader& header, quint32 size, DibFormat& format) {
    if (size == Os2HeaderSize || (format.bitCount != 16 && format.bitCount != 32))
        return false;
    // The masks follow the oldest header and are part of the later ones, at the same place.
    if (size == InfoHeaderSize)
        format.paletteOffset = InfoHeaderSize + MasksSize;
    format.compression = DibCompression::BitFields;
    format.redMask = header.U32(InfoHeaderSize);
    format.greenMask = header.U32(InfoHeaderSize + 4);
    format.blueMask = header.U32(InfoHeaderSize + 8);
    // After a 40-byte header the masks lie beyond what the caller tested, hence the new check of
    // the reader. Channel needs unbroken masks.
    return header.Ok() && Contiguous(format.redMask) && Contiguous(format.greenMask) &&
           Contiguous(format.blueMask);
}

// Relies on bitCount, topDown and paletteOffset being set already: the readers it calls test the
// first two and may change the last.
bool ReadCompression(TByteReader& header, quint32 size, DibFormat& format) {
    const quint32 compression = header.U32(16);
    switch (compression) {
    case BiRgb:
        return ReadUncompressed(format);
    case BiRle8:
    case BiRle4:
        return ReadRunLength(compression, format);
    case BiBitFields:
        return ReadBitFields(header, size, format);
    default:
        return false; // JPEG and PNG inside a bitmap are for printers only
    }
}

} // namespace

// On false the format may be partly filled and must not be used.
bool ReadDibFormat(QByteArrayView data, DibFormat& format) {
    format = DibFormat();
    TByteReader header(data);
    const quint32 size = header.U32(0);
    if (!header.Ok())
        return false;
    if (size == CoreHeaderSize)
        return ReadCoreHeader(header, format);
    if (!OneOf(size, {InfoHeaderSize, V2HeaderSize, V3HeaderSize, Os2HeaderSize, V4HeaderSize,
                      V5HeaderSize}))
        return false;
    // Every field below lies within the header (the masks of the oldest one are asked for
    // where they are read): one test for them all.
    if (!header.Need(0, size))
        return false;

    const qint32 width = header.I32(4);
    const qint32 height = header.I32(8);
    // The smallest 32-bit number has no positive counterpart, so negating it below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    format.width = width;
    // A negative height means that the top row is stored first: -2 becomes two rows with topDown
    // set.
    format.height = height < 0 ? -height : height;
    format.topDown = height < 0;
    format.bitCount = header.U16(14);
    format.paletteOffset = size;
    format.paletteEntrySize = 4;
    if (!ReadCompression(header, size, format))
        return false;

    const quint32 used = header.U32(32);
    const int b = format.bitCount;
    // A stated 0 stands for the full table, 256 entries at 8 bits, and for none above 8 bits. A
    // stated number is passed on as it is, even if larger than the depth can use; ReadDibPalette
    // limits what it reads.
    format.paletteEntries = used ? used : (b <= 8 ? 1 << b : 0);
    return true;
}

bool DibPixelsFit(const DibFormat& format, qint64 rows, qint64 available) {
    return DibPixelsFit(format.width, format.bitCount, rows, available);
}

// The last row may lack its padding. With 3 pixels of 24 bits a row takes 12 bytes but the last
// needs only 9, so two rows fit in 21 bytes, (21 - 9) / 12 being 1, and not in 20.
bool DibPixelsFit(qint64 width, int bitCount, qint64 rows, qint64 available) {
    if (rows <= 0 || available < 0)
        return false;
    const qint64 stride = DibStride(width, bitCount);
    const qint64 lastRow = (width * bitCount + 7) / 8;
    // Divided, not multiplied: a header may state sizes whose product overflows.
    return available >= lastRow && (available - lastRow) / stride >= rows - 1;
}

// The result has a colour for each value a pixel can take, so no index falls outside it; entries
// the file lacks are black. A 4-bit picture with two entries gets 16 colours, 14 of them black.
// Meant for depths of up to 8 bits.
QList<QRgb> ReadDibPalette(QByteArrayView data, qint64 entries, const DibFormat& format) {
    const int size = 1 << format.bitCount;
    // The least of what the header states, what the depth can address and what the data holds
    // whole.
    const qint64 present = std::min({entries, static_cast<qint64>(size),
                                     static_cast<qint64>(data.size() / format.paletteEntrySize)});
    QList<QRgb> palette(size, qRgb(0, 0, 0));
    const auto* p = reinterpret_cast<const uchar*>(data.data());
    for (qint64 i = 0; i < present; ++i, p += format.paletteEntrySize)
        palette[i] = qRgb(p[2], p[1], p[0]);
    return palette;
}

namespace {

// The part of a `width` x `height` picture that `limit` leaves.
QSize Limited(int width, int height, QSize limit) {
    // A limit with either side zero or negative counts as empty and leaves the whole picture.
    if (limit.isEmpty())
        return QSize(width, height);
    return QSize(std::min(width, limit.width()), std::min(height, limit.height()));
}

} // namespace

// The rows to decode are given apart from the format's height. A null image means that the bits
// are too few or that the image could not be allocated.
QImage DecodeDibPixels(const DibFormat& format, const QList<QRgb>& palette, QByteArrayView bits,
                       int rows, DibColour colour, QSize limit) {
    const int bitCount = format.bitCount;
    const qint64 stride = DibStride(format.width, bitCount);
    // The loops below read without further checks and depend on this test.
    if (!DibPixelsFit(format, rows, bits.size()))
        return {};
    const QSize part = Limited(format.width, rows, limit);
    const int width = part.width();

    // Only uncompressed 32-bit pixels keep their fourth byte, and only on request; the others come
    // out opaque.
    const bool alpha = colour == DibColour::KeepAlpha && bitCount == 32 &&
                       format.compression == DibCompression::None;
    QImage::Format imageFormat = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (bitCount <= 8)
        imageFormat = QImage::Format_Indexed8;
    QImage image(part, imageFormat);
    if (image.isNull())
        return {};
    if (bitCount <= 8)
        image.setColorTable(palette);

    const Channel red(format.redMask), green(format.greenMask), blue(format.blueMask);
    const auto* base = reinterpret_cast<const uchar*>(bits.data());
    for (int y = 0; y < part.height(); ++y) {
        const uchar* src = base + stride * (format.topDown ? y : rows - 1 - y);
        uchar* line = image.scanLine(y);
        // The same memory as line, seen as 32-bit pixels; used for depths above 8, where the image
        // format is 32-bit.
        auto* out = reinterpret_cast<QRgb*>(line);
        const auto put = [&](int x, int r, int g, int b, int a) { out[x] = qRgba(r, g, b, a); };
        switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted right by 5.
            for (int x = 0; x < width; ++x)
                line[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                line[x] = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
            break;
        case 8:
            // Copies the shown pixels only, as the stored row may be longer than the image line.
            std::memcpy(line, src, static_cast<size_t>(width));
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const quint32 v = src[2 * x] | src[2 * x + 1] << 8;
                put(x, red(v), green(v), blue(v), 255);
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x, src += 3)
                put(x, src[2], src[1], src[0], 255);
            break;
        case 32:
            for (int x = 0; x < width; ++x, src += 4) {
                if (format.compression == DibCompression::None) {
                    put(x, src[2], src[1], src[0], alpha ? src[3] : 255);
                } else {
                    const quint32 v = src[0] | src[1] << 8 | src[2] << 16 | quint32(src[3]) << 24;
                    put(x, red(v), green(v), blue(v), 255);
                }
            }
            break;
        }
    }
    return image;
}

// Damaged or short data is no error here: decoding stops and returns what was drawn. Null means
// that the image could not be allocated.
QImage DecodeDibRle(const DibFormat& format, const QList<QRgb>& palette, QByteArrayView bits,
                    QSize limit) {
    const int width = format.width;
    const int height = format.height;
    const QSize part = Limited(width, height, limit);
    QImage image(part, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    image.setColorTable(palette);
    // Runs may skip pixels or end early; what they leave out keeps colour 0.
    image.fill(0);

    const bool four = format.compression == DibCompression::Rle4;
    const auto* p = reinterpret_cast<const uchar*>(bits.data());
    const qsizetype n = bits.size();
    const int shownWidth = part.width();
    const int firstShown = height - part.height(); // the lowest stored row that is shown
    qsizetype i = 0;
    int x = 0;
    int y = 0; // stored row, counted from the bottom
    uchar* row = nullptr;
    auto nextRows = [&](int down) {
        // Compared against the rows left, so y stops at height, which ends the main loop.
        y = down >= height - y ? height : y + down;
        // Null for a row outside the shown part: its codes are still followed to keep the
        // position, but nothing is drawn.
        row = y < height && y >= firstShown ? image.scanLine(height - 1 - y) : nullptr;
    };
    nextRows(0);
    // The k-th pixel of a run or of an absolute stretch; in four bits the high half comes first.
    auto pixel = [four](int value, int k) {
        return four ? (k & 1 ? value & 0x0F : value >> 4) : value;
    };

    // Each code takes two bytes, so a single byte left over ends the decoding.
    while (i + 1 < n && y < height) {
        const int count = p[i];
        const int value = p[i + 1];
        i += 2;
        if (count > 0) {
            // The two halves of a four-bit value alternate: count 5 with value 0x12 draws 1, 2, 1,
            // 2, 1.
            if (row)
                for (int k = 0; k < count && x + k < shownWidth; ++k)
                    row[x + k] = static_cast<uchar>(pixel(value, k));
            // Held at the picture's width, not the shown width, so that later codes cannot push x
            // beyond the row or let it grow without bound.
            x = std::min(x + count, width);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            nextRows(1);
            break;
        case 1: // end of bitmap
            return image;
        case 2: // delta: right and up
            if (i + 1 >= n)
                return image;
            x = std::min(x + p[i], width);
            nextRows(p[i + 1]);
            i += 2;
            break;
        default: { // absolute: `value` pixels follow, padded to a whole word
            // Five four-bit pixels take 3 bytes and are padded to 4 when i moves on below.
            const qsizetype bytes = four ? (value + 1) / 2 : value;
            if (row) {
                for (int k = 0; k < value && x + k < shownWidth; ++k) {
                    const qsizetype at = i + (four ? k / 2 : k);
                    if (at >= n)
                        break;
                    row[x + k] = static_cast<uchar>(pixel(p[at], k));
                }
            }
            // Pixels past the end of the data are not drawn, but still move the position.
            const qsizetype present = std::max<qsizetype>(0, std::min<qsizetype>(bytes, n - i));
            // If five four-bit pixels are due but only 2 bytes remain, the position moves by 4.
            x = std::min<qint64>(x + std::min<qint64>(value, four ? 2 * present : present), width);
            // May step past the end of the data, which the loop condition then catches.
            i += (bytes + 1) & ~qsizetype(1);
            break;
        }
        }
    }
    return image;
}
