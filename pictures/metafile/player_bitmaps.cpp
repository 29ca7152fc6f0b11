/*
 * Decodes device-independent bitmaps and paints them as blits, including those that use no bitmap
 * at all. Bitmap() turns raw header and pixel data into an image: it looks in the cache, charges
 * the pixels to the drawing's budget and only then decodes. Blit() takes an image that is already
 * decoded, looks up its raster operation, and goes either to a region fill or to BlitPlacement(),
 * which builds the matrix from bitmap pixels to output pixels. With no painter set, a blit only
 * reports its destination box for measuring.
 */
#include "player.h"

#include "pictures/dib.h"
#include "player_detail.h"

#include <QPainter>

using namespace Gdi;
using namespace PlayerDetail;

namespace PlayerDetail {

// A ternary raster operation of a blit: what it takes and how it meets the destination.
struct TRasterOp {
    quint32 code;
    // Only Bitmap needs a decoded image; the other kinds are drawn by BlitWithoutBitmap() as
    // region fills.
    enum Source { Bitmap, Brush, Destination, Black, White } source;
    int mode; // a QPainter::CompositionMode
};

} // namespace PlayerDetail

namespace {

QImage DecodeDib(QByteArrayView info, QByteArrayView bits, quint32 usage,
                 const QList<QRgb>& dcPalette, bool keepAlpha) {
    DibFormat format;
    if (!ReadDibFormat(info, format) || !PictureSizeAllowed(format.width, format.height))
        return {};
    // With DIB_PAL_COLORS the colour table holds 16-bit indices into the device context's palette
    // instead of colours.
    const qint64 entrySize = usage == DIB_PAL_COLORS ? 2 : format.paletteEntrySize;
    const qint64 paletteOffset = std::min<qint64>(format.paletteOffset, info.size());
    // Null bits mean a packed bitmap whose pixels follow the colour table: a table at offset 40
    // with 256 entries of 4 bytes puts them at 1064.
    if (bits.data() == nullptr) {
        const qint64 start = paletteOffset + format.paletteEntries * entrySize;
        if (start > info.size())
            return {};
        bits = info.sliced(start);
    }
    QList<QRgb> palette;
    if (format.bitCount <= 8) {
        const QByteArrayView colours = info.sliced(paletteOffset);
        if (usage == DIB_PAL_COLORS) {
            // The table gets all 2^bitCount entries, 16 for 4 bits, so that a pixel value beyond
            // the stored entries is black.
            const qint64 size = qint64(1) << format.bitCount;
            palette = QList<QRgb>(size, qRgb(0, 0, 0));
            const qint64 present =
                std::min({format.paletteEntries, size, qint64(colours.size() / 2)});
            for (qint64 i = 0; i < present; ++i) {
                // Indices are little-endian: bytes 05 01 give 261. One outside the palette gives
                // black.
                const int index = static_cast<uchar>(colours[2 * i]) |
                                  static_cast<uchar>(colours[2 * i + 1]) << 8;
                palette[i] = dcPalette.value(index, qRgb(0, 0, 0));
            }
        } else {
            palette = ReadDibPalette(colours, format.paletteEntries, format);
        }
    }
    if (format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4)
        return DecodeDibRle(format, palette, bits);
    // Bands of a bitmap (SetDIBitsToDevice) hold fewer rows than the header: show what is there.
    int rows = format.height;
    // With a stride of 32 bytes, 320 bytes of pixels give 10 rows even if the header says 100.
    if (!DibPixelsFit(format, rows, bits.size()))
        rows = static_cast<int>(
            std::min<qint64>(rows, bits.size() / DibStride(format.width, format.bitCount)));
    return DecodeDibPixels(format, palette, bits, rows,
                           keepAlpha ? DibColour::KeepAlpha : DibColour::Rgb32);
}

using Q = QPainter;
// SRCCOPY must stay first, because RasterOp() falls back to the first row for a code it does not
// find.
constexpr TRasterOp RasterOps[] = {
    {SRCCOPY, TRasterOp::Bitmap, Q::CompositionMode_SourceOver},
    {SRCPAINT, TRasterOp::Bitmap, Q::RasterOp_SourceOrDestination},
    {SRCAND, TRasterOp::Bitmap, Q::RasterOp_SourceAndDestination},
    {SRCINVERT, TRasterOp::Bitmap, Q::RasterOp_SourceXorDestination},
    {SRCERASE, TRasterOp::Bitmap, Q::RasterOp_SourceAndNotDestination},
    {NOTSRCCOPY, TRasterOp::Bitmap, Q::RasterOp_NotSource},
    {NOTSRCERASE, TRasterOp::Bitmap, Q::RasterOp_NotSourceAndNotDestination},
    {MERGEPAINT, TRasterOp::Bitmap, Q::RasterOp_NotSourceOrDestination},
    {PATCOPY, TRasterOp::Brush, Q::CompositionMode_SourceOver},
    {PATPAINT, TRasterOp::Brush, Q::CompositionMode_SourceOver},
    {PATINVERT, TRasterOp::Brush, Q::RasterOp_SourceXorDestination},
    {DSTINVERT, TRasterOp::Destination, Q::RasterOp_NotDestination},
    {BLACKNESS, TRasterOp::Black, Q::CompositionMode_SourceOver},
    {WHITENESS, TRasterOp::White, Q::CompositionMode_SourceOver},
};

// The rarer operations are drawn as a plain copy.
const TRasterOp& RasterOp(quint32 code) {
    for (const TRasterOp& op : RasterOps)
        if (op.code == code)
            return op;
    return RasterOps[0];
}

} // namespace

// ---- Bitmaps ----

QImage TMetafilePlayer::Bitmap(quint32 key, QByteArrayView info, QByteArrayView bits, quint32 usage,
                               bool keepAlpha) {
    if (!m_painter || Exhausted())
        return {};
    QHash<quint32, QImage>* cache = m_setup.bitmaps;
    // The cache is optional; without one each call decodes again. A hit costs nothing from the
    // budget.
    if (cache) {
        const auto it = cache->constFind(key);
        if (it != cache->constEnd())
            return it.value();
    }
    // Only the header first: the pixels it asks for count against this drawing's share.
    DibFormat format;
    if (!ReadDibFormat(info, format))
        return {};
    // Widened before multiplying, so that a large width and height cannot overflow an int.
    const qint64 pixels = qint64(format.width) * format.height;
    if (!AffordBitmap(pixels))
        return {};
    QImage image = DecodeDib(info, bits, usage, m_dc.palette, keepAlpha);
    // Images with DIB_PAL_COLORS depend on the current palette, not on the key alone, so they are
    // not cached. The pixel limit bounds what this player adds to the cache.
    if (cache && usage != DIB_PAL_COLORS && m_cachedPixels + pixels <= MaxCachedBitmapPixels) {
        cache->insert(key, image);
        m_cachedPixels += pixels;
    }
    return image;
}

// Reserves decoding work, or refuses and leaves the counters unchanged. A 640 x 480 bitmap adds
// 307200 pixels and costs 4800 units.
bool TMetafilePlayer::AffordBitmap(qint64 pixels) {
    if (m_decodedPixels + pixels > MaxDecodedBitmapPixels)
        return false;
    m_decodedPixels += pixels;
    Charge(pixels / PixelsPerUnit);
    return true;
}

void TMetafilePlayer::Blit(const TMetaBlit& blit) {
    Charge(1);
    if (m_inPath)
        return;
    if (!m_painter) {
        const QRectF box = QRectF(Map(QPointF(blit.dest.left, blit.dest.top)),
                                  Map(QPointF(blit.dest.right, blit.dest.bottom)))
                               .normalized();
        Measure(box);
        return;
    }
    if (Exhausted())
        return;

    const TRasterOp& op = RasterOp(blit.rop);
    if (op.source != TRasterOp::Bitmap) {
        BlitWithoutBitmap(blit.dest, op);
        return;
    }
    if (blit.image.isNull())
        return;
    int mode = op.mode;
    // Without raster operations the bitmap is still shown, as a plain copy.
    if (!m_rasterOps && mode != QPainter::CompositionMode_SourceOver)
        mode = QPainter::CompositionMode_SourceOver;

    // The part of the bitmap asked for, and the destination shrunk to match.
    const QRectF whole(blit.image.rect());
    // An empty source rectangle stands for the whole bitmap.
    const QRectF asked = blit.source.isEmpty() ? whole : blit.source;
    const QRectF part = asked & whole;
    if (part.isEmpty() || asked.width() <= 0 || asked.height() <= 0)
        return;
    QTransform placement; // from bitmap pixels of `part` to output pixels
    if (!BlitPlacement(blit, asked, part, placement))
        return;
    const QRectF onOutput = placement.mapRect(QRectF(0, 0, part.width(), part.height()));
    // Only the visible part is charged, so a hugely stretched bitmap costs no more than the area
    // it can cover. 128 x 64 visible pixels cost 128 units.
    const QRectF seen = onOutput & QRectF(m_setup.visible);
    if (!Finite(onOutput) || seen.isEmpty())
        return;
    Charge(static_cast<qint64>(seen.width() * seen.height()) / PixelsPerUnit);
    if (!PreparePainter())
        return;
    // These settings must follow PreparePainter(), which resets the mode, opacity and transform.
    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(mode));
    m_painter->setOpacity(blit.constantAlpha / 255.0);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter->setTransform(placement * m_base);
    m_painter->drawImage(QRectF(0, 0, part.width(), part.height()), blit.image, part);
}

// Operations on the destination and the brush alone.
void TMetafilePlayer::BlitWithoutBitmap(const TBox& dest, const TRasterOp& op) {
    const QRegion region = DeviceRect(dest);
    QBrush brush;
    // Inverting the destination ignores the source colour, so the white brush there only marks
    // which pixels to change. A null brush draws nothing.
    if (op.source == TRasterOp::Black || op.source == TRasterOp::White)
        FillDeviceRegion(region, QBrush(op.source == TRasterOp::Black ? Qt::black : Qt::white),
                         op.mode);
    else if (op.source == TRasterOp::Destination)
        FillDeviceRegion(region, QBrush(Qt::white), op.mode);
    else if (MakeBrush(m_dc.brush, brush))
        FillDeviceRegion(region, brush, op.mode);
}

// Where `part` of the bitmap lands: false when nowhere, or nowhere that can be drawn.
bool TMetafilePlayer::BlitPlacement(const TMetaBlit& blit, const QRectF& asked, const QRectF& part,
                                    QTransform& placement) {
    // The destination shrinks in proportion to the source. If pixels -5 to 5 are asked for and the
    // bitmap starts at 0, the part is 0 to 5; on a destination from 0 to 100 it lands at 50 to
    // 100.
    const double w = blit.dest.right - blit.dest.left, h = blit.dest.bottom - blit.dest.top;
    const double l = blit.dest.left + w * (part.left() - asked.left()) / asked.width();
    const double r = blit.dest.left + w * (part.right() - asked.left()) / asked.width();
    const double t = blit.dest.top + h * (part.top() - asked.top()) / asked.height();
    const double b = blit.dest.top + h * (part.bottom() - asked.top()) / asked.height();
    if (blit.corners) {
        // Source fractions u, v go to corner 0 + u (corner 1 - corner 0) + v (corner 2 - corner 0).
        const auto& [c0, c1, c2] = *blit.corners;
        const QPointF across = c1 - c0, down = c2 - c0;
        const double u = (part.left() - asked.left()) / asked.width();
        const double v = (part.top() - asked.top()) / asked.height();
        const QPointF origin = c0 + across * u + down * v;
        // Maps one bitmap pixel to a fraction of each side vector in logical units, then applies
        // the logical transform. This allows a parallelogram, which a box could not describe.
        placement = QTransform(across.x() / asked.width(), across.y() / asked.width(),
                               down.x() / asked.height(), down.y() / asked.height(), origin.x(),
                               origin.y()) *
                    Transform();
    } else if (AxisAligned()) {
        // Rounding both edges, not the size, lets bitmaps that share a logical edge meet without a
        // gap. If the edges swap order the scale turns negative and the image is mirrored; if they
        // coincide there is nothing to draw.
        const QPointF a = Rounded(Map(QPointF(l, t))), c = Rounded(Map(QPointF(r, b)));
        if (!Finite(a) || !Finite(c) || a.x() == c.x() || a.y() == c.y())
            return false;
        placement = QTransform((c.x() - a.x()) / part.width(), 0, 0,
                               (c.y() - a.y()) / part.height(), a.x(), a.y());
    } else {
        placement =
            QTransform((r - l) / part.width(), 0, 0, (b - t) / part.height(), l, t) * Transform();
    }
    // A zero determinant would flatten the bitmap to a line or a point.
    return Finite(placement) && placement.determinant() != 0;
}
