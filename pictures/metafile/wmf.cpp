// Windows metafiles: 16-bit records, placeable or plain.
#include "metafile_data.h"
#include "pictures/graphic.h"
#include "player.h"
#include "record.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Gdi;

namespace {

// The first four bytes of a placeable file. ReadPlaceableHeader takes a file without them as a
// plain metafile, not as a broken one.
constexpr quint32 PlaceableKey = 0x9AC6CDD7;
// Eleven words: ten that the checksum covers and the checksum itself at byte 20. The standard
// header follows directly, so ParseWmf starts reading it here.
constexpr qint64 PlaceableSize = 22;
// Nine words, the same length ReadStandardHeader demands in the header's own size field.
constexpr qint64 HeaderSize = 18;
constexpr qint64 Params = 6; // the parameters follow the size and the function number

// The low bytes must stay distinct, because WmfDispatch indexes by them: of two functions sharing
// one, the later in WmfHandlers would silently replace the earlier. The high byte matters as well:
// BitmapBlit works out from it how long a record without a bitmap is.
enum Function : quint16 {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// Decodes one record and, given a player, plays it. Returns false when the record is too
// short for what it declares or names an object the table cannot hold.
class TWmfRecord : public TRecordBase {
public:
    using TRecordBase::TRecordBase;

    TRecordStatus Decode();

    // The records, one function each or one template for a family; Decode finds them in a
    // table by function number.
    template <void (TMetafilePlayer::*Action)()> void Plain() { Play<Action>(); }
    // `Signed` decides how the word widens. RestoreDC needs it: 0xFFFF has to arrive as -1, a
    // relative level, and not as 65535.
    template <typename T, void (TMetafilePlayer::*Action)(T), bool Signed = false> void WithWord() {
        Play<Action>(Signed ? static_cast<T>(S(0)) : static_cast<T>(U(0)));
    }
    // Hands over the raw 32 bits, whereas CreatePen and CreateBrush pass theirs through the
    // player's Color first.
    template <void (TMetafilePlayer::*Action)(quint32)> void WithColor() {
        Play<Action>(m_r.U32(Params));
    }
    // Serves positions, extents and offsets alike, since these records all store y before x.
    template <void (TMetafilePlayer::*Action)(QPointF)> void WithPoint() { Play<Action>(Point(0)); }
    template <void (TMetafilePlayer::*Action)(const TBox&)> void WithBox() { Play<Action>(Box(0)); }
    // The argument is evaluated before Play tests the reader, so an index out of range fails the
    // record first and the player is not called.
    template <void (TMetafilePlayer::*Action)(quint32)> void WithObject() {
        Play<Action>(quint32(ObjectIndex(0)));
    }
    // The count is unsigned and takes the first word; the points start right after it, at byte 8
    // of the record.
    template <void (TMetafilePlayer::*Action)(const std::vector<QPointF>&)> void Poly() {
        Play<Action>(Points(Params + 2, U(0)));
    }
    template <TMetafilePlayer::ArcKind Kind> void Arc() {
        // The end comes first in the record, then the start and the box.
        const QPointF end = Point(0), start = Point(2);
        // Start and end are swapped back here, into the order the player takes them.
        Play<&TMetafilePlayer::Arc>(Kind, Box(4), start, end);
    }
    template <bool Dib, bool Stretch> void BitmapBlit();
    void ScaleWindow();
    void ScaleViewport();
    void PolyPolygon();
    void RoundRect();
    void SetPixel();
    void TextOut();
    void ExtTextOut();
    void CreatePen();
    void CreateBrush();
    void DibPatternBrush();
    void PatternBrush();
    void CreateFont();
    void CreatePalette();
    void CreateRegion();
    void SelectClipRegion();
    void FillRegion();
    void FrameRegion();
    void PaintRegion();
    void InvertRegion();
    void PatBlt();
    void StretchDib();
    void SetDibToDevice();
    void TextJustification();

private:
    // The i-th 16-bit parameter.
    qint16 S(int i) { return m_r.I16(Params + 2 * i); }
    // For counts, flags and indexes, where a set top bit must not turn the value negative;
    // coordinates go through S.
    quint16 U(int i) { return m_r.U16(Params + 2 * i); }
    QPointF Point(int yIndex) { return QPointF(S(yIndex + 1), S(yIndex)); }
    // Four parameters bottom, right, top, left from index i.
    TBox Box(int i) {
        // The words run backwards relative to TBox: 40, 30, 20, 10 become left 10, top 20, right
        // 30, bottom 40.
        return TBox{double(S(i + 3)), double(S(i + 2)), double(S(i + 1)), double(S(i))};
    }
    // Reads a table index and fails the record if it is not below the header's object count: with
    // 5 objects, 4 passes and 5 fails. The bad index is still returned, so callers must go through
    // Play or Draw, which test the reader, before using it.
    quint16 ObjectIndex(int i) {
        const quint16 index = U(i);
        if (index >= m_data.objectCount)
            m_r.Fail();
        return index;
    }
    // Reads `count` points of four bytes from byte `at`. Here x comes first, unlike in Point.
    std::vector<QPointF> Points(qint64 at, qint64 count) {
        std::vector<QPointF> points;
        // The length is tested before the reserve, so a count larger than the record can hold
        // allocates nothing.
        if (!m_r.Need(at, count * 4))
            return points;
        points.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            points.emplace_back(m_r.I16(at + 4 * i), m_r.I16(at + 4 * i + 2));
        return points;
    }
    // A blit: `dibAt` < 0 for one without a bitmap.
    void Blit(quint32 rop, TBox dest, QRectF source, qint64 dibAt, bool sourceFromBottom,
              quint16 usage);
    void Bitmap16Blit(quint32 rop, TBox dest, QRectF source, qint64 at);
    // `rect` is empty when the record has none, and `dxAt` is negative when it carries no
    // character spacing.
    void Text(QPointF at, qint64 stringAt, qint64 length, quint16 options, std::optional<TBox> rect,
              qint64 dxAt);
    void ScaleExtent(void (TMetafilePlayer::*action)(double, double, double, double));
    void AddObject(TMetaObject object);
    void RegionRecord(bool withBrush, const std::function<void(TMetafilePlayer&, const TMetaObject&,
                                                               const TMetaObject*)>& action);
};

// The height a DIB header gives and whether its rows are stored from the top.
int DibRows(QByteArrayView info, bool& topDown) {
    // A 12-byte header is the old core header, with an unsigned 16-bit height at byte 6 and rows
    // from the bottom. The others have a signed 32-bit height at byte 8, where a negative value
    // means rows from the top: -50 gives 50 rows and `topDown` set.
    TRecordReader r(info);
    topDown = false;
    if (r.U32(0) == 12)
        return r.U16(6);
    const qint32 height = r.I32(8);
    topDown = height < 0;
    // INT32_MIN has no positive counterpart, so std::abs would overflow on it; it counts as no
    // rows.
    return height == INT32_MIN ? 0 : std::abs(height);
}

// Shared end of the DIB blits and of those without a bitmap. In the latter case the image and
// source of `blit` keep their defaults and just the destination and the raster operation are
// passed on.
void TWmfRecord::Blit(quint32 rop, TBox dest, QRectF source, qint64 dibAt, bool sourceFromBottom,
                      quint16 usage) {
    // Without a player there is nothing left to do: the callers read their parameters before
    // calling, so a record too short for them has already failed.
    if (!m_r.Ok() || !m_player)
        return;
    TMetaBlit blit;
    blit.dest = dest;
    blit.rop = rop;
    if (dibAt >= 0) {
        const QByteArrayView dib = m_r.From(dibAt);
        // The record's offset goes along with the bitmap; DibPatternBrush stores the same value as
        // its key.
        blit.image = m_player->Bitmap(m_record.offset, dib, QByteArrayView(), usage);
        bool topDown;
        const int rows = DibRows(dib, topDown);
        // In a bottom-up DIB these records count the source from the lowest row, while the image
        // counts from the top. With 100 rows, a source at 10 and 30 high starts at 100 - 10 - 30 =
        // 60. The smaller of declared and decoded rows is used, so that the result refers to rows
        // the image has.
        if (sourceFromBottom && !topDown)
            source.moveTop(std::min(rows, blit.image.height()) - source.top() - source.height());
        // Must follow the flip, which works with a signed height: top 40 and height -30 in 100
        // rows give 90 and -30, and normalizing makes that rows 60 to 90.
        blit.source = source.normalized();
    }
    m_player->Blit(blit);
}

// The bitmaps of the oldest records: device-dependent, only one plane of 1 or 24 bits used.
void TWmfRecord::Bitmap16Blit(quint32 rop, TBox dest, QRectF source, qint64 at) {
    // The fields are read before the player is tested, so that a cut-off bitmap header fails the
    // record in the check at load too.
    const qint16 width = m_r.I16(at + 2), height = m_r.I16(at + 4);
    const qint16 widthBytes = m_r.I16(at + 6);
    const quint8 planes = m_r.U8(at + 8), bitsPixel = m_r.U8(at + 9);
    // An unsupported format is skipped without failing the record, so the rest of the file still
    // plays. The last test makes a row's pixels fit its stride: 10 pixels of 24 bits need 240
    // bits, so at least 30 bytes. The loops below rely on it to stay within a row.
    if (!m_r.Ok() || !m_player || width <= 0 || height <= 0 || widthBytes <= 0 || planes != 1 ||
        (bitsPixel != 1 && bitsPixel != 24) || qint64(width) * bitsPixel > widthBytes * 8LL)
        return;
    const QByteArrayView bits = m_r.From(at + 10);
    // The product is taken in 64 bits, and the player is asked about the pixel count before the
    // image is allocated.
    if (bits.size() < qint64(widthBytes) * height ||
        !m_player->AffordBitmap(qint64(width) * height))
        return;
    QImage image(width, height, QImage::Format_RGB32);
    // QImage is null when its memory could not be allocated, and scanLine must not be used then.
    if (image.isNull())
        return;
    for (int y = 0; y < height; ++y) {
        // Rows are stored from the top, so no flip is needed here as in Blit.
        const auto* src = reinterpret_cast<const uchar*>(bits.data()) + qint64(widthBytes) * y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitsPixel == 1) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, at bit 7 - 2 = 5.
                const bool set = (src[x >> 3] >> (7 - (x & 7))) & 1;
                out[x] = set ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else {
                // The bytes are stored blue, green, red.
                out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            }
        }
    }
    TMetaBlit blit;
    blit.dest = dest;
    blit.rop = rop;
    blit.image = image;
    blit.source = source.normalized();
    m_player->Blit(blit);
}

// Common end of TextOut and ExtTextOut, which differ in where the string, the position and the
// spacing lie.
void TWmfRecord::Text(QPointF at, qint64 stringAt, qint64 length, quint16 options,
                      std::optional<TBox> rect, qint64 dxAt) {
    // Lengths are read as signed words, so they can be negative; that fails the record before the
    // length is used as a size.
    if (length < 0) {
        m_r.Fail();
        return;
    }
    const QByteArrayView bytes = m_r.Bytes(stringAt, length);
    if (!m_r.Ok() || !m_player)
        return;
    TMetaText text;
    text.reference = at;
    text.text = DecodeWindows1252(bytes);
    text.options = options;
    text.rect = rect;
    // The spacing is optional. Has just tests, so a record that ends before the last value is
    // still drawn, without any spacing. Windows-1252 has one byte a character, so the i-th value
    // belongs to the i-th character.
    if (dxAt >= 0 && m_r.Has(dxAt, 2 * length)) {
        text.dx.reserve(length);
        for (qint64 i = 0; i < length; ++i)
            text.dx.push_back(m_r.I16(dxAt + 2 * i));
    }
    m_player->Text(text);
}

// Builds a region from scans, each a band from top to bottom with pairs of left and right edges.
// Without a player it still walks the scans, so that the check at load finds one that runs past
// the record.
void TWmfRecord::CreateRegion() {
    // The fixed part: the scan count is word 5, the bounding box words 7 to 10, and the scans
    // start at byte 22 of the parameters. A failure here keeps the loop below from starting.
    m_r.Need(Params, 22);
    const qint16 scanCount = m_r.I16(Params + 10);
    qint64 at = Params + 22;
    QRegion region;
    int rects = 0;
    // A negative count gives no scans, and the region is added empty.
    for (int scan = 0; scan < scanCount && m_r.Ok(); ++scan) {
        const quint16 count = m_r.U16(at);
        const qint16 top = m_r.I16(at + 2), bottom = m_r.I16(at + 4);
        // After count, top and bottom come `count` edges and one closing word. With 4 edges a scan
        // takes 6 + 8 + 2 = 16 bytes, which is also the step at the end of the loop.
        m_r.Need(at + 6, 2 * qint64(count) + 2);
        if (m_player && m_r.Ok()) {
            // An odd last edge has no partner and is dropped.
            for (int i = 0; i + 1 < count; i += 2) {
                const qint16 left = m_r.I16(at + 6 + 2 * i), right = m_r.I16(at + 8 + 2 * i);
                // Empty spans are not counted. The counter goes on past 1000 while the region
                // stops growing, which is how the code below knows that the limit was passed.
                if (right > left && bottom > top && ++rects <= 1000)
                    region |= QRect(left, top, right - left, bottom - top);
            }
        }
        at += 6 + 2 * qint64(count) + 2;
    }
    if (rects > 1000) {
        // Past this many, the box around them: regions that large are no card's drawing.
        const QRect box(QPoint(S(7), S(8)), QPoint(S(9) - 1, S(10) - 1));
        // QRect's corner constructor takes the last point as inside the rectangle, hence the -1 on
        // right and bottom. Normalizing handles a box whose corners are swapped.
        region = QRegion(box.normalized());
    }
    TMetaObject object;
    object.kind = TMetaObject::Kind::Region;
    object.region = region;
    // An empty region is added as well: it must take its place in the object table.
    AddObject(std::move(object));
}

void TWmfRecord::ScaleWindow() {
    ScaleExtent(&TMetafilePlayer::ScaleWindowExt);
}

void TWmfRecord::ScaleViewport() {
    ScaleExtent(&TMetafilePlayer::ScaleViewportExt);
}

// The record stores y before x and denominator before numerator; the player takes x first and
// numerators first. The action is a run-time argument here, so Play, which needs it as a template
// argument, can't be used and its test is repeated.
void TWmfRecord::ScaleExtent(void (TMetafilePlayer::*action)(double, double, double, double)) {
    const double yDenom = S(0), yNum = S(1), xDenom = S(2), xNum = S(3);
    if (m_player && m_r.Ok())
        (m_player->*action)(xNum, xDenom, yNum, yDenom);
}

void TWmfRecord::PolyPolygon() {
    const quint16 count = U(0);
    std::vector<qint64> sizes;
    qint64 total = 0;
    // Stopping at the first failed read keeps a large count in a short record from filling the
    // list.
    for (int i = 0; i < count && m_r.Ok(); ++i) {
        sizes.push_back(U(1 + i));
        total += sizes.back();
    }
    // One size can be up to 65535 and there can be as many sizes, so the sum is tested before any
    // points are read.
    if (total > MaxMetafilePolyPoints)
        m_r.Refuse();
    // The points of the polygons follow all the sizes: with 2 polygons they start at byte 6 + 2 +
    // 4 = 12.
    qint64 at = Params + 2 + 2 * qint64(count);
    std::vector<std::vector<QPointF>> polygons;
    for (qint64 size : sizes) {
        if (!m_r.Ok())
            break;
        polygons.push_back(Points(at, size));
        at += 4 * size;
    }
    // The reading is done outside the lambda on purpose. Draw does not run it without a player, so
    // a read inside would escape the check at load.
    Draw([&](TMetafilePlayer& p) { p.PolyPolygon(polygons); });
}

void TWmfRecord::RoundRect() {
    // Height comes first in the record, so the words are swapped for QSizeF.
    const QSizeF corner(S(1), S(0));
    const TBox box = Box(2);
    Draw([&](TMetafilePlayer& p) { p.RoundRect(box, corner); });
}

void TWmfRecord::SetPixel() {
    const quint32 color = m_r.U32(Params);
    const QPointF at = Point(2);
    Draw([&](TMetafilePlayer& p) { p.SetPixel(at, color); });
}

void TWmfRecord::TextOut() {
    const qint64 length = S(0);
    // The string is padded to an even length and the position follows it. With 5 characters from
    // byte 8 the padding ends at byte 14, so y is at 14 and x at 16.
    const qint64 after = Params + 2 + ((length + 1) & ~qint64(1));
    const QPointF at(m_r.I16(after + 2), m_r.I16(after));
    Text(at, Params + 2, length, 0, std::nullopt, -1);
}

// Position, length and options come first, then a rectangle if the options ask for one, the string
// and the spacing.
void TWmfRecord::ExtTextOut() {
    const QPointF at = Point(0);
    const qint64 length = S(2);
    const quint16 options = U(3);
    std::optional<TBox> rect;
    qint64 stringAt = Params + 8;
    // The rectangle is there just when one of these flags is set, and it shifts the string from
    // byte 14 to byte 22. Its words run left, top, right, bottom, so Box, which reads them
    // backwards, does not fit.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        rect = TBox{double(S(4)), double(S(5)), double(S(6)), double(S(7))};
        stringAt += 8;
    }
    // The spacing starts after the padded string: 5 characters from byte 14 put it at byte 20.
    const qint64 dxAt = stringAt + ((length + 1) & ~qint64(1));
    Text(at, stringAt, length, options, rect, dxAt);
}

// A create record carries no index of its own, so -1 is passed in its place. Later records name
// objects by their place in the table, so a create record that is skipped would shift what they
// refer to.
void TWmfRecord::AddObject(TMetaObject object) {
    Draw([&](TMetafilePlayer& p) { p.AddObject(-1, std::move(object)); });
}

void TWmfRecord::CreatePen() {
    TMetaObject object;
    object.kind = TMetaObject::Kind::Pen;
    object.pen.style = U(0);
    // The width is a point in the record; its x is used and its y, word 2, is not.
    object.pen.width = std::abs(S(1));
    object.pen.color = m_player ? m_player->Color(m_r.U32(Params + 6)) : 0;
    // The colour is read just when there is a player. This tests the full 10 bytes of style, width
    // and colour in the check at load as well.
    m_r.Need(Params, 10);
    AddObject(std::move(object));
}

void TWmfRecord::CreateBrush() {
    TMetaObject object;
    object.kind = TMetaObject::Kind::Brush;
    object.brush.style = U(0);
    // Styles other than null and hatched are drawn as solid.
    if (object.brush.style != BS_NULL && object.brush.style != BS_HATCHED)
        object.brush.style = BS_SOLID;
    object.brush.color = m_player ? m_player->Color(m_r.U32(Params + 2)) : 0;
    // Word 3 lies behind the colour, so this read also fails a record that ends within the colour,
    // even without a player.
    object.brush.hatch = U(3);
    AddObject(std::move(object));
}

void TWmfRecord::DibPatternBrush() {
    TMetaObject object;
    object.kind = TMetaObject::Kind::Brush;
    object.brush.style = BS_DIBPATTERNPT;
    // With the pattern style the usage word is ignored and the colour table is taken as RGB;
    // otherwise word 1 says how to read it.
    object.brush.usage = U(0) == BS_PATTERN ? quint32(DIB_RGB_COLORS) : U(1);
    object.brush.info = m_r.From(Params + 4);
    object.brush.key = m_record.offset;
    object.brush.color = qRgb(0x80, 0x80, 0x80);
    AddObject(std::move(object));
}

void TWmfRecord::PatternBrush() {
    // A device-dependent pattern: kept as a grey brush so that the table stays in step.
    TMetaObject object;
    object.kind = TMetaObject::Kind::Brush;
    object.brush.color = qRgb(0x80, 0x80, 0x80);
    AddObject(std::move(object));
}

// Words 0 to 4 are followed by single bytes from byte 10 and the face name from byte 18. Word 3
// and the bytes 13 to 16 are not used.
void TWmfRecord::CreateFont() {
    TMetaObject object;
    object.kind = TMetaObject::Kind::Font;
    TMetaFont& f = object.font;
    f.height = S(0);
    f.width = S(1);
    f.escapement = S(2);
    f.weight = S(4);
    f.italic = m_r.U8(Params + 10);
    f.underline = m_r.U8(Params + 11);
    f.strikeOut = m_r.U8(Params + 12);
    f.pitchAndFamily = m_r.U8(Params + 17);
    // The name has up to 32 bytes, but a record may end sooner: one of 34 bytes leaves 34 - 6 - 18
    // = 10. The lower bound of 0 keeps `first` from getting a negative length.
    const QByteArrayView face =
        m_r.From(Params + 18)
            .first(std::min<qsizetype>(32, std::max<qint64>(0, m_r.Size() - Params - 18)));
    // The name ends at its first zero byte, or fills the whole field when there is none.
    const qsizetype end = face.indexOf('\0');
    f.face = DecodeWindows1252(end >= 0 ? face.first(end) : face);
    AddObject(std::move(object));
}

// Word 1 is the count, and the entries of four bytes start at byte 4 of the parameters: red,
// green, blue and one byte that is skipped.
void TWmfRecord::CreatePalette() {
    const quint16 count = U(1);
    TMetaObject object;
    object.kind = TMetaObject::Kind::Palette;
    // Testing the whole length first keeps a count the record can't back from starting the loop.
    if (m_r.Need(Params + 4, 4 * qint64(count)))
        for (int i = 0; i < count; ++i)
            object.palette << qRgb(m_r.U8(Params + 4 + 4 * i), m_r.U8(Params + 5 + 4 * i),
                                   m_r.U8(Params + 6 + 4 * i));
    AddObject(std::move(object));
}

void TWmfRecord::SelectClipRegion() {
    // An index that names no region resets the clipping.
    const quint16 index = U(0);
    // The index is read with U and not with ObjectIndex, so one beyond the table does not fail the
    // record.
    Draw([&](TMetafilePlayer& p) { p.SelectClipRegion(p.Object(index)); });
}

// The region records: a region and, for some, a brush from the table.
void TWmfRecord::RegionRecord(
    bool withBrush,
    const std::function<void(TMetafilePlayer&, const TMetaObject&, const TMetaObject*)>& action) {
    // The range of the indexes is tested here, also at load. What the slots hold is known just
    // during playing, so the kinds are tested inside the lambda.
    const quint16 region = ObjectIndex(0), brush = withBrush ? ObjectIndex(1) : 0;
    Draw([&](TMetafilePlayer& p) {
        const TMetaObject* r = p.Object(region);
        const TMetaObject* b = withBrush ? p.Object(brush) : nullptr;
        // An empty slot or an object of another kind skips the record quietly. Past this test `b`
        // is not null when `withBrush` is set, which FillRegion and FrameRegion rely on.
        if (!r || r->kind != TMetaObject::Kind::Region ||
            (withBrush && (!b || b->kind != TMetaObject::Kind::Brush)))
            return;
        action(p, *r, b);
    });
}

void TWmfRecord::FillRegion() {
    RegionRecord(true, [](TMetafilePlayer& p, const TMetaObject& r, const TMetaObject* b) {
        p.FillRegion(r.region, &b->brush);
    });
}

void TWmfRecord::FrameRegion() {
    // Words 0 and 1 are the region and the brush; the frame's height comes next, before its width.
    const QSizeF size(S(3), S(2));
    RegionRecord(true, [&](TMetafilePlayer& p, const TMetaObject& r, const TMetaObject* b) {
        p.FrameRegion(r.region, b->brush, size);
    });
}

void TWmfRecord::PaintRegion() {
    RegionRecord(false, [](TMetafilePlayer& p, const TMetaObject& r, const TMetaObject*) {
        // The record names no brush, and the null pointer tells the player so.
        p.FillRegion(r.region, nullptr);
    });
}

void TWmfRecord::InvertRegion() {
    RegionRecord(false, [](TMetafilePlayer& p, const TMetaObject& r, const TMetaObject*) {
        p.InvertRegion(r.region);
    });
}

void TWmfRecord::PatBlt() {
    const quint32 rop = m_r.U32(Params);
    // A negative width or height is kept, leaving the right edge left of the left one, or the
    // bottom above the top.
    const double h = S(2), w = S(3), y = S(4), x = S(5);
    Blit(rop, TBox{x, y, x + w, y + h}, QRectF(), -1, false, 0);
}

// BitBlt and StretchBlt, with a DIB or an old device-dependent bitmap, or without one: then
// a reserved word comes before the destination.
template <bool Dib, bool Stretch> void TWmfRecord::BitmapBlit() {
    // Records without a bitmap are (function >> 8) + 3 words long.
    const bool noBitmap = m_record.size == 2u * ((m_record.type >> 8) + 3);
    const quint32 rop = m_r.U32(Params);
    // For 0x0940 a record without a bitmap is (9 + 3) * 2 = 24 bytes long, for 0x0B41 (11 + 3) * 2
    // = 28. The reserved word then moves the destination on by one.
    const int skip = noBitmap ? 1 : 0;
    // The raster operation takes words 0 and 1, the source size, if stretching, words 2 and 3, and
    // the source position the two words before `d`.
    const int d = Stretch ? 6 : 4; // the destination's first word
    const double srcH = Stretch ? S(2) : 0, srcW = Stretch ? S(3) : 0;
    const double ySrc = S(d - 2), xSrc = S(d - 1);
    const double h = S(d + skip), w = S(d + 1 + skip), y = S(d + 2 + skip), x = S(d + 3 + skip);
    const TBox dest{x, y, x + w, y + h};
    // Without stretching the record has no source size, so the destination's is used.
    const QRectF source(xSrc, ySrc, Stretch ? srcW : w, Stretch ? srcH : h);
    // The bitmap follows the four destination words: at byte 22 of the record for a plain blit, at
    // 26 for a stretched one.
    const qint64 bitmapAt = Params + 2 * (d + 4);
    // The source words are read but left out here, since there is no bitmap they could refer to.
    if (noBitmap)
        Blit(rop, dest, QRectF(), -1, false, 0);
    else if (Dib)
        Blit(rop, dest, source, bitmapAt, false, DIB_RGB_COLORS);
    else
        Bitmap16Blit(rop, dest, source, bitmapAt);
}

// The DIB comes after 11 parameter words. Its source position counts from the lowest row, so Blit
// is asked to flip it, which BitmapBlit does not do.
void TWmfRecord::StretchDib() {
    const quint32 rop = m_r.U32(Params);
    const quint16 usage = U(2);
    const double srcH = S(3), srcW = S(4), ySrc = S(5), xSrc = S(6);
    const double h = S(7), w = S(8), y = S(9), x = S(10);
    Blit(rop, TBox{x, y, x + w, y + h}, QRectF(xSrc, ySrc, srcW, srcH), Params + 22, true, usage);
}

void TWmfRecord::SetDibToDevice() {
    const quint16 usage = U(0);
    // The DIB may hold just a part of the whole picture, beginning at row `startScan`, so the
    // source is made relative to that: row 30 with a start of 20 is row 10 of the stored bitmap.
    const double startScan = U(2), yDib = U(3), xDib = U(4);
    const double h = U(5), w = U(6), y = S(7), x = S(8);
    // The record carries no raster operation; it is a plain copy.
    Blit(SRCCOPY, TBox{x, y, x + w, y + h}, QRectF(xDib, yDib - startScan, w, h), Params + 18, true,
         usage);
}

// The record stores the extra space's break count first, while the player takes the space first.
void TWmfRecord::TextJustification() {
    const int breaks = U(0);
    const double extra = U(1);
    Draw([&](TMetafilePlayer& p) { p.SetTextJustification(extra, breaks); });
}

// Every record that is drawn, and the function that decodes it.
struct TWmfHandler {
    quint16 function;
    // Null marks an unused slot in the table WmfDispatch builds.
    void (TWmfRecord::*decode)();
};

using P = TMetafilePlayer;
using R = TWmfRecord;
// A function missing here is skipped, not refused; META_EOF is one of them, as it just ends the
// list of records. A new entry also needs its number in Function, with a low byte not yet in use.
constexpr TWmfHandler WmfHandlers[] = {
    {META_SAVEDC, &R::Plain<&P::SaveDC>},
    {META_CREATEPALETTE, &R::CreatePalette},
    {META_SETBKMODE, &R::WithWord<int, &P::SetBkMode>},
    {META_SETMAPMODE, &R::WithWord<int, &P::SetMapMode>},
    {META_SETROP2, &R::WithWord<int, &P::SetRop2>},
    {META_SETPOLYFILLMODE, &R::WithWord<int, &P::SetPolyFillMode>},
    {META_SETTEXTCHAREXTRA, &R::WithWord<double, &P::SetTextCharExtra, true>},
    {META_RESTOREDC, &R::WithWord<int, &P::RestoreDC, true>},
    {META_INVERTREGION, &R::InvertRegion},
    {META_PAINTREGION, &R::PaintRegion},
    {META_SELECTCLIPREGION, &R::SelectClipRegion},
    {META_SELECTOBJECT, &R::WithObject<&P::SelectObject>},
    {META_SETTEXTALIGN, &R::WithWord<quint32, &P::SetTextAlign>},
    {META_DIBCREATEPATTERNBRUSH, &R::DibPatternBrush},
    {META_DELETEOBJECT, &R::WithObject<&P::DeleteObject>},
    {META_CREATEPATTERNBRUSH, &R::PatternBrush},
    {META_SETBKCOLOR, &R::WithColor<&P::SetBkColor>},
    {META_SETTEXTCOLOR, &R::WithColor<&P::SetTextColor>},
    {META_SETTEXTJUSTIFICATION, &R::TextJustification},
    {META_SETWINDOWORG, &R::WithPoint<&P::SetWindowOrg>},
    {META_SETWINDOWEXT, &R::WithPoint<&P::SetWindowExt>},
    {META_SETVIEWPORTORG, &R::WithPoint<&P::SetViewportOrg>},
    {META_SETVIEWPORTEXT, &R::WithPoint<&P::SetViewportExt>},
    {META_OFFSETWINDOWORG, &R::WithPoint<&P::OffsetWindowOrg>},
    {META_OFFSETVIEWPORTORG, &R::WithPoint<&P::OffsetViewportOrg>},
    {META_LINETO, &R::WithPoint<&P::LineTo>},
    {META_MOVETO, &R::WithPoint<&P::MoveTo>},
    {META_OFFSETCLIPRGN, &R::WithPoint<&P::OffsetClipRegion>},
    {META_FILLREGION, &R::FillRegion},
    {META_SELECTPALETTE, &R::WithObject<&P::SelectObject>},
    {META_CREATEPENINDIRECT, &R::CreatePen},
    {META_CREATEFONTINDIRECT, &R::CreateFont},
    {META_CREATEBRUSHINDIRECT, &R::CreateBrush},
    {META_POLYGON, &R::Poly<&P::Polygon>},
    {META_POLYLINE, &R::Poly<&P::Polyline>},
    {META_SCALEWINDOWEXT, &R::ScaleWindow},
    {META_SCALEVIEWPORTEXT, &R::ScaleViewport},
    {META_EXCLUDECLIPRECT, &R::WithBox<&P::ExcludeClipRect>},
    {META_INTERSECTCLIPRECT, &R::WithBox<&P::IntersectClipRect>},
    {META_ELLIPSE, &R::WithBox<&P::Ellipse>},
    {META_RECTANGLE, &R::WithBox<&P::Rectangle>},
    {META_SETPIXEL, &R::SetPixel},
    {META_FRAMEREGION, &R::FrameRegion},
    {META_TEXTOUT, &R::TextOut},
    {META_POLYPOLYGON, &R::PolyPolygon},
    {META_ROUNDRECT, &R::RoundRect},
    {META_PATBLT, &R::PatBlt},
    {META_CREATEREGION, &R::CreateRegion},
    {META_ARC, &R::Arc<P::ArcKind::Arc>},
    {META_PIE, &R::Arc<P::ArcKind::Pie>},
    {META_CHORD, &R::Arc<P::ArcKind::Chord>},
    {META_BITBLT, &R::BitmapBlit<false, false>},
    {META_DIBBITBLT, &R::BitmapBlit<true, false>},
    {META_EXTTEXTOUT, &R::ExtTextOut},
    {META_STRETCHBLT, &R::BitmapBlit<false, true>},
    {META_DIBSTRETCHBLT, &R::BitmapBlit<true, true>},
    {META_SETDIBTODEV, &R::SetDibToDevice},
    {META_STRETCHDIB, &R::StretchDib},
};

// The table by the function's low byte, which alone tells the records apart; the whole
// function must match.
const std::array<TWmfHandler, 256>& WmfDispatch() {
    // Built on first use and kept for the rest of the run. The braces zero the slots, so those
    // without a handler have a null `decode`.
    static const auto table = [] {
        std::array<TWmfHandler, 256> byLowByte{};
        for (const TWmfHandler& handler : WmfHandlers)
            byLowByte[handler.function & 0xFF] = handler;
        return byLowByte;
    }();
    return table;
}

// Runs the handler for the record's function and reports what the reader noticed on the way.
TRecordStatus TWmfRecord::Decode() {
    const TWmfHandler& handler = WmfDispatch()[m_record.type & 0xFF];
    // 0x0113 would land in the slot of META_LINETO, 0x0213; comparing the whole number keeps it
    // from being decoded as one. An unknown function reads nothing.
    if (handler.decode && handler.function == m_record.type)
        (this->*handler.decode)();
    return m_r.Status();
}

// The one entry for both passes: ParseWmf gives it to CheckRecords, PlayWmf to PlayRecords. With a
// null player the record is decoded but nothing is drawn.
TRecordStatus DecodeRecord(const TMetafileData& data, const TMetafileRecord& record,
                           TMetafilePlayer* player) {
    return TWmfRecord(data, record, player).Decode();
}

// A placeable metafile's extra header: the picture's box in its own units, and how many of
// those make an inch.
struct TPlaceableHeader {
    // Used as a pair of corners, so take left, top, right and bottom from it: QRect's width and
    // height would be one too large.
    QRect box;
    int inch = 0;
};

// Returns nothing for a file without the key. With the key, the file has to be a correct placeable
// one, and a short header, a wrong checksum or a zero `inch` refuses it.
std::optional<TPlaceableHeader> ReadPlaceableHeader(TRecordReader& r) {
    if (!(r.Has(0, 4) && r.U32(0) == PlaceableKey))
        return std::nullopt;
    if (!r.Has(0, PlaceableSize))
        InvalidMetafile();
    // The checksum is the exclusive or of the first ten words, the key included.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= r.U16(2 * i);
    const int inch = r.U16(14);
    // A zero `inch` must stop here because PlaceFromHeader divides by it.
    if (sum != r.U16(20) || inch == 0)
        InvalidMetafile();
    return TPlaceableHeader{QRect(QPoint(r.I16(6), r.I16(8)), QPoint(r.I16(10), r.I16(12))), inch};
}

// Of this header just the object count is kept. It has to be set before the records are checked,
// because ObjectIndex compares with it.
void ReadStandardHeader(TRecordReader& r, qint64 pos, TMetafileData& data) {
    if (!r.Has(pos, HeaderSize))
        InvalidMetafile();
    const quint16 type = r.U16(pos), headerWords = r.U16(pos + 2), version = r.U16(pos + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        InvalidMetafile();
    data.objectCount = r.U16(pos + 10);
}

// Finds each record's bounds from `pos` on, up to the end-of-file record.
void FrameRecords(TRecordReader& r, qint64 pos, TMetafileData& data) {
    while (pos < r.Size()) {
        // Fewer than 6 bytes can't hold a record's size and function.
        if (!r.Has(pos, 6)) {
            // A few bytes of padding may follow the last record, but no part of one.
            for (qint64 i = pos; i < r.Size(); ++i)
                if (r.U8(i) != 0)
                    InvalidMetafile();
            break;
        }
        // Sizes are counted in 16-bit words. The doubling is done in 64 bits, since 0x80000000
        // words would wrap to 0 in 32.
        const quint64 size = 2 * quint64(r.U32(pos));
        const quint16 function = r.U16(pos + 4);
        // A size of at least 6 makes the loop advance, and one within the file lets TRecordBase
        // slice the record without going out of bounds.
        if (size < 6 || size > quint64(r.Size() - pos) ||
            qsizetype(data.records.size()) >= MaxMetafileRecords)
            InvalidMetafile();
        data.records.push_back({quint32(pos), quint32(size), function});
        // The end record itself is in the list, and what follows it is ignored. A file that ends
        // exactly after another record is accepted too.
        if (function == META_EOF)
            break;
        pos += qint64(size);
    }
}

// The records address the bounding box in the header's units, and the picture shows that box:
// the window starts on it, and so does the viewport, so that a file that sets its own viewport
// sets it within the box, not in pixels. Returns the picture's size in pixels.
QSizeF PlaceFromHeader(const TPlaceableHeader& header, TMetafileData& data) {
    const QRect& box = header.box;
    const QRectF units(box.left(), box.top(), double(box.right()) - box.left(),
                       double(box.bottom()) - box.top());
    // A box 2880 units wide at 1440 to the inch is two inches, so 192 pixels at 96 to the inch.
    const double width = std::round(std::abs(units.width()) * 96 / header.inch);
    const double height = std::round(std::abs(units.height()) * 96 / header.inch);
    data.window = data.viewport = units;
    // Moves the box's corner to the origin, then scales; Qt applies the left factor first. A box
    // with swapped sides has a negative extent and so a negative scale, which still maps it onto
    // positive pixels. The scale of 1 avoids dividing by a zero extent.
    data.deviceToOutput = QTransform::fromTranslate(-units.left(), -units.top()) *
                          QTransform::fromScale(units.width() != 0 ? width / units.width() : 1,
                                                units.height() != 0 ? height / units.height() : 1);
    return QSizeF(width, height);
}

// A plain metafile is as large as its first window extent, one unit a pixel; without one, as
// what it draws right and down from its origin. Returns the picture's size in pixels.
QSizeF PlaceFromRecords(TMetafileData& data) {
    // The first of each counts; later ones belong to the drawing and do not change the picture's
    // size.
    std::optional<QPointF> origin, extent;
    for (const TMetafileRecord& record : data.records) {
        TRecordReader rr(QByteArrayView(data.bytes).sliced(record.offset, record.size));
        // Read for each record before its type is looked at; one without two parameter words, like
        // the end record, fails the reader and is passed over.
        const QPointF value(rr.I16(Params + 2), rr.I16(Params));
        if (!rr.Ok())
            continue; // a record cut short is skipped when played, too
        if (record.type == META_SETWINDOWORG && !origin)
            origin = value;
        else if (record.type == META_SETWINDOWEXT && !extent && value.x() && value.y())
            extent = value;
    }
    double width, height;
    if (extent) {
        width = std::abs(extent->x());
        height = std::abs(extent->y());
        // The window keeps the extent's signs while the viewport gets the absolute size, so a
        // negative extent flips that axis.
        data.window = QRectF(origin.value_or(QPointF()), QSizeF(extent->x(), extent->y()));
    } else {
        // With no usable extent the records are played once on a player that measures. This relies
        // on ParseWmf having checked them before.
        TMetafilePlayer::Setup setup;
        setup.objectCount = data.objectCount;
        TMetafilePlayer measure(setup);
        PlayWmf(data, measure);
        const QRectF drawn = measure.MeasuredBounds();
        // Only right and bottom count, as the picture starts at 0: drawing from 20 to 150.3 gives
        // a width of 151, with the margin kept. What lies wholly left of or above the origin gives
        // 0.
        width = std::ceil(std::clamp(drawn.right(), 0.0, double(MaxPictureSide)));
        height = std::ceil(std::clamp(drawn.bottom(), 0.0, double(MaxPictureSide)));
        data.window = QRectF(0, 0, width, height);
    }
    data.viewport = QRectF(0, 0, width, height);
    return QSizeF(width, height);
}

} // namespace

// The order matters: the object count is needed by the check, the record list by the check and the
// placing, and the placing may play the records, so it comes after the check.
TMetafileData ParseWmf(const QByteArray& bytes) {
    TMetafileData data(TMetafileData::Kind::Wmf, bytes);
    TRecordReader r{QByteArrayView(bytes)};
    const std::optional<TPlaceableHeader> placeable = ReadPlaceableHeader(r);
    const qint64 header = placeable ? PlaceableSize : 0;
    ReadStandardHeader(r, header, data);
    FrameRecords(r, header + HeaderSize, data);
    CheckRecords(data, &DecodeRecord);
    const QSizeF size = placeable ? PlaceFromHeader(*placeable, data) : PlaceFromRecords(data);
    data.width = ShownSide(size.width());
    data.height = ShownSide(size.height());
    return data;
}

// Also called by PlaceFromRecords while `data` has no window or size yet.
void PlayWmf(const TMetafileData& data, TMetafilePlayer& player) {
    PlayRecords(data, player, &DecodeRecord);
}
