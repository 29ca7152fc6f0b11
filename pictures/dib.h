#pragma once

// Device-independent bitmaps, the pixel store that bitmap files and icon images share.

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRgb>

#include <cstdint>

enum class DibCompression { None, Rle8, Rle4, BitFields };

// What a DIB's header says about the pixels that follow it.
struct DibFormat {
    int width = 0;
    int height = 0; // rows stored; an icon stores its colour rows and then as many mask rows
    bool topDown = false;
    int bitCount = 0;
    DibCompression compression = DibCompression::None;
    quint32 redMask = 0, greenMask = 0, blueMask = 0; // 16 and 32 bits per pixel only
    qsizetype paletteOffset = 0; // from the header's start: the header and any masks after it
    qint64 paletteEntries = 0;   // as the header declares them, even beyond 1 << bitCount
    int paletteEntrySize = 4;    // the oldest header has three-byte entries
};

// Reads the header at the start of `data`. False when it is no header that we can show: an
// unknown size or compression, a depth the compression does not allow, no pixels, or a top-down
// compressed bitmap.
bool ReadDibFormat(QByteArrayView data, DibFormat& format);

// Bytes of one stored row: rows are padded to four bytes.
inline qint64 DibStride(qint64 width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// True when `available` bytes hold `rows` rows of uncompressed or bit-field pixels: only the
// last row may lack its padding.
bool DibPixelsFit(const DibFormat& format, qint64 rows, qint64 available);
// The same for rows of `width` pixels of `bitCount` bits: an icon's mask is a second bitmap of
// one bit a pixel.
bool DibPixelsFit(qint64 width, int bitCount, qint64 rows, qint64 available);

// The colour table for 1 to 8 bits per pixel: the `entries` at `data` (as many as fit), padded
// with black up to 1 << bitCount so that any index has a colour.
QList<QRgb> ReadDibPalette(QByteArrayView data, qint64 entries, const DibFormat& format);

// How DecodeDibPixels gives pictures of 16 to 32 bits per pixel.
enum class DibColour {
    Rgb32,     // Format_RGB32
    KeepAlpha, // uncompressed 32-bit pixels as Format_ARGB32, their fourth byte the alpha
};

// Decodes uncompressed or bit-field pixels: `rows` rows of format.width pixels from `bits`,
// or only the part of them within `limit` from the top-left (empty: all of it). Palette
// pictures come out as Format_Indexed8 with `palette`, others as `colour` says. A null image
// when `bits` is too short (only the last row may lack its padding) or memory runs out.
QImage DecodeDibPixels(const DibFormat& format, const QList<QRgb>& palette, QByteArrayView bits,
                       int rows, DibColour colour = DibColour::Rgb32, QSize limit = {});

// Decodes run-length encoded pixels to Format_Indexed8, all of them or the part within `limit`
// from the top-left; the runs are still followed from the bottom row, but only that part is
// written. Pixels that the runs never reach keep index 0, as in a fresh bitmap; runs beyond
// the right edge or the last row are dropped. A null image when memory runs out.
QImage DecodeDibRle(const DibFormat& format, const QList<QRgb>& palette, QByteArrayView bits,
                    QSize limit = {});
