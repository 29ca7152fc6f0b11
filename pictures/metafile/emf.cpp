// Enhanced metafiles: 32-bit records after a header record.
#include "metafile_data.h"
#include "pictures/graphic.h"
#include "player.h"
#include "record.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Gdi;

namespace {

constexpr quint32 Signature = 0x464D4520; // " EMF"
// The last of the fixed fields read, the device's height in millimetres at 84, ends here, so one
// size test in ReadHeader covers them all.
constexpr qint64 MinHeaderSize = 88;
constexpr double Centimillimetres = 100; // the frame's units in a millimetre

// The numbers are the ones stored in the file and also index EmfDispatch's table, so a type that
// gets a handler must stay below EmfTypes. EMR_HEADER and EMR_EOF have no handler: ReadHeader
// tests the first and the second ends the walk in FrameRecords.
enum Type : quint32 {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_COMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_POLYTEXTOUTA = 96,
    EMR_POLYTEXTOUTW = 97,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
};

constexpr quint32 PS_GEOMETRIC = 0x00010000;
constexpr quint32 GM_ADVANCED = 2;
constexpr quint32 ETO_SMALL_CHARS = 0x0200;
// The header's fields past its first 88 bytes, where a description does not start earlier.
constexpr qint64 MicrometresAt = 100;
// The two 32-bit sizes in micrometres, at 100 and 104, end at 108.
constexpr qint64 HeaderWithMicrometres = 108;
// Region data: rectangles after a 32-byte header.
constexpr qint64 RegionHeaderSize = 32;
// Bounds the work of uniting rectangles one at a time in Region. A region of 1001 or more is drawn
// as the box its header gives.
constexpr qint64 MaxRegionRects = 1000;
// Coordinates of region rectangles are kept where integer arithmetic on them is safe.
constexpr qint32 RegionLimit = 1 << 24;

// Joins little-endian byte pairs by hand, so the bytes need no alignment and the host's byte order
// does not matter: AC 20 becomes 0x20AC. The casts to uchar keep a byte of 0x80 or more from being
// sign-extended over the high half. An odd last byte is dropped.
QString DecodeUtf16(QByteArrayView bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(static_cast<uchar>(bytes[2 * i]) |
                                              static_cast<uchar>(bytes[2 * i + 1]) << 8));
    return text;
}

// Decodes one record. Offsets given to m_r count from the record's start, where type and size take
// the first 8 bytes, so fields begin at 8. A function reads its fields first and then hands them
// to the player through Play or Draw, or through m_player, which may be null and is tested before
// it is used directly. Bad fields are noted in m_r, and Decode returns its status at the end.
class TEmfRecord : public TRecordBase {
public:
    using TRecordBase::TRecordBase;

    TRecordStatus Decode();

    // The records, one function each or one template for a family; Decode finds them in a
    // table by record type.
    using PolyAction = void (TMetafilePlayer::*)(const std::vector<QPointF>&);
    using PolyPolyAction = void (TMetafilePlayer::*)(const std::vector<std::vector<QPointF>>&);
    template <bool Small, PolyAction Action> void Poly();
    template <bool Small, PolyPolyAction Action> void PolyPoly();
    template <bool Small> void PolyDraw();
    template <void (TMetafilePlayer::*Action)()> void Plain() { Play<Action>(); }
    // Window and viewport extents come this way too: their width and height lie where a point has
    // x and y, and the player takes them as a QPointF.
    template <void (TMetafilePlayer::*Action)(QPointF)> void WithPoint() {
        Play<Action>(PointL(8));
    }
    // With T as int, the cast brings back negative values: EMR_RESTOREDC stores 0xFFFFFFFF for -1,
    // the state saved last.
    template <typename T, void (TMetafilePlayer::*Action)(T)> void WithValue() {
        Play<Action>(static_cast<T>(m_r.U32(8)));
    }
    template <void (TMetafilePlayer::*Action)(const TBox&)> void WithBox() {
        Play<Action>(RectL(8));
    }
    template <void (TMetafilePlayer::*Action)(quint32)> void WithObject() {
        Play<Action>(UsedIndex(8));
    }
    // The four numbers are the x numerator and denominator, then those of y. Nothing is divided
    // here, so a denominator of 0 reaches the player as it stands.
    template <void (TMetafilePlayer::*Action)(double, double, double, double)> void ScaleExtent() {
        Play<Action>(double(m_r.I32(8)), double(m_r.I32(12)), double(m_r.I32(16)),
                     double(m_r.I32(20)));
    }
    // The four arc records share one layout: the ellipse's box at 8, then at 24 and 32 two points
    // that give the directions in which the arc starts and ends. The points need not lie on the
    // ellipse.
    template <TMetafilePlayer::ArcKind Kind> void Arc() {
        Play<&TMetafilePlayer::Arc>(Kind, RectL(8), PointL(24), PointL(32));
    }
    template <bool Set> void WorldTransform();
    void SetPixel();
    void ArcDirection();
    void MiterLimit();
    void RoundRect();
    void AngleArc();
    void CreatePen();
    void ExtCreatePen();
    void CreateBrush();
    void CreatePatternBrush();
    void CreatePalette();
    void CreateFont();
    void Comment();
    void ExtSelectClipRegion();
    void FillRegion();
    void FrameRegion();
    void PaintRegion();
    void InvertRegion();
    template <bool Stretch> void BitBlt();
    void StretchDIBits();
    void SetDIBitsToDevice();
    void AlphaBlend();
    void TransparentBlt();
    template <bool Parallelogram> void MaskedBlit();
    template <bool Wide> void ExtTextOut();
    void SmallText();
    template <bool Wide> void PolyText();
    void GradientFill();

private:
    QPointF PointL(qint64 at) { return QPointF(m_r.I32(at), m_r.I32(at + 4)); }
    // The corners stay in the file's order and are not sorted, so right may be less than left and
    // bottom less than top.
    TBox RectL(qint64 at) {
        return TBox{double(m_r.I32(at)), double(m_r.I32(at + 4)), double(m_r.I32(at + 8)),
                    double(m_r.I32(at + 12))};
    }
    // An object index that a record creates: inside the table, past the reserved 0.
    quint32 NewIndex(qint64 at) {
        const quint32 index = m_r.U32(at);
        // objectCount includes the reserved entry 0: with a count of 4, the indexes 1 to 3 pass.
        if (index == 0 || index >= quint32(m_data.objectCount))
            m_r.Fail();
        return index;
    }
    // An object index that a record uses: one of the table's or a stock object.
    quint32 UsedIndex(qint64 at) {
        const quint32 index = m_r.U32(at);
        // The high bit marks a stock object, as in 0x80000005, whose number is not tested here.
        // For the others only the range is tested; whether the slot holds an object depends on the
        // records played before.
        if (!(index & 0x80000000u) && (index == 0 || index >= quint32(m_data.objectCount)))
            m_r.Fail();
        return index;
    }
    // Reads `count` points of two 16-bit or two 32-bit coordinates. The cap and the test of the
    // bytes come before reserve, so a count that the record cannot back takes no memory: 3 points
    // need 12 bytes when small and 24 otherwise. Returns an empty list when either test fails.
    std::vector<QPointF> Points(qint64 at, qint64 count, bool small) {
        std::vector<QPointF> points;
        const int size = small ? 4 : 8;
        if (count > MaxMetafilePolyPoints)
            m_r.Refuse();
        if (!m_r.Ok() || !m_r.Need(at, count * size))
            return points;
        points.reserve(count);
        for (qint64 i = 0; i < count; ++i, at += size)
            points.push_back(small ? QPointF(m_r.I16(at), m_r.I16(at + 2)) : PointL(at));
        return points;
    }
    // The bytes at an offset and length that a record gives for its bitmap, inside it.
    QByteArrayView Part(qint64 offsetAt, qint64 sizeAt) {
        const quint32 offset = m_r.U32(offsetAt), size = m_r.U32(sizeAt);
        // A size of 0 means that the part is absent, whatever its offset says. Callers tell this
        // by a null data(), so a view that is merely empty must not be null: see how they replace
        // missing bits.
        if (size == 0)
            return QByteArrayView();
        return m_r.Bytes(offset, size);
    }
    std::optional<QRegion> Region(qint64 at, quint32 size);
    void RegionRecord(
        bool withBrush, qint64 regionAt,
        const std::function<void(TMetafilePlayer&, const QRegion&, const TMetaObject*)>& action);
    void Blit(const TBox& dest, QRectF source, qint64 bmiAt, quint32 rop, quint32 usage,
              bool sourceFromBottom, int alpha = 255, std::optional<QRgb> transparent = {},
              bool premultiplied = false);
    QImage Masked(const QImage& image, QPointF sourceAt, qint64 maskAt, QPoint maskOrigin,
                  quint32 backRop, quint32 foreRop);
    // Latin1 is for the single bytes of EMR_SMALLTEXTOUT, each the low half of a UTF-16 unit. The
    // A records hold Windows-1252, which differs from it between 0x80 and 0x9F: 0x80 is the euro
    // sign there.
    enum class Encoding { Utf16, Windows1252, Latin1 };
    static QString DecodeText(QByteArrayView bytes, Encoding encoding) {
        switch (encoding) {
        case Encoding::Utf16:
            return DecodeUtf16(bytes);
        case Encoding::Windows1252:
            return DecodeWindows1252(bytes);
        case Encoding::Latin1:
            break;
        }
        return QString::fromLatin1(bytes);
    }
    qint64 Text(qint64 at, quint32 graphicsMode, Encoding encoding);
};

// Reads region data: a 32-byte header with the count at 8 and the bounding box at 16, then 16
// bytes for each rectangle. No value comes back for size 0, for data that fails the tests or
// without a player. That differs from an empty region, which is a value and comes from data whose
// rectangles are all empty.
std::optional<QRegion> TEmfRecord::Region(qint64 at, quint32 size) {
    if (size == 0)
        return std::nullopt;
    const quint32 count = m_r.U32(at + 8);
    // The size is tested against the header first, so the subtraction cannot go below 0. Dividing
    // then gives the most rectangles that fit: a size of 64 leaves 32 bytes, room for 2.
    if (size < RegionHeaderSize || !m_r.Need(at, size) ||
        qint64(count) > (qint64(size) - RegionHeaderSize) / 16)
        m_r.Fail();
    if (!m_r.Ok() || !m_player)
        return std::nullopt;
    QRegion region;
    // With both ends clamped, the widest difference between two coordinates is 1 << 25, which an
    // int holds.
    auto coordinate = [&](qint64 where) {
        return std::clamp(m_r.I32(where), -RegionLimit, RegionLimit);
    };
    for (qint64 i = 0; i < std::min<qint64>(count, MaxRegionRects); ++i) {
        const qint64 r = at + RegionHeaderSize + 16 * i;
        const int left = coordinate(r), top = coordinate(r + 4);
        const int right = coordinate(r + 8), bottom = coordinate(r + 12);
        // Right and bottom lie just outside the rectangle, so the difference is the width. Empty
        // and reversed rectangles add nothing.
        if (right > left && bottom > top)
            region |= QRect(left, top, right - left, bottom - top);
    }
    // The header's box replaces what the loop has united. If that box is empty, the region of the
    // first 1000 rectangles stays.
    if (count > MaxRegionRects) {
        // Past this many, the box around them.
        const int left = coordinate(at + 16), top = coordinate(at + 20);
        const int right = coordinate(at + 24), bottom = coordinate(at + 28);
        if (right > left && bottom > top)
            region = QRegion(left, top, right - left, bottom - top);
    }
    return region;
}

// The bounds at 8 are not needed for drawing; the count is at 24 and the points follow at 28. The
// player's method is a template argument, so the 16-bit and 32-bit records of one shape differ
// only in Small.
template <bool Small, TEmfRecord::PolyAction Action> void TEmfRecord::Poly() {
    const std::vector<QPointF> points = Points(28, m_r.U32(24), Small);
    Draw([&](TMetafilePlayer& p) { (p.*Action)(points); });
}

// Several polygons or lines in one record: their number at 24, the total of points at 28, one size
// for each from 32, then all the points in a row. With 2 polygons of 3 and 4 small points, the
// points start at 40 and those of the second at 52.
template <bool Small, TEmfRecord::PolyPolyAction Action> void TEmfRecord::PolyPoly() {
    const quint32 count = m_r.U32(24), total = m_r.U32(28);
    // Both caps come before the two vectors below are sized from these numbers.
    if (count > MaxMetafilePolyPoints || total > MaxMetafilePolyPoints) {
        m_r.Refuse();
        return;
    }
    if (!m_r.Need(32, 4 * qint64(count)))
        return;
    std::vector<qint64> sizes(count);
    qint64 sum = 0;
    for (quint32 i = 0; i < count; ++i) {
        sizes[i] = m_r.U32(32 + 4 * qint64(i));
        sum += sizes[i];
        // The sum is kept in 64 bits, so large sizes cannot wrap round to a matching total. Since
        // total is within the cap, each single size that gets past this test is within it too.
        if (sum > total) {
            m_r.Fail();
            return;
        }
    }
    // Too few points is as wrong as too many: sizes and total must agree exactly.
    if (sum != total) {
        m_r.Fail();
        return;
    }
    qint64 at = 32 + 4 * qint64(count);
    std::vector<std::vector<QPointF>> polys;
    polys.reserve(count);
    for (qint64 size : sizes) {
        polys.push_back(Points(at, size, Small));
        at += size * (Small ? 4 : 8);
    }
    Draw([&](TMetafilePlayer& p) { (p.*Action)(polys); });
}

template <bool Small> void TEmfRecord::PolyDraw() {
    const quint32 count = m_r.U32(24);
    const std::vector<QPointF> points = Points(28, count, Small);
    // One type byte for each point follows straight after the points: 5 small points take 20
    // bytes, so their types start at 48.
    const QByteArrayView types = m_r.Bytes(28 + qint64(count) * (Small ? 4 : 8), count);
    Draw([&](TMetafilePlayer& p) {
        p.PolyDraw(points, std::vector<quint8>(types.begin(), types.end()));
    });
}

// The common end of the bitmap records without a mask. At bmiAt lie four 32-bit fields: the offset
// and size of the bitmap's header, then those of its pixels. The source rectangle is in bitmap
// pixels; sourceFromBottom says that its y counts from the lower edge when the bitmap is stored
// bottom-up.
void TEmfRecord::Blit(const TBox& dest, QRectF source, qint64 bmiAt, quint32 rop, quint32 usage,
                      bool sourceFromBottom, int alpha, std::optional<QRgb> transparent,
                      bool premultiplied) {
    const QByteArrayView info = Part(bmiAt, bmiAt + 4);
    QByteArrayView bits = Part(bmiAt + 8, bmiAt + 12);
    if (!m_r.Ok() || !m_player)
        return;
    TMetaBlit blit;
    blit.dest = dest;
    blit.rop = rop;
    blit.constantAlpha = alpha;
    // A record may have no bitmap, since some raster operations use only the brush or the
    // destination. The blit then goes to the player with a null image.
    if (info.data() != nullptr) {
        if (bits.data() == nullptr)
            bits = QByteArrayView(info.data(), 0); // a header alone: no pixels
        // The record's offset is the key for this bitmap, and it differs for each record of the
        // file.
        blit.image = m_player->Bitmap(m_record.offset, info, bits, usage, premultiplied);
        if (!blit.image.isNull()) {
            if (premultiplied) {
                // Alpha blending takes premultiplied pixels; keep each channel within alpha.
                QImage image = blit.image.convertToFormat(QImage::Format_ARGB32);
                // The premultiplied format needs every colour channel to be no greater than alpha,
                // which the file does not ensure: red 200 with alpha 100 becomes 100.
                for (int y = 0; y < image.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x) {
                        const int a = qAlpha(line[x]);
                        line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a),
                                        std::min(qBlue(line[x]), a), a);
                    }
                }
                // Only the label changes, because the pixels are multiplied already. A conversion
                // would multiply them by alpha a second time.
                image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
                blit.image = image;
            } else if (transparent) {
                // Pixels of the key colour become fully transparent. The comparison masks out the
                // top byte, so the alpha of either side plays no part.
                QImage image = blit.image.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < image.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x)
                        if ((line[x] & 0xFFFFFF) == (*transparent & 0xFFFFFF))
                            line[x] = 0;
                }
                blit.image = image;
            }
            if (sourceFromBottom) {
                TRecordReader header(info);
                // A header of 12 bytes is the old core header, which has 16-bit sides and is
                // always bottom-up; there is no height at 8 to read. In the longer headers a
                // negative height marks a bitmap stored from the top.
                const bool topDown = header.U32(0) != 12 && header.I32(8) < 0;
                // Turns a distance from the lower edge into one from the top: in a bitmap 100
                // high, a source 30 high at y 10 starts at row 60. This needs the decoded height,
                // so it waits until the image is there.
                if (!topDown)
                    source.moveTop(blit.image.height() - source.top() - source.height());
            }
        }
        blit.source = source.normalized();
    }
    m_player->Blit(blit);
}

// MaskBlt and PlgBlt: a bitmap drawn through a one-bit mask, PlgBlt onto a parallelogram.
template <bool Parallelogram> void TEmfRecord::MaskedBlit() {
    // The fields from the source transform on are the same in both, PlgBlt's 12 bytes later.
    const qint64 shift = Parallelogram ? 12 : 0;
    TMetaBlit blit;
    QRectF source;
    if constexpr (Parallelogram) {
        // The upper left, upper right and lower left corners of the parallelogram; the fourth
        // follows from them. PlgBlt has a source size of its own, while MaskBlt uses the
        // destination's size for both and so does not stretch.
        blit.corners = std::array<QPointF, 3>{PointL(24), PointL(32), PointL(40)};
        source = QRectF(m_r.I32(48), m_r.I32(52), m_r.I32(56), m_r.I32(60));
    } else {
        const double x = m_r.I32(24), y = m_r.I32(28), cx = m_r.I32(32), cy = m_r.I32(36);
        blit.dest = TBox{x, y, x + cx, y + cy};
        // The low three bytes are an ordinary raster operation for where the mask is 1. In
        // 0xAACC0020 that is 0x00CC0020, a plain copy, and the high byte 0xAA keeps the
        // destination where the mask is 0.
        blit.rop = m_r.U32(40) & 0x00FFFFFF;
        source = QRectF(m_r.I32(44), m_r.I32(48), cx, cy);
    }
    // MAKEROP4: the high byte is the raster operation where the mask is 0. PlgBlt leaves the
    // destination there.
    const quint32 backRop = Parallelogram ? 0xAA : m_r.U32(40) >> 24;
    const quint32 usage = m_r.U32(80 + shift);
    const QByteArrayView info = Part(84 + shift, 88 + shift);
    QByteArrayView bits = Part(92 + shift, 96 + shift);
    const QPoint maskOrigin(m_r.I32(100 + shift), m_r.I32(104 + shift));
    const qint64 maskAt = 108 + shift;
    // The results are dropped on purpose: these calls test that the mask's header and pixels lie
    // inside the record, also when there is no player and Masked is not reached.
    Part(maskAt + 4, maskAt + 8);
    Part(maskAt + 12, maskAt + 16);
    if (!m_r.Ok() || !m_player)
        return;
    if (info.data() != nullptr) {
        if (bits.data() == nullptr)
            bits = QByteArrayView(info.data(), 0);
        blit.image = m_player->Bitmap(m_record.offset, info, bits, usage);
        if (!blit.image.isNull())
            blit.image = Masked(blit.image, source.topLeft(), maskAt, maskOrigin, backRop,
                                (blit.rop >> 16) & 0xFF);
        blit.source = source.normalized();
    }
    m_player->Blit(blit);
}

// The bitmap with the mask applied: where the mask is 0 the background operation decides;
// only those that keep the destination or paint black or white are drawn as such.
QImage TEmfRecord::Masked(const QImage& image, QPointF sourceAt, qint64 maskAt, QPoint maskOrigin,
                          quint32 backRop, quint32 foreRop) {
    // Callers must have a player and a reader without errors, as MaskedBlit tests before the call.
    const quint32 usage = m_r.U32(maskAt);
    const QByteArrayView info = Part(maskAt + 4, maskAt + 8);
    QByteArrayView bits = Part(maskAt + 12, maskAt + 16);
    // Without a mask, or with the same operation on both sides of it, the mask changes nothing and
    // the image passes unaltered.
    if (info.data() == nullptr || backRop == foreRop)
        return image;
    if (bits.data() == nullptr)
        bits = QByteArrayView(info.data(), 0);
    // Keyed one past the record's own bitmap: records start on four-byte boundaries.
    const QImage mask = m_player->Bitmap(m_record.offset + 1, info, bits, usage);
    // A mask that cannot be decoded counts as no mask, so the whole bitmap is drawn.
    if (mask.isNull())
        return image;
    // Any operation other than 0x00 and 0xFF, so 0xAA too, gives transparent pixels, which let the
    // destination show through.
    const QRgb background = backRop == 0x00   ? qRgb(0, 0, 0)
                            : backRop == 0xFF ? qRgb(255, 255, 255)
                                              : qRgba(0, 0, 0, 0);
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Both from the record, so any distance: one beyond every picture's size leaves the whole
    // mask aside, and keeps the sums below in range.
    const auto offset = [](int origin, qreal at) {
        constexpr qint64 Beyond = 1 << 20;
        return static_cast<int>(std::clamp(origin - static_cast<qint64>(at), -Beyond, Beyond));
    };
    // The source's first pixel falls on the mask's origin: with the source at x 10 and the origin
    // at x 2, dx is -8, so image column 10 reads mask column 2.
    const int dx = offset(maskOrigin.x(), sourceAt.x());
    const int dy = offset(maskOrigin.y(), sourceAt.y());
    const bool indexed = mask.format() == QImage::Format_Indexed8;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int mx = x + dx, my = y + dy;
            // Pixels outside the mask count as 0. In an indexed mask the stored bit itself
            // decides, whatever colours its palette has; in any other format brightness stands in
            // for the bit.
            const bool set = mask.valid(mx, my) && (indexed ? mask.pixelIndex(mx, my) != 0
                                                            : qGray(mask.pixel(mx, my)) >= 128);
            if (!set)
                line[x] = background;
        }
    }
    return out;
}

// From 36 come the vertices, 16 bytes each: x and y in 32 bits, then red, green, blue and alpha in
// 16. After them come the shapes, which name their corners by vertex number. The alpha is not
// read.
void TEmfRecord::GradientFill() {
    const quint32 vertices = m_r.U32(24), objects = m_r.U32(28), mode = m_r.U32(32);
    constexpr quint32 GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2;
    const bool triangles = mode == GRADIENT_FILL_TRIANGLE;
    // A triangle is three 32-bit vertex numbers, a rectangle two.
    const qint64 objectSize = triangles ? 12 : 8;
    if (vertices > MaxMetafilePolyPoints || objects > MaxMetafilePolyPoints)
        m_r.Refuse();
    else
        m_r.Need(36, 16 * qint64(vertices) + objectSize * objects);
    auto point = [&](quint32 v) { return PointL(36 + 16 * qint64(v)); };
    auto color = [&](quint32 v) {
        const qint64 at = 36 + 16 * qint64(v) + 8;
        // The colour's high byte is the 8-bit value: 0xFF00 becomes 255.
        return qRgb(m_r.U16(at) >> 8, m_r.U16(at + 2) >> 8, m_r.U16(at + 4) >> 8);
    };
    Draw([&](TMetafilePlayer& p) {
        const qint64 base = 36 + 16 * qint64(vertices);
        // The player is asked before each shape, so a long list ends as soon as it reports that it
        // is exhausted.
        for (quint32 i = 0; i < objects && !p.Exhausted(); ++i) {
            const qint64 at = base + objectSize * i;
            const quint32 a = m_r.U32(at), b = m_r.U32(at + 4);
            const quint32 c = triangles ? m_r.U32(at + 8) : 0;
            // A shape with a vertex number out of range is left out and the others are still
            // drawn. For a rectangle c is 0, which passes whenever a does.
            if (a >= vertices || b >= vertices || c >= vertices)
                continue;
            if (triangles) {
                p.GradientTriangle({point(a), point(b), point(c)}, {color(a), color(b), color(c)});
            } else {
                const QPointF pa = point(a), pb = point(b);
                // The rectangle's mode is either vertical or, for every value that is neither that
                // nor the triangles', horizontal.
                p.GradientRect(TBox{pa.x(), pa.y(), pb.x(), pb.y()}, color(a), color(b),
                               mode == GRADIENT_FILL_RECT_V);
            }
        }
    });
}

// One EmrText at `at`: where, the string and its options, a rectangle unless ETO_NO_RECT, and
// the advances. Returns its size, for the records that hold several.
qint64 TEmfRecord::Text(qint64 at, quint32 graphicsMode, Encoding encoding) {
    const QPointF reference = PointL(at);
    // The string's offset counts from the record's start and not from `at`, also when the record
    // holds several texts.
    const quint32 chars = m_r.U32(at + 8), offString = m_r.U32(at + 12), options = m_r.U32(at + 16);
    std::optional<TBox> rect;
    // The field with the advances' offset comes after the rectangle when there is one: 20 bytes of
    // fields, then 16 of rectangle.
    qint64 dxAt = at + 36;
    if (options & ETO_NO_RECT)
        dxAt = at + 20;
    else
        rect = RectL(at + 20);
    const quint32 offDx = m_r.U32(dxAt);
    // 40 bytes with the rectangle and 24 without. The string and the advances lie elsewhere in the
    // record and are not counted; PolyText steps from one entry to the next by this figure.
    const qint64 size = dxAt + 4 - at;
    const int charSize = encoding == Encoding::Utf16 ? 2 : 1;
    const QByteArrayView string = m_r.Bytes(offString, qint64(chars) * charSize);
    if (!m_r.Ok() || !m_player)
        return size;
    TMetaText text;
    text.reference = reference;
    text.options = options;
    text.rect = rect;
    text.advanced = graphicsMode == GM_ADVANCED;
    if (!(options & ETO_GLYPH_INDEX)) // glyph numbers of a font we do not have: no text
        text.text = DecodeText(string, encoding);
    // With ETO_PDY each character has a pair of advances, across and down. The step jumps over the
    // second, so only the one across is used.
    const int step = (options & ETO_PDY) ? 8 : 4;
    // Advances that do not fit in the record are passed over rather than made an error: dx stays
    // empty and the text is still drawn.
    if (offDx != 0 && m_r.Has(offDx, qint64(chars) * step)) {
        text.dx.reserve(chars);
        for (quint32 i = 0; i < chars; ++i)
            text.dx.push_back(m_r.I32(offDx + qint64(i) * step));
    }
    m_player->Text(text);
    return size;
}

// Text without advances: its string follows the record's fields, after a rectangle unless
// ETO_NO_RECT, in single bytes with ETO_SMALL_CHARS.
void TEmfRecord::SmallText() {
    const QPointF reference = PointL(8);
    const quint32 chars = m_r.U32(16), options = m_r.U32(20), graphicsMode = m_r.U32(24);
    std::optional<TBox> rect;
    // The fixed fields end at 36; a rectangle of 16 bytes moves the string to 52.
    qint64 stringAt = 36;
    if (!(options & ETO_NO_RECT)) {
        rect = RectL(36);
        stringAt += 16;
    }
    const Encoding encoding = (options & ETO_SMALL_CHARS) ? Encoding::Latin1 : Encoding::Utf16;
    const QByteArrayView string =
        m_r.Bytes(stringAt, qint64(chars) * (encoding == Encoding::Utf16 ? 2 : 1));
    if (!m_r.Ok() || !m_player)
        return;
    TMetaText text;
    text.reference = reference;
    text.options = options;
    text.rect = rect;
    text.advanced = graphicsMode == GM_ADVANCED;
    if (!(options & ETO_GLYPH_INDEX))
        text.text = DecodeText(string, encoding);
    m_player->Text(text);
}

// The entries lie one after another from 40: three with rectangles start at 40, 80 and 120. Each
// is drawn as it is read, and the loop ends at the first that is out of bounds.
template <bool Wide> void TEmfRecord::PolyText() {
    const Encoding encoding = Wide ? Encoding::Utf16 : Encoding::Windows1252;
    const quint32 graphicsMode = m_r.U32(24), strings = m_r.U32(36);
    constexpr qint64 SmallestText = 24; // an EmrText without its rectangle
    // Each entry takes 24 bytes at least, so this test also keeps the number of turns below within
    // what the record's size allows.
    if (!m_r.Need(40, qint64(strings) * SmallestText))
        return;
    qint64 at = 40;
    for (quint32 i = 0; i < strings && m_r.Ok(); ++i)
        at += Text(at, graphicsMode, encoding);
}

void TEmfRecord::SetPixel() {
    const QPointF at = PointL(8);
    const quint32 color = m_r.U32(16);
    Draw([&](TMetafilePlayer& p) { p.SetPixel(at, color); });
}

// Any value other than 2 counts as counterclockwise.
void TEmfRecord::ArcDirection() {
    const bool clockwise = m_r.U32(8) == 2; // AD_CLOCKWISE
    Draw([&](TMetafilePlayer& p) { p.SetArcDirection(clockwise); });
}

void TEmfRecord::MiterLimit() {
    // Written as a float by some and as an integer by others.
    const float f = m_r.F32(8);
    // The two forms cannot be confused: a float from 1 to 1000 read as an integer is above a
    // billion, and a small integer read as a float is almost 0. The bits 0x41200000 give 10 as a
    // float; the integer 10 fails f >= 1 and is read again as a number.
    const double limit = std::isfinite(f) && f >= 1 && f <= 1000 ? f : double(m_r.U32(8));
    Draw([&](TMetafilePlayer& p) { p.SetMiterLimit(limit); });
}

// The pair at 24 is a size, the width and height of the ellipse that rounds the corners, though it
// is read as a point.
void TEmfRecord::RoundRect() {
    const TBox box = RectL(8);
    const QPointF corner = PointL(24);
    Draw([&](TMetafilePlayer& p) { p.RoundRect(box, QSizeF(corner.x(), corner.y())); });
}

void TEmfRecord::AngleArc() {
    const QPointF center = PointL(8);
    const double radius = m_r.U32(16);
    const double start = m_r.F32(20), sweep = m_r.F32(24);
    Draw([&](TMetafilePlayer& p) { p.AngleArc(center, radius, start, sweep); });
}

// The six floats are in the order that QTransform's constructor takes: the 2 by 2 matrix by rows,
// then the translation. EMR_SETWORLDTRANSFORM has no mode field, so its mode is supplied here and
// 32 is read only for the other record.
template <bool Set> void TEmfRecord::WorldTransform() {
    const QTransform t(m_r.F32(8), m_r.F32(12), m_r.F32(16), m_r.F32(20), m_r.F32(24), m_r.F32(28));
    const quint32 mode = Set ? 4 : m_r.U32(32); // MWT_SET
    Draw([&](TMetafilePlayer& p) { p.ModifyWorldTransform(t, mode); });
}

// The width is stored as a point of which only x counts; the y at 20 is passed over and the colour
// follows at 24.
void TEmfRecord::CreatePen() {
    const quint32 index = NewIndex(8);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Pen;
    object.pen.style = m_r.U32(12);
    object.pen.width = std::abs(double(m_r.I32(16)));
    const quint32 color = m_r.U32(24);
    // The colour is resolved here because that needs the player. The lambda refers to locals and
    // moves the object out, so it has to run before the function returns and once at most.
    Draw([&](TMetafilePlayer& p) {
        object.pen.color = p.Color(color);
        p.AddObject(int(index), std::move(object));
    });
}

// Unlike CreatePen's record, this one can carry a brush style, a pattern bitmap and a list of dash
// lengths. The geometric bit of the style decides which kind of pen it is.
void TEmfRecord::ExtCreatePen() {
    const quint32 index = NewIndex(8);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Pen;
    TMetaPen& pen = object.pen;
    pen.style = m_r.U32(28);
    pen.kind = (pen.style & PS_GEOMETRIC) ? TMetaPen::Kind::Geometric : TMetaPen::Kind::Cosmetic;
    pen.width = m_r.U32(32);
    const quint32 brushStyle = m_r.U32(36), color = m_r.U32(40);
    const quint32 entries = m_r.U32(48);
    // The whole list must lie inside the record, but no more than its first 16 lengths are kept.
    if (m_r.Need(52, 4 * qint64(entries)))
        for (quint32 i = 0; i < entries && i < 16; ++i)
            pen.dashes << m_r.U32(52 + 4 * i);
    Part(12, 16); // a pattern bitmap is not drawn, but must lie inside the record
    Part(20, 24);
    // A pen with a null brush draws nothing, so its line style becomes PS_NULL. The other bits of
    // the style are left as they were.
    if (brushStyle == BS_NULL)
        pen.style = (pen.style & ~PS_STYLE_MASK) | PS_NULL;
    Draw([&](TMetafilePlayer& p) {
        pen.color = p.Color(color);
        p.AddObject(int(index), std::move(object));
    });
}

void TEmfRecord::CreateBrush() {
    const quint32 index = NewIndex(8);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Brush;
    object.brush.style = m_r.U32(12);
    // The null and hatched styles are kept; every other one becomes solid, in the colour that the
    // record gives.
    if (object.brush.style != BS_NULL && object.brush.style != BS_HATCHED)
        object.brush.style = BS_SOLID;
    const quint32 color = m_r.U32(16);
    object.brush.hatch = m_r.U32(20);
    Draw([&](TMetafilePlayer& p) {
        object.brush.color = p.Color(color);
        p.AddObject(int(index), std::move(object));
    });
}

// EMR_CREATEMONOBRUSH and EMR_CREATEDIBPATTERNBRUSHPT: a bitmap inside the record.
void TEmfRecord::CreatePatternBrush() {
    const quint32 index = NewIndex(8);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Brush;
    object.brush.style = BS_DIBPATTERNPT;
    object.brush.usage = m_r.U32(12);
    // These are views into the metafile's own bytes and not copies, so the brush is usable only
    // while those bytes live.
    object.brush.info = Part(16, 20);
    object.brush.bits = Part(24, 28);
    if (object.brush.bits.data() == nullptr)
        object.brush.bits = QByteArrayView(object.brush.info.data(), 0);
    // The same kind of key that Blit uses for its bitmaps. A record makes either a brush or a
    // blit, so the two cannot clash.
    object.brush.key = m_record.offset;
    object.brush.color = qRgb(0x80, 0x80, 0x80);
    Draw([&](TMetafilePlayer& p) { p.AddObject(int(index), std::move(object)); });
}

// The count is at 14, after a 16-bit version, and the entries follow at 16. Each has red, green,
// blue and a byte of flags, which is not read.
void TEmfRecord::CreatePalette() {
    const quint32 index = NewIndex(8);
    const quint16 count = m_r.U16(14);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Palette;
    if (m_r.Need(16, 4 * qint64(count)))
        for (int i = 0; i < count; ++i)
            object.palette << qRgb(m_r.U8(16 + 4 * i), m_r.U8(17 + 4 * i), m_r.U8(18 + 4 * i));
    Draw([&](TMetafilePlayer& p) { p.AddObject(int(index), std::move(object)); });
}

// The fields are those of a LOGFONTW that starts at 12. The orientation at 24 and the bytes from
// 35 to 38 are not read.
void TEmfRecord::CreateFont() {
    const quint32 index = NewIndex(8);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Font;
    TMetaFont& f = object.font;
    // The sign is kept, since it has a meaning in GDI: a negative height is that of the
    // characters, a positive one that of the cell.
    f.height = m_r.I32(12);
    f.width = m_r.I32(16);
    f.escapement = m_r.I32(20);
    f.weight = m_r.I32(28);
    f.italic = m_r.U8(32);
    f.underline = m_r.U8(33);
    f.strikeOut = m_r.U8(34);
    f.pitchAndFamily = m_r.U8(39);
    if (m_r.Need(40, 64)) {
        // A name ends at the first zero or after 32 units, so one that fills the field needs no
        // zero. All 64 bytes must be there even when the name is short.
        for (int i = 0; i < 32; ++i) {
            const quint16 c = m_r.U16(40 + 2 * i);
            if (c == 0)
                break;
            f.face.append(QChar(static_cast<char16_t>(c)));
        }
    }
    Draw([&](TMetafilePlayer& p) { p.AddObject(int(index), std::move(object)); });
}

// Draws nothing and tests only that the data, whose length is at 8, lies inside the record from 12
// on.
void TEmfRecord::Comment() {
    // EMF+ and other comments: the EMF records that follow draw the same picture.
    if (!m_r.Has(12, m_r.U32(8)))
        m_r.Fail();
}

// With size 0 the player is given no region at all, which is not the same as an empty one: in GDI,
// copying a null region takes the clipping away, while an empty region would hide everything.
void TEmfRecord::ExtSelectClipRegion() {
    const quint32 size = m_r.U32(8), mode = m_r.U32(12);
    const std::optional<QRegion> region = Region(16, size);
    Draw([&](TMetafilePlayer& p) { p.ExtSelectClipRegion(region, int(mode)); });
}

// The region records: a region at `regionAt` and, for some, a brush from the table.
void TEmfRecord::RegionRecord(
    bool withBrush, qint64 regionAt,
    const std::function<void(TMetafilePlayer&, const QRegion&, const TMetaObject*)>& action) {
    const quint32 size = m_r.U32(24);
    const quint32 brush = withBrush ? UsedIndex(28) : 0;
    const std::optional<QRegion> region = Region(regionAt, size);
    Draw([&](TMetafilePlayer& p) {
        // A record whose region has size 0 draws nothing.
        if (!region)
            return;
        // The brush is looked up at playing time, because what the slot holds depends on the
        // records before. An empty slot, or one with another kind of object, leaves the region
        // undrawn and is not an error.
        const TMetaObject* b = withBrush ? p.Object(brush) : nullptr;
        if (withBrush && (!b || b->kind != TMetaObject::Kind::Brush))
            return;
        action(p, *region, b);
    });
}

// RegionRecord calls the action only with a brush when withBrush is true, so b needs no test here
// or in FrameRegion. The brush's index at 28 puts the region at 32.
void TEmfRecord::FillRegion() {
    RegionRecord(true, 32, [](TMetafilePlayer& p, const QRegion& region, const TMetaObject* b) {
        p.FillRegion(region, &b->brush);
    });
}

// The frame's width and height at 32 and 36 come between the brush's index and the region, which
// therefore starts at 40.
void TEmfRecord::FrameRegion() {
    const QSizeF frame(m_r.I32(32), m_r.I32(36));
    RegionRecord(true, 40, [&](TMetafilePlayer& p, const QRegion& region, const TMetaObject* b) {
        p.FrameRegion(region, b->brush, frame);
    });
}

// The record names no brush, and nullptr tells the player so; in GDI the selected brush paints the
// region. With no index at 28, the region starts there.
void TEmfRecord::PaintRegion() {
    RegionRecord(false, 28, [](TMetafilePlayer& p, const QRegion& region, const TMetaObject*) {
        p.FillRegion(region, nullptr);
    });
}

void TEmfRecord::InvertRegion() {
    RegionRecord(false, 28, [](TMetafilePlayer& p, const QRegion& region, const TMetaObject*) {
        p.InvertRegion(region);
    });
}

// EMR_BITBLT and EMR_STRETCHBLT agree up to the bitmap's fields at 84. The second has the source's
// own size at 100 and 104; in the first the source is as large as the destination.
template <bool Stretch> void TEmfRecord::BitBlt() {
    const double x = m_r.I32(24), y = m_r.I32(28), cx = m_r.I32(32), cy = m_r.I32(36);
    const quint32 rop = m_r.U32(40);
    const double xSrc = m_r.I32(44), ySrc = m_r.I32(48);
    const QTransform xform(m_r.F32(52), m_r.F32(56), m_r.F32(60), m_r.F32(64), m_r.F32(68),
                           m_r.F32(72));
    const quint32 usage = m_r.U32(80);
    const double cxSrc = Stretch ? m_r.I32(100) : cx, cySrc = Stretch ? m_r.I32(104) : cy;
    QRectF source(xSrc, ySrc, cxSrc, cySrc);
    // The record's transform takes the source from logical units to bitmap pixels: scaled by 2, a
    // 10 by 10 source at (5, 5) becomes 20 by 20 at (10, 10). A transform that cannot be inverted,
    // or that gives a side or position that is not finite, is ignored and the source used as
    // stored.
    const QRectF mapped = xform.mapRect(source);
    if (xform.determinant() != 0 && std::isfinite(mapped.width()) &&
        std::isfinite(mapped.height()) && std::isfinite(mapped.x()) && std::isfinite(mapped.y()))
        source = mapped;
    Blit(TBox{x, y, x + cx, y + cy}, source, 84, rop, usage, false);
}

// Here the destination's size comes last, at 72, after the usage and the raster operation. The
// source's y counts from the lower edge of a bottom-up bitmap, hence the true at the end.
void TEmfRecord::StretchDIBits() {
    const double x = m_r.I32(24), y = m_r.I32(28);
    const QRectF source(m_r.I32(32), m_r.I32(36), m_r.I32(40), m_r.I32(44));
    const quint32 usage = m_r.U32(64), rop = m_r.U32(68);
    const double cx = m_r.I32(72), cy = m_r.I32(76);
    Blit(TBox{x, y, x + cx, y + cy}, source, 48, rop, usage, true);
}

// One size serves for source and destination, as this record never scales, and it has no raster
// operation, so a plain copy is used.
void TEmfRecord::SetDIBitsToDevice() {
    const double x = m_r.I32(24), y = m_r.I32(28);
    const double cx = m_r.I32(40), cy = m_r.I32(44);
    const double startScan = m_r.U32(68);
    const QRectF source(m_r.I32(32), m_r.I32(36) - startScan, cx, cy);
    const quint32 usage = m_r.U32(64);
    Blit(TBox{x, y, x + cx, y + cy}, source, 48, SRCCOPY, usage, true);
}

void TEmfRecord::AlphaBlend() {
    const double x = m_r.I32(24), y = m_r.I32(28), cx = m_r.I32(32), cy = m_r.I32(36);
    // Four bytes in one value: the operation lowest, then flags, the constant alpha and the
    // format. 0x01800000 means a constant alpha of 128 together with alpha for each pixel.
    const quint32 blend = m_r.U32(40);
    const QRectF source(m_r.I32(44), m_r.I32(48), m_r.I32(100), m_r.I32(104));
    const quint32 usage = m_r.U32(80);
    const int alpha = (blend >> 16) & 0xFF;
    const bool perPixel = (blend >> 24) & 1; // AC_SRC_ALPHA
    Blit(TBox{x, y, x + cx, y + cy}, source, 84, SRCCOPY, usage, false, alpha, std::nullopt,
         perPixel);
}

void TEmfRecord::TransparentBlt() {
    const double x = m_r.I32(24), y = m_r.I32(28), cx = m_r.I32(32), cy = m_r.I32(36);
    // The key has red in its low byte, the reverse of QRgb, so 0x000000FF is red and is rebuilt
    // below as qRgb(255, 0, 0).
    const quint32 key = m_r.U32(40);
    const QRectF source(m_r.I32(44), m_r.I32(48), m_r.I32(100), m_r.I32(104));
    const quint32 usage = m_r.U32(80);
    Blit(TBox{x, y, x + cx, y + cy}, source, 84, SRCCOPY, usage, false, 255,
         qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF));
}

// The text's fields start at 36 and there is just one text, so the size that Text returns is not
// needed.
template <bool Wide> void TEmfRecord::ExtTextOut() {
    Text(36, m_r.U32(24), Wide ? Encoding::Utf16 : Encoding::Windows1252);
}

// Every record type that is drawn, and the function that decodes it.
struct TEmfHandler {
    quint32 type;
    void (TEmfRecord::*decode)();
};

using P = TMetafilePlayer;
// The order of the rows has no effect, since EmfDispatch places them by type. If a type were
// listed twice, the later row would win.
constexpr TEmfHandler EmfHandlers[] = {
    {EMR_POLYBEZIER, &TEmfRecord::Poly<false, &P::PolyBezier>},
    {EMR_POLYGON, &TEmfRecord::Poly<false, &P::Polygon>},
    {EMR_POLYLINE, &TEmfRecord::Poly<false, &P::Polyline>},
    {EMR_POLYBEZIERTO, &TEmfRecord::Poly<false, &P::PolyBezierTo>},
    {EMR_POLYLINETO, &TEmfRecord::Poly<false, &P::PolylineTo>},
    {EMR_POLYPOLYLINE, &TEmfRecord::PolyPoly<false, &P::PolyPolyline>},
    {EMR_POLYPOLYGON, &TEmfRecord::PolyPoly<false, &P::PolyPolygon>},
    {EMR_SETWINDOWEXTEX, &TEmfRecord::WithPoint<&P::SetWindowExt>},
    {EMR_SETWINDOWORGEX, &TEmfRecord::WithPoint<&P::SetWindowOrg>},
    {EMR_SETVIEWPORTEXTEX, &TEmfRecord::WithPoint<&P::SetViewportExt>},
    {EMR_SETVIEWPORTORGEX, &TEmfRecord::WithPoint<&P::SetViewportOrg>},
    {EMR_SETPIXELV, &TEmfRecord::SetPixel},
    {EMR_SETMAPMODE, &TEmfRecord::WithValue<int, &P::SetMapMode>},
    {EMR_SETBKMODE, &TEmfRecord::WithValue<int, &P::SetBkMode>},
    {EMR_SETPOLYFILLMODE, &TEmfRecord::WithValue<int, &P::SetPolyFillMode>},
    {EMR_SETROP2, &TEmfRecord::WithValue<int, &P::SetRop2>},
    {EMR_SETTEXTALIGN, &TEmfRecord::WithValue<quint32, &P::SetTextAlign>},
    {EMR_SETTEXTCOLOR, &TEmfRecord::WithValue<quint32, &P::SetTextColor>},
    {EMR_SETBKCOLOR, &TEmfRecord::WithValue<quint32, &P::SetBkColor>},
    {EMR_OFFSETCLIPRGN, &TEmfRecord::WithPoint<&P::OffsetClipRegion>},
    {EMR_MOVETOEX, &TEmfRecord::WithPoint<&P::MoveTo>},
    {EMR_EXCLUDECLIPRECT, &TEmfRecord::WithBox<&P::ExcludeClipRect>},
    {EMR_INTERSECTCLIPRECT, &TEmfRecord::WithBox<&P::IntersectClipRect>},
    {EMR_SCALEVIEWPORTEXTEX, &TEmfRecord::ScaleExtent<&P::ScaleViewportExt>},
    {EMR_SCALEWINDOWEXTEX, &TEmfRecord::ScaleExtent<&P::ScaleWindowExt>},
    {EMR_SAVEDC, &TEmfRecord::Plain<&P::SaveDC>},
    {EMR_RESTOREDC, &TEmfRecord::WithValue<int, &P::RestoreDC>},
    {EMR_SETWORLDTRANSFORM, &TEmfRecord::WorldTransform<true>},
    {EMR_MODIFYWORLDTRANSFORM, &TEmfRecord::WorldTransform<false>},
    {EMR_SELECTOBJECT, &TEmfRecord::WithObject<&P::SelectObject>},
    {EMR_CREATEPEN, &TEmfRecord::CreatePen},
    {EMR_CREATEBRUSHINDIRECT, &TEmfRecord::CreateBrush},
    {EMR_DELETEOBJECT, &TEmfRecord::WithObject<&P::DeleteObject>},
    {EMR_ANGLEARC, &TEmfRecord::AngleArc},
    {EMR_ELLIPSE, &TEmfRecord::WithBox<&P::Ellipse>},
    {EMR_RECTANGLE, &TEmfRecord::WithBox<&P::Rectangle>},
    {EMR_ROUNDRECT, &TEmfRecord::RoundRect},
    {EMR_ARC, &TEmfRecord::Arc<P::ArcKind::Arc>},
    {EMR_CHORD, &TEmfRecord::Arc<P::ArcKind::Chord>},
    {EMR_PIE, &TEmfRecord::Arc<P::ArcKind::Pie>},
    {EMR_SELECTPALETTE, &TEmfRecord::WithObject<&P::SelectObject>},
    {EMR_CREATEPALETTE, &TEmfRecord::CreatePalette},
    {EMR_LINETO, &TEmfRecord::WithPoint<&P::LineTo>},
    {EMR_ARCTO, &TEmfRecord::Arc<P::ArcKind::ArcTo>},
    {EMR_POLYDRAW, &TEmfRecord::PolyDraw<false>},
    {EMR_SETARCDIRECTION, &TEmfRecord::ArcDirection},
    {EMR_SETMITERLIMIT, &TEmfRecord::MiterLimit},
    {EMR_BEGINPATH, &TEmfRecord::Plain<&P::BeginPath>},
    {EMR_ENDPATH, &TEmfRecord::Plain<&P::EndPath>},
    {EMR_CLOSEFIGURE, &TEmfRecord::Plain<&P::CloseFigure>},
    {EMR_FILLPATH, &TEmfRecord::Plain<&P::FillPath>},
    {EMR_STROKEANDFILLPATH, &TEmfRecord::Plain<&P::StrokeAndFillPath>},
    {EMR_STROKEPATH, &TEmfRecord::Plain<&P::StrokePath>},
    {EMR_SELECTCLIPPATH, &TEmfRecord::WithValue<int, &P::SelectClipPath>},
    {EMR_ABORTPATH, &TEmfRecord::Plain<&P::AbortPath>},
    {EMR_COMMENT, &TEmfRecord::Comment},
    {EMR_FILLRGN, &TEmfRecord::FillRegion},
    {EMR_FRAMERGN, &TEmfRecord::FrameRegion},
    {EMR_INVERTRGN, &TEmfRecord::InvertRegion},
    {EMR_PAINTRGN, &TEmfRecord::PaintRegion},
    {EMR_EXTSELECTCLIPRGN, &TEmfRecord::ExtSelectClipRegion},
    {EMR_BITBLT, &TEmfRecord::BitBlt<false>},
    {EMR_STRETCHBLT, &TEmfRecord::BitBlt<true>},
    {EMR_MASKBLT, &TEmfRecord::MaskedBlit<false>},
    {EMR_PLGBLT, &TEmfRecord::MaskedBlit<true>},
    {EMR_SETDIBITSTODEVICE, &TEmfRecord::SetDIBitsToDevice},
    {EMR_STRETCHDIBITS, &TEmfRecord::StretchDIBits},
    {EMR_EXTCREATEFONTINDIRECTW, &TEmfRecord::CreateFont},
    {EMR_EXTTEXTOUTA, &TEmfRecord::ExtTextOut<false>},
    {EMR_EXTTEXTOUTW, &TEmfRecord::ExtTextOut<true>},
    {EMR_POLYBEZIER16, &TEmfRecord::Poly<true, &P::PolyBezier>},
    {EMR_POLYGON16, &TEmfRecord::Poly<true, &P::Polygon>},
    {EMR_POLYLINE16, &TEmfRecord::Poly<true, &P::Polyline>},
    {EMR_POLYBEZIERTO16, &TEmfRecord::Poly<true, &P::PolyBezierTo>},
    {EMR_POLYLINETO16, &TEmfRecord::Poly<true, &P::PolylineTo>},
    {EMR_POLYPOLYLINE16, &TEmfRecord::PolyPoly<true, &P::PolyPolyline>},
    {EMR_POLYPOLYGON16, &TEmfRecord::PolyPoly<true, &P::PolyPolygon>},
    {EMR_POLYDRAW16, &TEmfRecord::PolyDraw<true>},
    {EMR_CREATEMONOBRUSH, &TEmfRecord::CreatePatternBrush},
    {EMR_CREATEDIBPATTERNBRUSHPT, &TEmfRecord::CreatePatternBrush},
    {EMR_EXTCREATEPEN, &TEmfRecord::ExtCreatePen},
    {EMR_POLYTEXTOUTA, &TEmfRecord::PolyText<false>},
    {EMR_POLYTEXTOUTW, &TEmfRecord::PolyText<true>},
    {EMR_SMALLTEXTOUT, &TEmfRecord::SmallText},
    {EMR_ALPHABLEND, &TEmfRecord::AlphaBlend},
    {EMR_TRANSPARENTBLT, &TEmfRecord::TransparentBlt},
    {EMR_GRADIENTFILL, &TEmfRecord::GradientFill},
};

// The table by record type; types without a function are passed over.
constexpr quint32 EmfTypes = 128;
// Built at the first call and then shared. The braces set every entry to null first, so a type
// without a row can be told from one with a function.
const std::array<void (TEmfRecord::*)(), EmfTypes>& EmfDispatch() {
    static const auto table = [] {
        std::array<void (TEmfRecord::*)(), EmfTypes> byType{};
        for (const TEmfHandler& handler : EmfHandlers)
            byType[handler.type] = handler.decode;
        return byType;
    }();
    return table;
}

// The type comes from the file, so it is compared with the table's size before it is used as an
// index. For a type without a function no field is read.
TRecordStatus TEmfRecord::Decode() {
    if (m_record.type < EmfTypes)
        if (const auto decode = EmfDispatch()[m_record.type])
            (this->*decode)();
    return m_r.Status();
}

// Both passes go through here: CheckRecords when the file is parsed and PlayRecords when it is
// drawn. A TEmfRecord serves for one record, so nothing is carried over to the next except through
// the player.
TRecordStatus DecodeRecord(const TMetafileData& data, const TMetafileRecord& record,
                           TMetafilePlayer* player) {
    return TEmfRecord(data, record, player).Decode();
}

// Pixels per millimetre of the reference device, from its size in micrometres when that
// agrees with its size in millimetres within a factor of two, else from the millimetres.
double DevicePixelsPerMm(qint32 pixels, qint32 millimetres, qint32 micrometres) {
    // 96 / 25.4, about 3.78, is a screen of 96 pixels per inch. Each way out of this function
    // gives a figure above 0, which PlaceFrame relies on when it divides by it.
    if (pixels <= 0)
        return 96 / 25.4;
    // For 508 mm, sizes from 254000 to 1016000 micrometres are accepted. 1920 pixels over 508000
    // micrometres give 3.78 pixels per millimetre.
    const bool plausible =
        micrometres > 0 && (millimetres <= 0 || (micrometres <= 2000.0 * millimetres &&
                                                 micrometres >= 500.0 * millimetres));
    if (plausible)
        return double(pixels) * 1000 / micrometres;
    return millimetres > 0 ? double(pixels) / millimetres : 96 / 25.4;
}

// Where the records lie: from the end of the header to the end the header states.
struct TRecordSpan {
    qint64 start = 0;
    qint64 end = 0;
};

// The reference device: its pixels per millimetre, the most exact figure first. The size in
// micrometres is taken only where the header has it, and where it agrees with the millimetres.
void ReadReferenceDevice(TRecordReader& r, bool micrometres, TMetafileData& data) {
    const qint32 devicePixelsX = r.I32(72), devicePixelsY = r.I32(76);
    const qint32 millimetresX = r.I32(80), millimetresY = r.I32(84);
    // Where the header has no micrometres, the 0 passed instead is never plausible, so the
    // millimetres decide.
    data.pixelsPerMmX =
        DevicePixelsPerMm(devicePixelsX, millimetresX, micrometres ? r.I32(MicrometresAt) : 0);
    data.pixelsPerMmY =
        DevicePixelsPerMm(devicePixelsY, millimetresY, micrometres ? r.I32(MicrometresAt + 4) : 0);
}

// Tests the header and reads what playing needs of it: the object table's size and the
// reference device.
TRecordSpan ReadHeader(TRecordReader& r, TMetafileData& data) {
    // The size is tested first, so the reads after it stay inside the bytes. Here and below the
    // code relies on InvalidMetafile not returning.
    if (!r.Has(0, MinHeaderSize) || r.U32(0) != EMR_HEADER || r.U32(40) != Signature)
        InvalidMetafile();
    const quint32 headerSize = r.U32(4);
    const quint32 fileSize = r.U32(48);
    // A stated size of 0 means the whole of the bytes. A smaller one than there are leaves the
    // rest unread; a larger one is refused below.
    const qint64 end = fileSize == 0 ? r.Size() : qint64(fileSize);
    // Sizes in multiples of 4, here and for each record, keep all records on four-byte offsets.
    // Masked depends on this: its key, an offset plus 1, can then never be another record's
    // offset.
    if (headerSize < MinHeaderSize || headerSize % 4 != 0 || end > r.Size() || headerSize > end)
        InvalidMetafile();
    const quint32 descriptionChars = r.U32(60), descriptionAt = r.U32(64);
    // The description is in 16-bit characters and must lie inside the header. Testing its start
    // first keeps the unsigned subtraction after it from wrapping round.
    if (descriptionChars != 0 &&
        (descriptionAt > headerSize || qint64(descriptionChars) * 2 > headerSize - descriptionAt))
        InvalidMetafile();
    data.objectCount = r.U16(56);
    // The size in micrometres follows the first 88 bytes only where no description starts
    // before it.
    const bool micrometres = headerSize >= HeaderWithMicrometres &&
                             (descriptionChars == 0 || descriptionAt >= HeaderWithMicrometres);
    ReadReferenceDevice(r, micrometres, data);
    return {headerSize, end};
}

// Splits the span into records without looking inside them. The walk ends after EMR_EOF, whatever
// follows it, or at the end of the span if there is no such record.
void FrameRecords(TRecordReader& r, TRecordSpan span, TMetafileData& data) {
    qint64 pos = span.start;
    const qint64 end = span.end;
    while (pos < end) {
        if (end - pos < 8)
            InvalidMetafile();
        const quint32 type = r.U32(pos), size = r.U32(pos + 4);
        // A size of at least 8 makes sure that each turn moves on, and the comparison with what is
        // left keeps the record inside the span.
        if (size < 8 || size % 4 != 0 || size > end - pos ||
            qsizetype(data.records.size()) >= MaxMetafileRecords)
            InvalidMetafile();
        // EMR_EOF is stored as well, before the loop is left; Decode has no function for it.
        data.records.push_back({quint32(pos), size, type});
        if (type == EMR_EOF)
            break;
        pos += size;
    }
}

// The picture's size and where the reference device's pixels fall on it. The frame is in
// 0.01 mm; the picture is as large at 96 pixels per inch. Its right and bottom are taken as
// just outside: 0.01 mm is far below a pixel either way.
void PlaceFrame(TRecordReader& r, TMetafileData& data) {
    const double left = r.I32(24), top = r.I32(28), right = r.I32(32), bottom = r.I32(36);
    QRectF frame;
    double widthMm, heightMm;
    // Only a side of no length counts as a missing frame. One with its edges reversed is put in
    // order by normalized(), and std::abs does the same for its size.
    if (right != left && bottom != top) {
        frame = QRectF(QPointF(left * data.pixelsPerMmX / Centimillimetres,
                               top * data.pixelsPerMmY / Centimillimetres),
                       QPointF(right * data.pixelsPerMmX / Centimillimetres,
                               bottom * data.pixelsPerMmY / Centimillimetres))
                    .normalized();
        widthMm = std::abs(right - left) / Centimillimetres;
        heightMm = std::abs(bottom - top) / Centimillimetres;
    } else {
        // No frame: the bounds, inclusive device pixels.
        const double bl = r.I32(8), bt = r.I32(12), br = r.I32(16), bb = r.I32(20);
        // The 1 added makes the last pixel count: bounds from 0 to 99 are 100 pixels wide, and a
        // single pixel has a side of 1 and not 0.
        frame = QRectF(QPointF(std::min(bl, br), std::min(bt, bb)),
                       QPointF(std::max(bl, br) + 1, std::max(bt, bb) + 1));
        widthMm = frame.width() / data.pixelsPerMmX;
        heightMm = frame.height() / data.pixelsPerMmY;
    }
    // A frame 2540 units wide is 25.4 mm, which gives 96 pixels whatever the reference device was.
    const double width = std::round(widthMm * 96 / 25.4), height = std::round(heightMm * 96 / 25.4);
    // The left factor is applied first: the frame's corner moves to the origin, then the frame is
    // scaled to the rounded size. For a device of 600 pixels per inch, a frame of one inch is 600
    // wide and the scale is 0.16. A side that rounds to nothing on the device keeps a scale of 1.
    data.deviceToOutput = QTransform::fromTranslate(-frame.left(), -frame.top()) *
                          QTransform::fromScale(frame.width() > 0 ? width / frame.width() : 1,
                                                frame.height() > 0 ? height / frame.height() : 1);
    data.width = ShownSide(width);
    data.height = ShownSide(height);
}

} // namespace

// The order matters: ReadHeader gives the span to walk, the object count that the index tests in
// CheckRecords need, and the device's resolution that PlaceFrame uses. All records are run through
// DecodeRecord here, before any is drawn.
TMetafileData ParseEmf(const QByteArray& bytes) {
    TMetafileData data(TMetafileData::Kind::Emf, bytes);
    TRecordReader r{QByteArrayView(bytes)};
    FrameRecords(r, ReadHeader(r, data), data);
    CheckRecords(data, &DecodeRecord);
    PlaceFrame(r, data);
    return data;
}

// Expects data made by ParseEmf, and decodes each record afresh from its bytes with the functions
// that tested it there.
void PlayEmf(const TMetafileData& data, TMetafilePlayer& player) {
    PlayRecords(data, player, &DecodeRecord);
}
