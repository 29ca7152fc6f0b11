/*
 * Replays Windows metafile drawing calls on a QPainter or, when the painter is null, only gathers
 * the bounds of what would be drawn. The setters change m_dc, and Transform() lazily joins its
 * world and page mapping with deviceToOutput, so recorded paths and clip regions are held in
 * output pixels. Vector shapes pass through Emit, AddToPath or Render; text, bitmaps and region
 * fills have their own routes. Painting must be preceded by PreparePainter, which applies a
 * changed clip and resets the painter. Work is charged to a budget, and the costly methods return
 * early once Exhausted() reports true.
 */
#include "metafile_player.h"

#include "dib.h"
#include "graphic.h"
#include "metafile_data.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Gdi;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Work allowed for one drawing: a point or record costs 1, a pixel filled 1/64.
constexpr qint64 DrawingBudget = 4'000'000;
// With 64 pixels to a unit, a drawing that did nothing but fill could cover 4,000,000 * 64 = 256
// million pixels before its budget is gone.
constexpr qint64 PixelsPerUnit = 64;
// Decoded bitmaps kept or made during one drawing, in pixels.
constexpr qint64 MaxCachedBitmapPixels = MaxPicturePixels;
// Bitmap() adds up the pixels of each bitmap it decodes, whether or not the image is then cached,
// and refuses further ones above this sum.
constexpr qint64 MaxDecodedBitmapPixels = 4 * MaxPicturePixels;
// Text: longer strings are cut; glyphs outside these sizes are not drawn. FreeType in Qt 6.4
// crashes on degenerate glyph transforms, and huge glyphs take long for nothing.
constexpr int MaxTextLength = 4096;
constexpr double MinGlyphScale = 0.01;
constexpr double MaxGlyphScale = 1000;
constexpr double MaxFontPixels = 4000;
// The widest glyph bitmap Qt 6.4's glyph cache holds (its metrics are single bytes), and a size
// above which Qt draws glyphs as outlines instead (its own limit is 64 pixels).
constexpr double MaxCachedGlyphPixels = 250;
// Compared with the font's pixel size times the square root of the transform's area scale, see
// Text().
constexpr double MaxCachedGlyphSize = 128;
constexpr int MaxRegionRects = 1000;
// Output coordinates beyond this many pixels from the picture cannot be seen; geometry is
// clipped to that so that no coordinate overflows the rasteriser.
constexpr double CoordinateLimit = 1 << 24;

bool Finite(double v) {
    return std::isfinite(v);
}
bool Finite(QPointF p) {
    return Finite(p.x()) && Finite(p.y());
}
bool Finite(const QRectF& r) {
    return Finite(r.x()) && Finite(r.y()) && Finite(r.width()) && Finite(r.height());
}
bool Finite(const QTransform& t) {
    return Finite(t.m11()) && Finite(t.m12()) && Finite(t.m21()) && Finite(t.m22()) &&
           Finite(t.dx()) && Finite(t.dy()) && Finite(t.m13()) && Finite(t.m23()) &&
           Finite(t.m33());
}

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Lines and boxes are rounded
// after mapping, so their ends fall on whole output pixels; Bezier points are left as mapped.
QPointF Rounded(QPointF p) {
    return QPointF(std::round(p.x()), std::round(p.y()));
}

// The limit is 2^24 = 16,777,216, so the result fits an int and leaves room for adding or
// subtracting a little. A NaN would pass through the clamp into an undefined cast, so callers test
// Finite first.
int ClampToInt(double v) {
    return static_cast<int>(std::clamp(v, -CoordinateLimit, CoordinateLimit));
}

// The largest and smallest stretch of a 2x2 matrix.
void SingularValues(const QTransform& t, double& largest, double& smallest) {
    // Uses the closed form for a 2x2 matrix: the squares of the two stretches add up to
    // `frobenius` and their product is det squared. A scale of 3 by 4 gives frobenius 25, det 12
    // and root sqrt(625 - 576) = 7, hence sqrt(32 / 2) = 4 and sqrt(18 / 2) = 3. The max with 0
    // keeps rounding errors from putting a negative number under the root.
    const double frobenius =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    const double root = std::sqrt(std::max(0.0, frobenius * frobenius - 4 * det * det));
    largest = std::sqrt((frobenius + root) / 2);
    smallest = std::sqrt(std::max(0.0, (frobenius - root) / 2));
}

// Sutherland-Hodgman: the part of a polygon inside an upright rectangle. Winding numbers
// inside the rectangle are kept, so both fill rules give the same pixels there.
QPolygonF ClipPolygon(QPolygonF poly, const QRectF& r) {
    // Cuts against one side at a time (left, right, top, bottom), each pass working on what the
    // previous one left. The loop also ends once nothing is left, because poly.last() below needs
    // at least one point.
    for (int edge = 0; edge < 4 && !poly.isEmpty(); ++edge) {
        auto inside = [&](QPointF p) {
            switch (edge) {
            case 0:
                return p.x() >= r.left();
            case 1:
                return p.x() <= r.right();
            case 2:
                return p.y() >= r.top();
            default:
                return p.y() <= r.bottom();
            }
        };
        // Called only when a and b lie on different sides of the edge, so the divisor cannot be 0.
        // For a left edge at 0, the segment from (-10, 0) to (10, 20) is cut at 10 / 20 of its
        // length, giving (0, 10).
        auto cross = [&](QPointF a, QPointF b) {
            if (edge < 2) {
                const double x = edge == 0 ? r.left() : r.right();
                return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
            }
            const double y = edge == 2 ? r.top() : r.bottom();
            return QPointF(a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), y);
        };
        QPolygonF out;
        // Starting from the last point makes the closing side of the polygon part of the walk, so
        // the input need not repeat its first point.
        QPointF prev = poly.last();
        for (const QPointF& cur : std::as_const(poly)) {
            const bool curIn = inside(cur);
            // The crossing point has to go in before the current point, or a side coming back into
            // the rectangle would list its points in the wrong order.
            if (curIn != inside(prev))
                out << cross(prev, cur);
            if (curIn)
                out << cur;
            prev = cur;
        }
        poly = out;
    }
    return poly;
}

// Liang-Barsky on each segment: the pieces of a polyline inside an upright rectangle.
void ClipPolyline(const QPolygonF& line, const QRectF& r, QList<QPolygonF>& pieces) {
    // Collects the piece being followed. Segments that join inside the rectangle extend it, so the
    // pen still draws a proper join there; leaving the rectangle flushes it.
    QPolygonF current;
    auto flush = [&] {
        if (current.size() >= 2)
            pieces << current;
        current.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF d = line[i] - a;
        // A point on the segment is a + t * d, and it lies inside side k when t * p[k] <= q[k].
        // With x from 0 to 20, a.x = -10 and d.x = 40, the left side gives t >= -10 / -40 = 0.25
        // and the right side t <= 30 / 40 = 0.75, so the piece runs from x = 0 to x = 20.
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(),
                             r.bottom() - a.y()};
        double t0 = 0, t1 = 1;
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            // The segment runs parallel to this side, so no t can change the answer: a negative q
            // means it is wholly outside. Testing this first also avoids a division by zero.
            if (p[k] == 0) {
                outside = q[k] < 0;
            } else if (p[k] < 0) {
                t0 = std::max(t0, q[k] / p[k]);
            } else {
                t1 = std::min(t1, q[k] / p[k]);
            }
        }
        if (outside || t0 > t1) {
            flush();
            continue;
        }
        // A t0 above 0 means the segment enters from outside, so it cannot continue the earlier
        // piece and a new one starts at the entry point.
        if (current.isEmpty() || t0 > 0) {
            flush();
            current << a + d * t0;
        }
        current << a + d * t1;
        // The segment leaves the rectangle before its end, so the next one must not be joined to
        // this piece.
        if (t1 < 1)
            flush();
    }
    flush();
}

// Flattens curves to polygons, which is why Render calls it only for shapes reaching beyond the
// limit. Subpaths go into one output path with the same fill rule, so holes made by overlapping
// subpaths survive. A cut polygon with fewer than 3 points has no area and is left out.
QPainterPath ClipForFill(const QPainterPath& path, const QRectF& limit) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        const QPolygonF clipped = ClipPolygon(poly, limit);
        if (clipped.size() >= 3) {
            out.addPolygon(clipped);
            out.closeSubpath();
        }
    }
    return out;
}

// Closed and open subpaths need different cutting. A closed one is clipped as a polygon and stays
// closed, so its corner at the start keeps a join; an open one is split into separate pieces,
// because closing it would draw a line the metafile does not ask for.
QPainterPath ClipForStroke(const QPainterPath& path, const QRectF& limit) {
    QPainterPath out;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        // toSubpathPolygons repeats the first point at the end of a closed subpath, and that
        // repetition is the sign tested here.
        if (poly.size() > 2 && poly.first() == poly.last()) {
            // Edges made on the limit lie outside the picture, further than half the pen.
            const QPolygonF clipped = ClipPolygon(poly, limit);
            if (clipped.size() >= 2) {
                out.addPolygon(clipped);
                out.closeSubpath();
            }
        } else {
            QList<QPolygonF> pieces;
            ClipPolyline(poly, limit, pieces);
            for (const QPolygonF& piece : pieces)
                out.addPolygon(piece);
        }
    }
    return out;
}

// Builds one 8x8 tile that QBrush repeats. Colours are stored as they come in a premultiplied
// format, so they must have full alpha, as qRgb gives them. Without a background the remaining
// pixels are 0, fully transparent, and what lies under the hatch shows through.
QImage HatchImage(quint32 hatch, QRgb color, std::optional<QRgb> background) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(background ? *background : 0u);
    for (int y = 0; y < 8; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 8; ++x) {
            // One row, one column or one diagonal per tile is enough: repeated every 8 pixels they
            // form continuous lines. The diagonals run through the tile's corners, (0,0) to (7,7)
            // or (7,0) to (0,7), and so meet those of the next tile.
            const bool horizontal = y == 7, vertical = x == 7;
            const bool forward = x == y, backward = x + y == 7;
            bool on = false;
            switch (hatch) {
            case 0: // HS_HORIZONTAL
                on = horizontal;
                break;
            case 1: // HS_VERTICAL
                on = vertical;
                break;
            case 2: // HS_FDIAGONAL
                on = forward;
                break;
            case 3: // HS_BDIAGONAL
                on = backward;
                break;
            case 4: // HS_CROSS
                on = horizontal || vertical;
                break;
            default: // HS_DIAGCROSS
                on = forward || backward;
                break;
            }
            if (on)
                line[x] = color;
        }
    }
    return image;
}

// Turns a device-independent bitmap into an image, or returns a null image when the header cannot
// be read, the size is not allowed or a packed bitmap ends before its pixels. `dcPalette` matters
// only for DIB_PAL_COLORS, and `keepAlpha` has no effect on run-length coded bitmaps, which return
// earlier.
QImage DecodeDib(QByteArrayView info, QByteArrayView bits, quint32 usage,
                 const QList<QRgb>& dcPalette, bool keepAlpha) {
    DibFormat format;
    if (!ReadDibFormat(info, format) || !PictureSizeAllowed(format.width, format.height))
        return {};
    // With DIB_PAL_COLORS the colour table holds 2-byte indexes instead of colours, so the pixels
    // of a packed bitmap start earlier than the header's own entry size would suggest.
    const qint64 entrySize = usage == DIB_PAL_COLORS ? 2 : format.paletteEntrySize;
    // Limited to the data present, so that the slice taken for the palette below cannot start
    // beyond the end of `info`.
    const qint64 paletteOffset = std::min<qint64>(format.paletteOffset, info.size());
    // A null `bits` marks a packed bitmap, whose pixels follow header and palette in the same
    // block. An empty view with a non-null pointer is not treated so.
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
            // The table gets the full 2^bitCount entries, for example 16 at 4 bits, with black for
            // those the file does not supply. The number read is held to the smallest of the
            // declared count, the table size and the index pairs really present.
            const qint64 size = qint64(1) << format.bitCount;
            palette = QList<QRgb>(size, qRgb(0, 0, 0));
            const qint64 present =
                std::min({format.paletteEntries, size, qint64(colours.size() / 2)});
            for (qint64 i = 0; i < present; ++i) {
                // Indexes are stored low byte first: the bytes 2 and 1 give 2 + 256 = 258. The
                // cast to uchar stops a byte of 0x80 or more from being extended as a negative
                // number. An index outside the selected palette gives black.
                const int index = static_cast<uchar>(colours[2 * i]) |
                                  static_cast<uchar>(colours[2 * i + 1]) << 8;
                palette[i] = dcPalette.value(index, qRgb(0, 0, 0));
            }
        } else {
            palette = ReadDibPalette(colours, format.paletteEntries, format);
        }
    }
    // Run-length data has no fixed row length, so the row count below cannot be worked out from
    // its size and must be left to the decoder.
    if (format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4)
        return DecodeDibRle(format, palette, bits);
    // Bands of a bitmap (SetDIBitsToDevice) hold fewer rows than the header: show what is there.
    const qint64 stride = DibStride(format.width, format.bitCount);
    // Bytes the last row needs without its padding: 3 pixels at 24 bits take (72 + 7) / 8 = 9.
    // Data that stops right after them still counts as complete; only when even these are missing
    // is the row count cut to the whole strides present.
    const qint64 lastRow = (qint64(format.width) * format.bitCount + 7) / 8;
    int rows = format.height;
    if (bits.size() < stride * (rows - 1) + lastRow)
        rows = static_cast<int>(std::min<qint64>(rows, bits.size() / stride));
    return DecodeDibPixels(format, palette, bits, rows,
                           keepAlpha ? DibColour::KeepAlpha : DibColour::Rgb32);
}

} // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Plain char may be signed, so without this cast the comparison with 0x80 would fail for
        // the upper half. Bytes 0x80 to 0x9F go through the table at b - 0x80; the others already
        // equal their Unicode value.
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

TMetafilePlayer::TMetafilePlayer(const Setup& setup)
    : m_setup(setup), m_painter(setup.painter), m_budget(DrawingBudget) {
    if (m_painter) {
        // The transform the caller had set is kept as the last step from output pixels to the
        // device; the drawing methods multiply it in or set it alone.
        m_base = m_painter->transform();
        m_dpr = m_painter->device() ? m_painter->device()->devicePixelRatioF() : 1.0;
        // Whether the engine can combine source and destination bits. Where it cannot, pens,
        // brushes and bitmaps fall back to plain painting.
        m_rasterOps = m_painter->paintEngine() &&
                      m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
        m_painter->save(); // restored and saved again whenever the metafile's clip changes
    }
    // The cache belongs to the caller and may hold images already, so their pixels count towards
    // the cache limit from the start.
    if (m_setup.bitmaps)
        for (const QImage& kept : std::as_const(*m_setup.bitmaps))
            m_cachedPixels += qint64(kept.width()) * kept.height();
}

TMetafilePlayer::~TMetafilePlayer() {
    // Undoes the one save that is outstanding: PreparePainter pairs each restore with a new save,
    // so the caller gets the painter back with its own clip and transform.
    if (m_painter)
        m_painter->restore();
}

void TMetafilePlayer::SetInitialWindow(const QRectF& window, const QRectF& viewport) {
    m_dc.mapMode = MM_ANISOTROPIC;
    m_dc.windowOrg = window.topLeft();
    m_dc.windowExt = QPointF(window.width(), window.height());
    m_dc.viewportOrg = viewport.topLeft();
    m_dc.viewportExt = QPointF(viewport.width(), viewport.height());
    // This writes the extents directly, without the zero test in SetWindowExt, so it has to make
    // sure itself that Transform() does not divide by 0. Replacing both extents by (1, 1) gives a
    // scale of 1 on both axes; the two origins are kept.
    if (m_dc.windowExt.x() == 0 || m_dc.windowExt.y() == 0 || m_dc.viewportExt.x() == 0 ||
        m_dc.viewportExt.y() == 0) {
        m_dc.windowExt = m_dc.viewportExt = QPointF(1, 1);
    }
    m_transformValid = false;
}

// ---- State ----

const QTransform& TMetafilePlayer::Transform() {
    // Changes to the mapping only clear the flag, so a run of setters costs one calculation at the
    // next use. A method that writes m_dc.world, the map mode, an origin or an extent must clear
    // it, or drawing goes on with the old mapping. The returned reference is to the member and
    // changes with the next calculation.
    if (m_transformValid)
        return m_transform;
    const DeviceContext& dc = m_dc;
    double sx = 1, sy = 1;
    auto metric = [&](double mm) {
        sx = m_setup.pixelsPerMmX * mm;
        // The metric modes count y upwards while output y grows downwards, hence the minus sign.
        sy = -m_setup.pixelsPerMmY * mm;
    };
    switch (dc.mapMode) {
    case MM_LOMETRIC:
        metric(0.1);
        break;
    case MM_HIMETRIC:
        metric(0.01);
        break;
    case MM_LOENGLISH:
        // A unit is a hundredth of an inch here, 25.4 / 100 mm; MM_HIENGLISH takes a thousandth
        // and MM_TWIPS 1/1440 inch.
        metric(0.254);
        break;
    case MM_HIENGLISH:
        metric(0.0254);
        break;
    case MM_TWIPS:
        metric(25.4 / 1440);
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // The setters and SetInitialWindow keep zeros out of the window extent, so this division
        // is defined. Extents of opposite sign give a negative scale, which mirrors the picture.
        sx = dc.viewportExt.x() / dc.windowExt.x();
        sy = dc.viewportExt.y() / dc.windowExt.y();
        if (dc.mapMode == MM_ISOTROPIC) {
            // Both axes take the smaller of the two scales but keep their own direction: 2 and
            // -0.5 become 0.5 and -0.5.
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default:
        break;
    }
    // Places the window origin on the viewport origin. With window origin 100, viewport origin 10
    // and scale 0.5 the offset is 10 - 100 * 0.5 = -40, so logical 100 lands on 50 - 40 = 10.
    const QTransform page(sx, 0, 0, sy, dc.viewportOrg.x() - dc.windowOrg.x() * sx,
                          dc.viewportOrg.y() - dc.windowOrg.y() * sy);
    // Qt applies the left factor first: world, then page, then the step from reference device
    // pixels to output pixels. Another order would scale the offsets wrongly.
    m_transform = dc.world * page * m_setup.deviceToOutput;
    m_transformValid = true;
    return m_transform;
}

QPointF TMetafilePlayer::Map(QPointF p) {
    return Transform().map(p);
}

// The test is exact, so a quarter turn does not count as aligned although its boxes stay upright.
// Callers use it to choose between pixel-exact boxes and a shape mapped point by point.
bool TMetafilePlayer::AxisAligned() {
    const QTransform& t = Transform();
    return t.m12() == 0 && t.m21() == 0;
}

void TMetafilePlayer::SetMapMode(int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    m_dc.mapMode = mode;
    m_transformValid = false;
}

void TMetafilePlayer::SetWindowOrg(QPointF p) {
    m_dc.windowOrg = p;
    m_transformValid = false;
}

void TMetafilePlayer::SetWindowExt(QPointF extent) {
    if (extent.x() == 0 || extent.y() == 0)
        return; // refused, as the original does
    m_dc.windowExt = extent;
    m_transformValid = false;
}

void TMetafilePlayer::SetViewportOrg(QPointF p) {
    m_dc.viewportOrg = p;
    m_transformValid = false;
}

void TMetafilePlayer::SetViewportExt(QPointF extent) {
    if (extent.x() == 0 || extent.y() == 0)
        return;
    m_dc.viewportExt = extent;
    m_transformValid = false;
}

void TMetafilePlayer::OffsetWindowOrg(QPointF d) {
    SetWindowOrg(m_dc.windowOrg + d);
}
void TMetafilePlayer::OffsetViewportOrg(QPointF d) {
    SetViewportOrg(m_dc.viewportOrg + d);
}

// The result is cut to a whole number, as integer extents would be: 100 * 1 / 3 gives 33. Should
// an axis shrink to 0, SetWindowExt refuses it and the old extent stays.
void TMetafilePlayer::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    SetWindowExt(QPointF(std::trunc(m_dc.windowExt.x() * xNum / xDenom),
                         std::trunc(m_dc.windowExt.y() * yNum / yDenom)));
}

void TMetafilePlayer::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    SetViewportExt(QPointF(std::trunc(m_dc.viewportExt.x() * xNum / xDenom),
                           std::trunc(m_dc.viewportExt.y() * yNum / yDenom)));
}

void TMetafilePlayer::SetWorldTransform(const QTransform& t) {
    // A transform that cannot be undone is refused, as the original does.
    if (!Finite(t) || t.determinant() == 0 || !Finite(t.determinant()))
        return;
    m_dc.world = t;
    m_transformValid = false;
}

// The cases hand their product to SetWorldTransform, so a product that cannot be inverted leaves
// the present transform in place. MWT_IDENTITY ignores `t`, and unknown modes do nothing.
void TMetafilePlayer::ModifyWorldTransform(const QTransform& t, quint32 mode) {
    switch (mode) {
    case 1: // MWT_IDENTITY
        SetWorldTransform(QTransform());
        break;
    case 2: // MWT_LEFTMULTIPLY: the new one applies first
        SetWorldTransform(t * m_dc.world);
        break;
    case 3: // MWT_RIGHTMULTIPLY
        SetWorldTransform(m_dc.world * t);
        break;
    case 4: // MWT_SET
        SetWorldTransform(t);
        break;
    default:
        break;
    }
}

// Copies the whole device context, including pen, brush, font, palette, clip and current position.
// The path being recorded lives outside m_dc and is not saved. At the depth limit the call is
// ignored, which bounds the memory used.
void TMetafilePlayer::SaveDC() {
    if (m_saved.size() >= MaxMetafileSaveDepth)
        return;
    m_saved.push_back(m_dc);
}

// Negative numbers count back from the newest state and positive ones count from the oldest,
// starting at 1. With 3 states saved, -1 takes index 2 and 1 takes index 0. Zero and numbers
// beyond the depth are ignored.
void TMetafilePlayer::RestoreDC(int which) {
    const qsizetype depth = static_cast<qsizetype>(m_saved.size());
    qsizetype target; // index of the state to take back
    if (which < 0) {
        // Widened before the sign is turned, because the smallest int has no positive counterpart.
        if (-qint64(which) > depth)
            return;
        target = depth + which;
    } else {
        if (which == 0 || which > depth)
            return;
        target = which - 1;
    }
    m_dc = std::move(m_saved[target]);
    // The state taken back and those saved after it are dropped together, so after restoring state
    // 1 of 3 nothing is left on the stack.
    m_saved.resize(target);
    m_transformValid = false;
    // The restored context brings its own clip, while the painter still has the other one.
    m_clipDirty = true;
}

// Colours are packed with red in the lowest byte, so 0x000080FF gives red 255, green 128, blue 0.
// A top byte of 1 selects a palette entry instead, with black for an index outside the palette.
// The callers store the resulting colour, so selecting another palette later does not change it.
QRgb TMetafilePlayer::Color(quint32 colorRef) const {
    if ((colorRef >> 24) == 1) // an index into the selected palette
        return m_dc.palette.value(colorRef & 0xFFFF, qRgb(0, 0, 0));
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void TMetafilePlayer::SetTextColor(quint32 colorRef) {
    m_dc.textColor = Color(colorRef);
}
void TMetafilePlayer::SetBkColor(quint32 colorRef) {
    m_dc.bkColor = Color(colorRef);
}

void TMetafilePlayer::SetBkMode(int mode) {
    if (mode == TRANSPARENT || mode == OPAQUE)
        m_dc.bkMode = mode;
}

void TMetafilePlayer::SetPolyFillMode(int mode) {
    if (mode == ALTERNATE || mode == WINDING)
        m_dc.polyFillMode = mode;
}

void TMetafilePlayer::SetRop2(int rop2) {
    if (rop2 >= 1 && rop2 <= 16)
        m_dc.rop2 = rop2;
}

void TMetafilePlayer::SetTextAlign(quint32 align) {
    m_dc.textAlign = align;
}
void TMetafilePlayer::SetTextCharExtra(double extra) {
    m_dc.charExtra = extra;
}

void TMetafilePlayer::SetTextJustification(double extra, int breaks) {
    // A count of 0 or less clears both values; Text() divides by the count only while it is above
    // 0.
    m_dc.breakExtra = breaks > 0 ? extra : 0;
    m_dc.breakCount = breaks > 0 ? breaks : 0;
}

void TMetafilePlayer::SetArcDirection(bool clockwise) {
    m_dc.clockwise = clockwise;
}

void TMetafilePlayer::SetMiterLimit(double limit) {
    // Finite comes first so that a NaN or infinity is refused; values below 1 are ignored, and
    // larger ones are held at 1000.
    if (Finite(limit) && limit >= 1)
        m_dc.miterLimit = std::min(limit, 1000.0);
}

void TMetafilePlayer::MoveTo(QPointF p) {
    m_dc.position = p;
    // Tells AddToPath that the next line must begin a new figure in the recorded path and not be
    // joined to the last one.
    m_pathMoved = true;
}

// ---- Objects ----

void TMetafilePlayer::AddObject(int index, TMetaObject object) {
    // A negative index asks for a slot to be chosen: first one freed by DeleteObject, otherwise a
    // new one at the end of the table. Later records name objects by slot number, so this order of
    // reuse decides which object they get.
    if (index < 0) {
        int slot;
        if (!m_freeSlots.empty()) {
            slot = *m_freeSlots.begin();
            m_freeSlots.erase(m_freeSlots.begin());
        } else if (static_cast<int>(m_objects.size()) < m_setup.objectCount) {
            slot = static_cast<int>(m_objects.size());
            m_objects.emplace_back();
        } else {
            return; // the table is full: the object is lost, as on the original
        }
        m_objects[slot] = std::make_unique<TMetaObject>(std::move(object));
        return;
    }
    if (index >= m_setup.objectCount)
        return;
    // Slots skipped here stay null, and Object() then returns null for them just as for an index
    // outside the table.
    if (index >= static_cast<int>(m_objects.size()))
        m_objects.resize(index + 1);
    // An object already in this slot is destroyed, so a pointer obtained from Object() must not be
    // kept across this call.
    m_objects[index] = std::make_unique<TMetaObject>(std::move(object));
}

const TMetaObject* TMetafilePlayer::Object(quint32 index) const {
    return index < m_objects.size() ? m_objects[index].get() : nullptr;
}

const QList<QRgb>& TMetafilePlayer::Palette() const {
    return m_dc.palette;
}

// Copies the object's settings into m_dc, so deleting or replacing the object afterwards leaves
// the selection as it is. In enhanced metafiles the top bit of the index marks a stock object,
// which needs no table entry. An empty slot leaves the present selection alone.
void TMetafilePlayer::SelectObject(quint32 index) {
    if (m_setup.enhanced && (index & 0x80000000u)) {
        TMetaBrush brush;
        TMetaPen pen;
        switch (index & 0x7FFFFFFFu) {
        case WHITE_BRUSH:
        case DC_BRUSH:
            // The default-constructed brush stands for WHITE_BRUSH, as the default pen does for
            // BLACK_PEN below, so changing the defaults of TMetaBrush or TMetaPen also changes
            // these stock objects.
            m_dc.brush = brush;
            break;
        case LTGRAY_BRUSH:
            brush.color = qRgb(0xC0, 0xC0, 0xC0);
            m_dc.brush = brush;
            break;
        case GRAY_BRUSH:
            brush.color = qRgb(0x80, 0x80, 0x80);
            m_dc.brush = brush;
            break;
        case DKGRAY_BRUSH:
            brush.color = qRgb(0x40, 0x40, 0x40);
            m_dc.brush = brush;
            break;
        case BLACK_BRUSH:
            brush.color = qRgb(0, 0, 0);
            m_dc.brush = brush;
            break;
        case NULL_BRUSH:
            brush.style = BS_NULL;
            m_dc.brush = brush;
            break;
        case WHITE_PEN:
            pen.color = qRgb(255, 255, 255);
            m_dc.pen = pen;
            break;
        case BLACK_PEN:
        case DC_PEN:
            m_dc.pen = pen;
            break;
        case NULL_PEN:
            pen.style = PS_NULL;
            m_dc.pen = pen;
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            m_dc.font = TMetaFont();
            m_dc.font.pitchAndFamily = 0x31; // FIXED_PITCH | FF_MODERN
            break;
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
        case DEFAULT_GUI_FONT:
            m_dc.font = TMetaFont();
            break;
        case DEFAULT_PALETTE:
            m_dc.palette.clear();
            break;
        default:
            break;
        }
        return;
    }
    const TMetaObject* object = Object(index);
    if (!object)
        return;
    switch (object->kind) {
    case TMetaObject::Kind::Pen:
        m_dc.pen = object->pen;
        break;
    case TMetaObject::Kind::Brush:
        m_dc.brush = object->brush;
        break;
    case TMetaObject::Kind::Font:
        m_dc.font = object->font;
        break;
    case TMetaObject::Kind::Palette:
        m_dc.palette = object->palette;
        break;
    case TMetaObject::Kind::Region:
        // A region is not stored in the context like the other kinds: selecting it replaces the
        // clip, using the transform in force now.
        SelectClipRegion(object);
        break;
    case TMetaObject::Kind::Other:
        break;
    }
}

void TMetafilePlayer::DeleteObject(quint32 index) {
    if (index >= m_objects.size() || !m_objects[index])
        return;
    m_objects[index].reset();
    // Enhanced metafiles give the slot with each new object, so only the others need a list of
    // slots to hand out again. An empty slot returned above, so a slot is not freed twice.
    if (!m_setup.enhanced)
        m_freeSlots.insert(static_cast<int>(index));
}

// ---- Drawing ----

void TMetafilePlayer::Measure(const QRectF& bounds) {
    if (!Finite(bounds))
        return;
    // The first bounds replace the null rectangle; later ones widen the union.
    m_measured = m_measured.isNull() ? bounds : m_measured.united(bounds);
}

void TMetafilePlayer::Emit(const QPainterPath& path, bool fill, bool stroke) {
    if (m_inPath)
        AddToPath(path, false);
    else
        Render(path, fill, stroke);
}

// Adds figures already mapped to output pixels. `continues` is true for calls that start at the
// current position, which are joined to the figure so far unless a MoveTo, a closed figure or a
// standalone shape came between. Without the join, a series of LineTo calls would become separate
// segments and could not be filled as one area.
void TMetafilePlayer::AddToPath(const QPainterPath& path, bool continues) {
    Charge(path.elementCount());
    if (continues && !m_pathMoved && !m_path.isEmpty())
        m_path.connectPath(path);
    else
        m_path.addPath(path);
    // After a standalone shape the next line starts afresh, and after a continuing one it may be
    // joined.
    m_pathMoved = !continues;
}

// Must run before painting and returns false when the clip lets nothing through. It also undoes
// the transform, opacity and composition mode left by the previous drawing call, so each caller
// sets only what it needs.
bool TMetafilePlayer::PreparePainter() {
    if (m_clipDirty) {
        // Clips set on a QPainter add up by intersection, so a wider clip can be had only by going
        // back to the state saved in the constructor and saving that again. The new clip is then
        // intersected with the one the caller of the player had set.
        m_painter->restore();
        m_painter->save();
        if (m_dc.clip) {
            // Clip regions are held in output pixels, so the base transform has to be in place
            // before the region is set.
            m_painter->setTransform(m_base);
            m_painter->setClipRegion(*m_dc.clip, Qt::IntersectClip);
        }
        m_clipDirty = false;
    }
    if (m_dc.clip && m_dc.clip->isEmpty())
        return false;
    m_painter->setTransform(m_base);
    m_painter->setOpacity(1);
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A fixed origin makes hatches and patterns of neighbouring shapes line up instead of starting
    // anew with each shape.
    m_painter->setBrushOrigin(0, 0);
    return true;
}

// The numbers are the metafile's binary raster operations. Black (1) and white (16) arrive in the
// default case because MakePen and MakeBrush already replaced the colour, so plain painting gives
// the right result; R2_NOP is turned away by the callers.
int TMetafilePlayer::RopCompositionMode() const {
    if (!m_rasterOps)
        return QPainter::CompositionMode_SourceOver;
    switch (m_dc.rop2) {
    case 2: // R2_NOTMERGEPEN
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: // R2_MASKNOTPEN
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4: // R2_NOTCOPYPEN
        return QPainter::RasterOp_NotSource;
    case 5: // R2_MASKPENNOT
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6: // R2_NOT
        return QPainter::RasterOp_NotDestination;
    case 7: // R2_XORPEN
        return QPainter::RasterOp_SourceXorDestination;
    case 8: // R2_NOTMASKPEN
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: // R2_MASKPEN
        return QPainter::RasterOp_SourceAndDestination;
    case 10: // R2_NOTXORPEN
        return QPainter::RasterOp_NotSourceXorDestination;
    case 12: // R2_MERGENOTPEN
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14: // R2_MERGEPENNOT
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15: // R2_MERGEPEN
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

double TMetafilePlayer::PenWidthOnDevice() {
    const TMetaPen& pen = m_dc.pen;
    if (pen.kind == TMetaPen::Kind::Cosmetic || pen.width <= 0)
        return 1;
    const QTransform& t = Transform();
    // Uses the length of the mapped horizontal unit vector, so a rotation does not change the
    // width. A 3 unit pen at scale 0.1 gives 0.3, which rounds to 0 and is raised to 1 pixel, so
    // thin lines do not vanish.
    const double width = pen.width * std::hypot(t.m11(), t.m12());
    if (!Finite(width))
        return 1;
    return std::clamp(std::round(width), 1.0, 32767.0); // QPen takes no wider
}

// Fills in the pen for the current context and its width in output pixels; false means there is
// nothing to stroke, and `width` is then left untouched. `gapPen` has a style other than NoPen
// only when the gaps of a dashed line are to be painted in the background colour, which the caller
// must do first.
bool TMetafilePlayer::MakePen(QPen& pen, QPen& gapPen, double& width) {
    const TMetaPen& source = m_dc.pen;
    const quint32 style = source.style & PS_STYLE_MASK;
    gapPen = QPen(Qt::NoPen);
    if (style == PS_NULL)
        return false;
    width = PenWidthOnDevice();
    QRgb color = source.color;
    if (m_dc.rop2 == R2_BLACK)
        color = qRgb(0, 0, 0);
    else if (m_dc.rop2 == R2_WHITE)
        color = qRgb(255, 255, 255);
    pen = QPen(QColor(color));
    pen.setCosmetic(true); // widths are already in output pixels
    // Classic pens count as thin at 1 pixel or less. A classic pen that is wider skips the dash
    // patterns below and is drawn as a solid line.
    const bool thin = source.kind == TMetaPen::Kind::Cosmetic ||
                      (source.kind == TMetaPen::Kind::Classic && width <= 1);
    if (thin) {
        width = 1;
        pen.setCapStyle(Qt::FlatCap); // a line leaves out its last pixel
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        // Bits 8 to 11 hold the cap and bits 12 to 15 the join: a style of 0x2200 means a flat cap
        // and a mitred join. The value 0 and unknown ones give round forms.
        switch ((source.style >> 8) & 0xF) {
        case 1:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case 2:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
            break;
        }
        switch ((source.style >> 12) & 0xF) {
        case 1:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case 2:
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(m_dc.miterLimit);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
            break;
        }
    }
    pen.setWidthF(width);

    QList<qreal> dashes;
    const bool geometric = source.kind == TMetaPen::Kind::Geometric;
    if (thin || geometric) {
        // QPen counts dashes in pen widths. Thin pens are 1 pixel wide, so their numbers are
        // pixels; geometric patterns grow with the pen, so 3, 1 on a pen 4 pixels wide makes
        // dashes of 12 and gaps of 4.
        switch (style) {
        case PS_DASH:
            dashes = geometric ? QList<qreal>{3, 1} : QList<qreal>{18, 6};
            break;
        case PS_DOT:
            dashes = geometric ? QList<qreal>{1, 1} : QList<qreal>{3, 3};
            break;
        case PS_DASHDOT:
            dashes = geometric ? QList<qreal>{3, 1, 1, 1} : QList<qreal>{9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            dashes = geometric ? QList<qreal>{3, 1, 1, 1, 1, 1} : QList<qreal>{9, 3, 3, 3, 3, 3};
            break;
        case PS_ALTERNATE:
            dashes = {1, 1};
            break;
        case PS_USERSTYLE: {
            // Geometric pens give their dashes in logical units, cosmetic ones in pixels.
            const double unit =
                geometric ? std::hypot(Transform().m11(), Transform().m12()) / width : 1.0;
            bool any = false;
            for (qsizetype i = 0; i < source.dashes.size() && i < 16; ++i) {
                const double d = source.dashes[i] * unit;
                // Keeps each entry finite and above 0. At most 16 entries are used.
                dashes << (Finite(d) ? std::clamp(d, 0.01, 10000.0) : 1.0);
                any = any || source.dashes[i] > 0;
            }
            // A pattern without a positive entry would have nothing to draw with, so the line
            // becomes solid.
            if (!any)
                dashes.clear();
            else if (dashes.size() % 2)
                dashes << dashes; // an odd pattern repeats with dashes and gaps swapped
            break;
        }
        default:
            break;
        }
    }
    if (!dashes.isEmpty()) {
        if (m_dc.bkMode == OPAQUE && !geometric) {
            // Copied before the dash pattern is set, so the gap pen is solid and lies under the
            // whole line. Geometric pens leave their gaps open in either background mode.
            gapPen = pen;
            gapPen.setColor(QColor(m_dc.bkColor));
        }
        pen.setDashPattern(dashes);
    }
    return true;
}

// Returns false when there is nothing to fill with. It uses the brush passed in but takes
// background mode, colour and raster operation from m_dc, so region records can bring a brush of
// their own. For R2_BLACK and R2_WHITE the pattern is replaced by a solid colour.
bool TMetafilePlayer::MakeBrush(const TMetaBrush& source, QBrush& brush) {
    if (source.style == BS_NULL)
        return false;
    if (m_dc.rop2 == R2_BLACK || m_dc.rop2 == R2_WHITE) {
        brush = QBrush(QColor(m_dc.rop2 == R2_BLACK ? qRgb(0, 0, 0) : qRgb(255, 255, 255)));
        return true;
    }
    switch (source.style) {
    case BS_HATCHED:
        brush = QBrush(
            HatchImage(source.hatch, source.color,
                       m_dc.bkMode == OPAQUE ? std::optional<QRgb>(m_dc.bkColor) : std::nullopt));
        return true;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
        const QImage pattern = Bitmap(source.key, source.info, source.bits, source.usage);
        // A pattern that cannot be decoded, or is refused by the limits, falls back to the brush
        // colour so that the shape still appears.
        if (pattern.isNull()) {
            brush = QBrush(QColor(source.color));
        } else {
            brush = QBrush(pattern);
            Charge(pattern.width() * pattern.height() / PixelsPerUnit);
        }
        return true;
    }
    default:
        brush = QBrush(QColor(source.color));
        return true;
    }
}

// Final stage for vector shapes; `path` is in output pixels. Without a painter it only widens the
// measured bounds. Otherwise the tests run from cheap to costly: budget, pen and brush,
// visibility, then the clip. Painter settings come last because PreparePainter resets them.
void TMetafilePlayer::Render(const QPainterPath& path, bool fill, bool stroke) {
    Charge(path.elementCount());
    if (!m_painter) {
        Measure(path.controlPointRect());
        return;
    }
    if (Exhausted() || m_dc.rop2 == R2_NOP)
        return;
    QPen pen, gapPen;
    double penWidth = 0;
    const bool hasPen = stroke && MakePen(pen, gapPen, penWidth);
    QBrush brush;
    const bool hasBrush = fill && MakeBrush(m_dc.brush, brush);
    if (!hasPen && !hasBrush)
        return;
    const QRectF bounds = path.controlPointRect();
    // A NaN makes the comparisons below false, so such a path would not be recognised as out of
    // sight.
    if (!Finite(bounds))
        return;
    // penWidth is 0 without a pen. For a pen 10 pixels wide the limit lies 26 pixels outside the
    // picture, so edges made by clipping stay out of view together with their stroke of 5 pixels
    // to each side.
    const double margin = penWidth + 16;
    const QRectF visible(m_setup.visible);
    const QRectF limit = visible.adjusted(-margin, -margin, margin, margin);
    if (bounds.right() < limit.left() || bounds.left() > limit.right() ||
        bounds.bottom() < limit.top() || bounds.top() > limit.bottom())
        return;
    // Only the part of the bounds inside the picture is charged, so a huge shape costs no more
    // than the visible area.
    const QRectF seen = bounds.adjusted(-penWidth, -penWidth, penWidth, penWidth) & visible;
    Charge(static_cast<qint64>(seen.width() * seen.height()) / PixelsPerUnit);
    if (!PreparePainter())
        return;

    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(RopCompositionMode()));
    // A shape that lies within the limit is drawn as it is and keeps its true curves; the others
    // are flattened and cut.
    const bool inside = limit.contains(bounds);
    QPainterPath shape = path;
    shape.setFillRule(m_dc.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    // Fill first, outline second, as the outline runs along the border of the filled area and has
    // to cover it.
    if (hasBrush) {
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(brush);
        m_painter->drawPath(inside ? shape : ClipForFill(shape, limit));
    }
    if (hasPen) {
        const QPainterPath outline = inside ? shape : ClipForStroke(shape, limit);
        m_painter->setBrush(Qt::NoBrush);
        // The solid background line goes under the dashed one; the other way round it would hide
        // the dashes.
        if (gapPen.style() != Qt::NoPen) {
            m_painter->setPen(gapPen);
            m_painter->drawPath(outline);
        }
        m_painter->setPen(pen);
        m_painter->drawPath(outline);
    }
}

void TMetafilePlayer::LineTo(QPointF p) {
    QPainterPath path(Rounded(Map(m_dc.position)));
    path.lineTo(Rounded(Map(p)));
    // The position is kept in logical units, so a transform set before the next line applies to
    // that line's start as well.
    m_dc.position = p;
    if (m_inPath)
        AddToPath(path, true);
    else
        Render(path, false, true);
}

// Unlike PolylineTo, this neither starts from the current position nor moves it, hence Emit, which
// records it as a figure of its own.
void TMetafilePlayer::Polyline(const std::vector<QPointF>& points) {
    if (points.size() < 2)
        return;
    QPainterPath path(Rounded(Map(points[0])));
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(Rounded(Map(points[i])));
    Emit(path, false, true);
}

void TMetafilePlayer::PolylineTo(const std::vector<QPointF>& points) {
    if (points.empty())
        return;
    QPainterPath path(Rounded(Map(m_dc.position)));
    for (const QPointF& p : points)
        path.lineTo(Rounded(Map(p)));
    m_dc.position = points.back();
    if (m_inPath)
        AddToPath(path, true);
    else
        Render(path, false, true);
}

void TMetafilePlayer::Polygon(const std::vector<QPointF>& points) {
    PolyPolygon({points});
}

void TMetafilePlayer::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    // The polygons share one path so that the fill mode works across them: with ALTERNATE, a
    // square inside another one leaves a hole. Drawn one by one, the inner one would be filled.
    QPainterPath path;
    for (const auto& polygon : polygons) {
        if (polygon.size() < 2)
            continue;
        path.moveTo(Rounded(Map(polygon[0])));
        for (size_t i = 1; i < polygon.size(); ++i)
            path.lineTo(Rounded(Map(polygon[i])));
        path.closeSubpath();
    }
    if (!path.isEmpty())
        Emit(path, true, true);
}

void TMetafilePlayer::PolyPolyline(const std::vector<std::vector<QPointF>>& polylines) {
    QPainterPath path;
    for (const auto& line : polylines) {
        if (line.size() < 2)
            continue;
        path.moveTo(Rounded(Map(line[0])));
        for (size_t i = 1; i < line.size(); ++i)
            path.lineTo(Rounded(Map(line[i])));
    }
    if (!path.isEmpty())
        Emit(path, false, true);
}

void TMetafilePlayer::PolyBezier(const std::vector<QPointF>& points) {
    if (points.size() < 4)
        return;
    QPainterPath path(Map(points[0]));
    // The first point starts the curve and each following group of 3 adds a piece. Points left
    // over are ignored: with 6 points only the first 4 are used.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
    Emit(path, false, true);
}

void TMetafilePlayer::PolyBezierTo(const std::vector<QPointF>& points) {
    if (points.size() < 3)
        return;
    QPainterPath path(Map(m_dc.position));
    size_t i = 0;
    for (; i + 2 < points.size(); i += 3)
        path.cubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
    // i has passed the last complete group, so i - 1 is the end of the last curve. With 7 points
    // the loop stops at i = 6 and the position becomes points[5]; the size test above ensures at
    // least one group.
    m_dc.position = points[i - 1];
    if (m_inPath)
        AddToPath(path, true);
    else
        Render(path, false, true);
}

void TMetafilePlayer::PolyDraw(const std::vector<QPointF>& points,
                               const std::vector<quint8>& types) {
    enum { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
    QPainterPath path(Map(m_dc.position));
    for (size_t i = 0; i < points.size() && i < types.size(); ++i) {
        // The close flag may be combined with a line or a curve type, so it is masked off here and
        // tested separately after the point has been added.
        const int type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            path.moveTo(Map(points[i]));
        } else if (type == PT_LINETO) {
            // A Bezier needs three entries in both arrays; one cut short falls through to the last
            // branch and is skipped without moving the position.
            path.lineTo(Map(points[i]));
        } else if (type == PT_BEZIERTO && i + 2 < points.size() && i + 2 < types.size()) {
            path.cubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
            // Moves to the curve's end point, so the position and the close flag below are read
            // from the third entry.
            i += 2;
        } else {
            continue;
        }
        m_dc.position = points[i];
        if (types[i] & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    if (m_inPath)
        AddToPath(path, true);
    else
        Render(path, false, true);
}

bool TMetafilePlayer::DeviceBox(const TBox& box, QRectF& rect) {
    // Only two corners are mapped, which describes the box correctly only for an axis-aligned
    // transform. They are sorted afterwards because the mapping may mirror.
    const QPointF a = Map(QPointF(box.left, box.top));
    const QPointF b = Map(QPointF(box.right, box.bottom));
    if (!Finite(a) || !Finite(b))
        return false;
    // A box from 10 to 20 becomes 10 to 19 in the rectangle below; the max there keeps one whose
    // edges round to the same pixel from getting a negative size.
    const double x1 = std::round(std::min(a.x(), b.x())), x2 = std::round(std::max(a.x(), b.x()));
    const double y1 = std::round(std::min(a.y(), b.y())), y2 = std::round(std::max(a.y(), b.y()));
    // The right and bottom edges are left out: the outline runs one pixel inside them.
    rect = QRectF(QPointF(x1, y1), QPointF(std::max(x1, x2 - 1), std::max(y1, y2 - 1)));
    return true;
}

QPainterPath
TMetafilePlayer::BoxPath(const TBox& box,
                         const std::function<void(QPainterPath&, const QRectF&, bool)>& shape) {
    // Builds an outline in one of two ways. With an aligned transform, `shape` gets the box
    // rounded to output pixels and `true`; otherwise it gets the logical box and `false`, and the
    // finished path is mapped, so that rotated and skewed boxes come out as such. An empty path is
    // returned when the box does not map to finite numbers.
    QPainterPath path;
    if (!m_painter) // measuring: the box as the file gives it
        Measure(QRectF(Map(QPointF(box.left, box.top)), Map(QPointF(box.right, box.bottom)))
                    .normalized());
    if (AxisAligned()) {
        QRectF rect;
        if (!DeviceBox(box, rect))
            return path;
        // The pen is to stay within the box, so the outline moves in by half its width: with a 5
        // pixel pen, floor(2.5) = 2 turns 10 to 19 into 12 to 17. Boxes too small for that are
        // left as they are, as the adjustment would turn them inside out.
        if ((m_dc.pen.style & PS_STYLE_MASK) == PS_INSIDEFRAME) {
            const double half = std::floor(PenWidthOnDevice() / 2);
            if (half > 0 && rect.width() > 2 * half && rect.height() > 2 * half)
                rect.adjust(half, half, -half, -half);
        }
        shape(path, rect, true);
        return path;
    }
    const QRectF rect =
        QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
    shape(path, rect, false);
    return Transform().map(path);
}

void TMetafilePlayer::Rectangle(const TBox& box) {
    Emit(BoxPath(box, [](QPainterPath& path, const QRectF& rect, bool) { path.addRect(rect); }),
         true, true);
}

void TMetafilePlayer::RoundRect(const TBox& box, QSizeF corner) {
    const QTransform& t = Transform();
    // The corner size is a full width and height, so it is halved to a radius. Both scales are
    // worked out in advance because only BoxPath knows which one applies: a corner 20 wide at
    // scale 2 has a radius of 20 output pixels or 10 logical units. Each radius is held to half
    // the box.
    const double rxDevice = std::abs(corner.width() * std::hypot(t.m11(), t.m12())) / 2;
    const double ryDevice = std::abs(corner.height() * std::hypot(t.m21(), t.m22())) / 2;
    const double rxLogical = std::abs(corner.width()) / 2,
                 ryLogical = std::abs(corner.height()) / 2;
    Emit(BoxPath(box,
                 [&](QPainterPath& path, const QRectF& rect, bool onDevice) {
                     const double rx = std::min(onDevice ? rxDevice : rxLogical, rect.width() / 2);
                     const double ry = std::min(onDevice ? ryDevice : ryLogical, rect.height() / 2);
                     if (Finite(rx) && Finite(ry))
                         path.addRoundedRect(rect, rx, ry);
                     else
                         path.addRect(rect);
                 }),
         true, true);
}

void TMetafilePlayer::Ellipse(const TBox& box) {
    Emit(BoxPath(box, [](QPainterPath& path, const QRectF& rect, bool) { path.addEllipse(rect); }),
         true, true);
}

// Finds the ellipse's rectangle, start angle and signed sweep for QPainterPath::arcTo. `onDevice`
// tells the caller whether these are output pixels or logical units; in the latter case the
// finished path must still be mapped. False means that a value is not finite.
bool TMetafilePlayer::ArcGeometry(const TBox& box, QPointF start, QPointF end, bool clockwise,
                                  QRectF& rect, double& startAngle, double& sweep, bool& onDevice) {
    onDevice = AxisAligned();
    QPointF s = start, e = end;
    if (onDevice) {
        if (!DeviceBox(box, rect))
            return false;
        s = Map(start);
        e = Map(end);
    } else {
        rect = QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
        // Counterclockwise as seen: a mirroring transform turns the logical direction round.
        if (Transform().determinant() < 0)
            clockwise = !clockwise;
    }
    if (!Finite(s) || !Finite(e) || !Finite(rect))
        return false;
    const QPointF c = rect.center();
    // Angles as QPainterPath counts them on the ellipse (y up), from the rays to the points.
    auto angle = [&](QPointF p) {
        // Dividing by the size gives the angle on the ellipse rather than the geometric one. For a
        // box 200 wide and 100 high, a point 100 right of and 50 above the centre gives 0.5 and
        // 0.5, so 45 degrees. A flat box uses 1 to avoid dividing by 0.
        const double w = rect.width() > 0 ? rect.width() : 1;
        const double h = rect.height() > 0 ? rect.height() : 1;
        return std::atan2(-(p.y() - c.y()) / h, (p.x() - c.x()) / w) * 180 / Pi;
    };
    startAngle = angle(s);
    const double endAngle = angle(e);
    // For a start of 90 and an end of 0 degrees the difference is -90, so the counterclockwise way
    // is 270 and the clockwise way 90. Qt takes a positive sweep as counterclockwise.
    double ccw = std::fmod(endAngle - startAngle, 360.0);
    if (ccw <= 0)
        ccw += 360; // the same start and end draw the whole ellipse
    // Equal points mean the full ellipse in either direction; 360 - 360 would give no arc at all.
    const double cw = ccw >= 360 ? 360 : 360 - ccw;
    sweep = clockwise ? -cw : ccw;
    return true;
}

void TMetafilePlayer::Arc(ArcKind kind, const TBox& box, QPointF start, QPointF end) {
    QRectF rect;
    double startAngle, sweep;
    bool onDevice;
    if (!ArcGeometry(box, start, end, m_dc.clockwise, rect, startAngle, sweep, onDevice))
        return;
    QPainterPath path;
    if (kind == ArcKind::ArcTo) {
        // The arc starts with a line from the current position, which arcTo draws itself when the
        // path is somewhere else. The position has to be in the same units as the rectangle.
        path.moveTo(onDevice ? Map(m_dc.position) : m_dc.position);
        path.arcTo(rect, startAngle, sweep);
    } else if (kind == ArcKind::Pie) {
        path.moveTo(rect.center());
        path.arcTo(rect, startAngle, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(rect, startAngle);
        path.arcTo(rect, startAngle, sweep);
        if (kind == ArcKind::Chord)
            path.closeSubpath();
    }
    if (!onDevice)
        path = Transform().map(path);
    if (kind == ArcKind::ArcTo) {
        // The current position moves to where the arc ends, on the ellipse.
        const QPointF last = path.currentPosition();
        bool invertible = false;
        // The end is known only on the mapped path, while the position is kept in logical units.
        // If the transform cannot be undone, the old position stays.
        const QPointF logical = Transform().inverted(&invertible).map(last);
        if (invertible && Finite(logical))
            m_dc.position = logical;
        if (m_inPath)
            AddToPath(path, true);
        else
            Render(path, false, true);
        return;
    }
    if (kind == ArcKind::Arc) {
        if (m_inPath)
            AddToPath(path, false);
        else
            Render(path, false, true);
        return;
    }
    Emit(path, true, true);
}

void TMetafilePlayer::AngleArc(QPointF center, double radius, double startAngle,
                               double sweepAngle) {
    if (!Finite(startAngle) || !Finite(sweepAngle))
        return;
    // Angles are in degrees, counterclockwise as on paper, hence the minus before the sines: with
    // y growing downwards, 90 degrees lies above the centre.
    const double a0 = startAngle * Pi / 180;
    const double a1 = (startAngle + std::clamp(sweepAngle, -360.0, 360.0)) * Pi / 180;
    const QPointF start = center + QPointF(radius * std::cos(a0), -radius * std::sin(a0));
    const QPointF end = center + QPointF(radius * std::cos(a1), -radius * std::sin(a1));
    // There is no arc to draw, but the line from the current position to the starting point is
    // still made, and LineTo moves the position there.
    if (sweepAngle == 0 || radius == 0) {
        LineTo(start);
        return;
    }
    const TBox box{center.x() - radius, center.y() - radius, center.x() + radius,
                   center.y() + radius};
    // Arc() takes its direction from the context, so the sweep's sign is put there for one call
    // and the metafile's own setting is put back afterwards.
    const bool saved = m_dc.clockwise;
    m_dc.clockwise = sweepAngle < 0;
    if (std::abs(sweepAngle) < 360) {
        Arc(ArcKind::ArcTo, box, start, end);
    } else {
        // For a full turn the calculated end may differ from the start by a rounding error, which
        // could come out as a tiny arc; passing the same point twice gives exactly 360 degrees.
        Arc(ArcKind::ArcTo, box, start, start);
    }
    m_dc.clockwise = saved;
    // Replaces the position Arc() worked back from rounded output pixels, so that errors do not
    // add up over several arcs.
    m_dc.position = end;
}

// Single pixels do not belong to paths and are dropped while one is recorded. The raster operation
// is not applied, and when measuring, the pixel counts as a 1 by 1 box.
void TMetafilePlayer::SetPixel(QPointF p, quint32 colorRef) {
    Charge(1);
    const QPointF d = Rounded(Map(p));
    if (!Finite(d) || m_inPath)
        return;
    if (!m_painter) {
        Measure(QRectF(d, QSizeF(1, 1)));
        return;
    }
    if (!QRectF(m_setup.visible).contains(d) || !PreparePainter())
        return;
    m_painter->fillRect(QRectF(d, QSizeF(1, 1)), QColor(Color(colorRef)));
}

// ---- Text ----

namespace {

QFont MakeFont(const TMetaFont& f) {
    QFont font;
    if (!f.face.isEmpty())
        font.setFamilies({f.face});
    // The high four bits give the font family. As a style hint it guides Qt's choice of a
    // substitute when the named face is not installed or no name is given.
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10: // FF_ROMAN
        font.setStyleHint(QFont::Serif);
        break;
    case 0x20: // FF_SWISS
        font.setStyleHint(QFont::SansSerif);
        break;
    case 0x30: // FF_MODERN
        font.setStyleHint(QFont::TypeWriter);
        break;
    case 0x40: // FF_SCRIPT
        font.setStyleHint(QFont::Cursive);
        break;
    case 0x50: // FF_DECORATIVE
        font.setStyleHint(QFont::Decorative);
        break;
    default:
        break;
    }
    if ((f.pitchAndFamily & 3) == 1) // FIXED_PITCH
        font.setFixedPitch(true);
    // A weight of 0 or less means that none was asked for and becomes 400, normal; 1000 is the
    // largest weight Qt 6 accepts.
    font.setWeight(static_cast<QFont::Weight>(f.weight <= 0 ? 400 : std::min(f.weight, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(false); // the original places each character by its advance alone
    return font;
}

// How much of a character cell's height the em takes in this font.
double EmPerCell(QFont font) {
    // Measured at a large size so that rounding of the metrics hardly matters. If ascent and
    // descent add up to 320 at 256 pixels, the result is 0.8, and a cell 20 high takes an em of
    // 16.
    font.setPixelSize(256);
    const QFontMetricsF metrics(font);
    const double cell = metrics.ascent() + metrics.descent();
    return cell > 0 ? 256 / cell : 1;
}

// The font's advance of each character plus `extra`, and `perBreak` more for each space. A
// surrogate pair advances by its first half.
std::vector<double> SpacedAdvances(const QString& text, const QFontMetricsF& metrics, double extra,
                                   double perBreak) {
    // The list has one entry for each UTF-16 unit, so indexes match the text; the second half of a
    // surrogate pair keeps its 0.
    std::vector<double> advances(text.size(), 0.0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        advances[i] = metrics.horizontalAdvance(text.mid(i, pair ? 2 : 1)) + extra +
                      (text[i] == QLatin1Char(' ') ? perBreak : 0);
        if (pair)
            ++i;
    }
    return advances;
}

} // namespace

// Works in three spaces: logical units, output pixels and "font pixels", the units of the chosen
// font size before the glyph transform. Advances and widths are held in font pixels, so painting
// needs only one transform. Text that would be too small, too large or degenerate is left out, and
// while a path is recorded nothing is drawn.
void TMetafilePlayer::Text(const TMetaText& t) {
    Charge(t.text.size() + 1);
    const TMetaFont& f = m_dc.font;
    const quint32 align = m_dc.textAlign;
    const bool updatePosition = align & TA_UPDATECP;
    const QPointF reference = updatePosition ? m_dc.position : t.reference;
    if (m_inPath)
        return; // text is not part of paths here
    const QPointF anchor = Map(reference);
    if (!Finite(anchor) || std::abs(anchor.x()) > CoordinateLimit ||
        std::abs(anchor.y()) > CoordinateLimit)
        return;
    if (!m_painter) {
        Measure(QRectF(anchor, QSizeF(0, 0)));
        return;
    }
    if (Exhausted())
        return;

    const QTransform& full = Transform();
    QFont font = MakeFont(f);
    // A negative height gives the em size directly; a positive one is the height of the character
    // cell and must be converted.
    const double emPerCell = f.height >= 0 ? EmPerCell(font) : 1;
    const double emLogical = f.height < 0 ? -double(f.height) : double(f.height) * emPerCell;

    // glyph: font pixels to output pixels; dxScale: logical advances to font pixels (before
    // the size correction below).
    QTransform glyph;
    double emDevice, dxScale, widthScale;
    if (!t.advanced) {
        // Compatible mode: the font is sized by the vertical scale and stays upright.
        const double sx = std::hypot(full.m11(), full.m12());
        const double sy = std::hypot(full.m21(), full.m22());
        // A height of 0 asks for a default size, taken here as a cell of 16 output pixels whatever
        // the scale.
        emDevice = f.height == 0 ? 16 * emPerCell : emLogical * sy;
        // Escapement counts tenths of a degree counterclockwise, while Qt turns clockwise on a y
        // axis pointing down: 900 becomes a rotation by -90 degrees.
        glyph.rotate(-double(f.escapement) / 10);
        dxScale = sx;
        widthScale = sx;
    } else {
        QTransform a(full.m11(), full.m12(), full.m21(), full.m22(), 0, 0);
        if (a.determinant() < 0)
            a = QTransform(1, 0, 0, -1, 0, 0) * a; // a flipped page keeps text readable
        a = QTransform().rotate(-double(f.escapement) / 10) * a;
        // The length of the mapped vertical unit vector goes into the font size, and the matrix is
        // divided by it. What stays in `glyph` is rotation, skew and any extra horizontal stretch,
        // so the glyphs are made at about their final height.
        const double unit = std::hypot(a.m21(), a.m22());
        // Written as a negation so that a NaN is refused as well.
        if (!(unit > 0) || !Finite(unit))
            return;
        emDevice = f.height == 0 ? 16 * emPerCell : emLogical * unit;
        glyph = QTransform(a.m11() / unit, a.m12() / unit, a.m21() / unit, a.m22() / unit, 0, 0);
        dxScale = unit;
        widthScale = unit;
    }
    if (!Finite(emDevice) || emDevice < 0.5 || emDevice > MaxFontPixels)
        return;
    // Pixel sizes are whole numbers, so the rest goes into the transform: 10.4 pixels become size
    // 10 with a correction of 1.04. Lengths along the text are divided by the correction because
    // the transform will multiply them by it again.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(emDevice)));
    const double correction = emDevice / pixelSize;
    glyph = QTransform::fromScale(correction, correction) * glyph;
    font.setPixelSize(pixelSize);
    if (f.width != 0) {
        // A width in the font asks for an average character width. If the font has 8 by nature and
        // 12 are wanted, the stretch is 150 percent; the clamp keeps it between 1 and 4000.
        const double natural = QFontMetricsF(font).averageCharWidth();
        const double wanted = std::abs(double(f.width)) * widthScale / correction;
        if (natural > 0 && Finite(wanted))
            font.setStretch(
                static_cast<int>(std::lround(std::clamp(100 * wanted / natural, 1.0, 4000.0))));
    }

    // The glyph transform as the font engine gets it, with the painter's own.
    const QTransform toDevice = glyph * QTransform::fromTranslate(anchor.x(), anchor.y()) * m_base;
    double largest, smallest;
    // Includes what the painter adds for its device, so the limits are tested on the glyphs as
    // they will really be produced. The negated comparisons refuse a NaN too.
    const QTransform engine = toDevice * m_painter->deviceTransform();
    SingularValues(engine, largest, smallest);
    if (!Finite(engine) || !(smallest >= MinGlyphScale) || !(largest <= MaxGlyphScale))
        return;
    // Qt draws small text from cached glyph bitmaps, judging "small" by the font's size and the
    // transform's area only; a glyph stretched long in one direction (a wide font, a skewed
    // transform) then overruns the cache's glyph bitmaps, whose metrics are bytes, and Qt 6.4
    // crashes. Such text is not drawn.
    const double stretch = font.stretch() > 0 ? font.stretch() / 100.0 : 1.0;
    // The root of both stretches multiplied is the scale by area. Size 20 with stretches 4 and 1
    // gives 20 * 2 = 40, below 128, so it counts as cached.
    const bool cachedGlyphs = pixelSize * std::sqrt(largest * smallest) < MaxCachedGlyphSize;
    // The length in the worst direction is what must fit: size 20, stretch 4 and a font stretch of
    // 400 percent give 320, above 250, so that text is skipped.
    if (cachedGlyphs && pixelSize * largest * std::max(1.0, stretch) > MaxCachedGlyphPixels)
        return;

    const QString text = t.text.left(MaxTextLength);
    const QFontMetricsF metrics(font);
    std::vector<double> advances;
    double width = 0;
    if (!t.dx.empty()) {
        advances.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Advances given with the text win over those of the font, and characters without one
            // get 0. An advance of 12 at scale 0.5 with correction 1.04 is stored as about 5.77,
            // which the transform turns back into 6 output pixels.
            const double dx = i < qsizetype(t.dx.size()) ? t.dx[i] : 0;
            advances.push_back(dx * dxScale / correction);
            width += advances.back();
        }
    } else if (m_dc.charExtra != 0 || m_dc.breakCount > 0) {
        // SetTextCharacterExtra and SetTextJustification, in logical units like advances.
        const double extra = m_dc.charExtra * dxScale / correction;
        // The extra width is for the whole line, so it is shared out over the number of breaks.
        const double perBreak =
            m_dc.breakCount > 0 ? m_dc.breakExtra / m_dc.breakCount * dxScale / correction : 0;
        advances = SpacedAdvances(text, metrics, extra, perBreak);
        for (double advance : advances)
            width += advance;
    } else {
        width = metrics.horizontalAdvance(text);
    }
    if (!Finite(width) || std::abs(width) > CoordinateLimit)
        return;
    double x = 0;
    // x is where the text starts, relative to the reference point and along the direction of
    // writing: 0 for left, minus the width for right, minus half of it for centred text.
    switch (align & TA_HORIZONTAL_MASK) {
    case TA_RIGHT:
        x = -width;
        break;
    case TA_CENTER:
        x = -width / 2;
        break;
    default:
        break;
    }
    // The default hangs the text below the reference point, so the baseline lies one ascent
    // further down; y grows downwards in font pixels.
    double baseline = metrics.ascent();
    if ((align & TA_VERTICAL_MASK) == TA_BASELINE)
        baseline = 0;
    else if ((align & TA_VERTICAL_MASK) == TA_BOTTOM)
        baseline = -metrics.descent();

    // Moves the position by the width in logical units, back for right-aligned text and not at all
    // for centred text. It is done before PreparePainter, so text hidden by an empty clip still
    // shifts what follows.
    if (updatePosition) {
        const double moved = width * correction / dxScale;
        const double step = (align & TA_HORIZONTAL_MASK) == TA_RIGHT    ? -moved
                            : (align & TA_HORIZONTAL_MASK) == TA_CENTER ? 0
                                                                        : moved;
        if (Finite(step))
            m_dc.position.rx() += step;
    }
    if (!PreparePainter())
        return;
    // An upper estimate, taking the largest stretch for both directions. The cap of 1e12 below
    // keeps the conversion to an integer in range.
    const double cellArea =
        std::abs(width) * (metrics.ascent() + metrics.descent()) * largest * largest;
    Charge(static_cast<qint64>(std::min(cellArea, 1e12)) / PixelsPerUnit);

    bool clipped = false;
    if (t.rect && (t.options & (ETO_OPAQUE | ETO_CLIPPED))) {
        // The rectangle is in output pixels and must be painted and set as clip before the text
        // transform replaces the base one.
        const QRegion box = DeviceRect(*t.rect);
        if (t.options & ETO_OPAQUE) {
            for (const QRect& r : box)
                m_painter->fillRect(r, QColor(m_dc.bkColor));
        }
        if (t.options & ETO_CLIPPED) {
            // An own save level lets this clip end with the text; without it, later drawing would
            // be cut until the next change of the metafile's clip.
            m_painter->save();
            m_painter->setClipRegion(box, Qt::IntersectClip);
            clipped = true;
        }
    }
    if (!text.isEmpty()) {
        m_painter->setTransform(toDevice);
        if (m_dc.bkMode == OPAQUE)
            m_painter->fillRect(QRectF(std::min(x, x + width), baseline - metrics.ascent(),
                                       std::abs(width), metrics.ascent() + metrics.descent()),
                                QColor(m_dc.bkColor));
        m_painter->setFont(font);
        m_painter->setPen(QColor(m_dc.textColor));
        if (advances.empty()) {
            m_painter->drawText(QPointF(x, baseline), text);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() &&
                                  text[i + 1].isLowSurrogate();
                const QString character = text.mid(i, pair ? 2 : 1);
                m_painter->drawText(QPointF(x, baseline), character);
                x += advances[i];
                // The pair is drawn as one character, yet both of its entries count, as they did
                // in `width`; otherwise aligned text would end in the wrong place.
                if (pair)
                    x += advances[++i];
            }
        }
    }
    if (clipped)
        m_painter->restore();
}

// ---- Bitmaps ----

QImage TMetafilePlayer::Bitmap(quint32 key, QByteArrayView info, QByteArrayView bits, quint32 usage,
                               bool keepAlpha) {
    // Returns a null image while measuring, when the budget is used up and when the bitmap is
    // unreadable or over the limit, so callers must test for it.
    if (!m_painter || Exhausted())
        return {};
    QHash<quint32, QImage>* cache = m_setup.bitmaps;
    if (cache) {
        const auto it = cache->constFind(key);
        if (it != cache->constEnd())
            return it.value();
    }
    // Only the header first: the pixels it asks for count against this drawing's share.
    DibFormat format;
    if (!ReadDibFormat(info, format))
        return {};
    // Widened before multiplying, because the product of two ints may not fit an int.
    const qint64 pixels = qint64(format.width) * format.height;
    if (m_decodedPixels + pixels > MaxDecodedBitmapPixels)
        return {};
    // Counted before decoding, so a bitmap that turns out to be broken uses up its share too.
    m_decodedPixels += pixels;
    Charge(pixels / PixelsPerUnit);
    QImage image = DecodeDib(info, bits, usage, m_dc.palette, keepAlpha);
    // With DIB_PAL_COLORS the colours depend on the palette selected at the moment, so such an
    // image must not be kept for later use under the same key.
    if (cache && usage != DIB_PAL_COLORS && m_cachedPixels + pixels <= MaxCachedBitmapPixels) {
        cache->insert(key, image);
        m_cachedPixels += pixels;
    }
    return image;
}

// Copies a bitmap, or fills with the brush or a fixed colour when the operation takes no source.
// The destination is first matched to the part of the bitmap that exists, then a transform from
// its pixels to output pixels is built in one of three ways. Recording a path ignores it, and
// measuring uses the destination box alone.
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

    int mode = QPainter::CompositionMode_SourceOver;
    bool source = true;
    switch (blit.rop) {
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case SRCERASE:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case NOTSRCCOPY:
        mode = QPainter::RasterOp_NotSource;
        break;
    case NOTSRCERASE:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    case MERGEPAINT:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    case PATCOPY:
    case PATPAINT:
    case PATINVERT:
    case DSTINVERT:
    case BLACKNESS:
    case WHITENESS:
        source = false;
        break;
    default: // SRCCOPY, and the rarer ones as a plain copy
        break;
    }
    // These must be dealt with before the test for a null image, since their records need no
    // bitmap.
    if (!source) {
        // Operations on the destination and the brush alone.
        const QRegion region = DeviceRect(blit.dest);
        QBrush brush;
        if (blit.rop == DSTINVERT)
            FillDeviceRegion(region, QBrush(Qt::white), QPainter::RasterOp_NotDestination);
        else if (blit.rop == BLACKNESS || blit.rop == WHITENESS)
            FillDeviceRegion(region, QBrush(blit.rop == BLACKNESS ? Qt::black : Qt::white),
                             QPainter::CompositionMode_SourceOver);
        else if (MakeBrush(m_dc.brush, brush))
            FillDeviceRegion(region, brush,
                             blit.rop == PATINVERT ? QPainter::RasterOp_SourceXorDestination
                                                   : QPainter::CompositionMode_SourceOver);
        return;
    }
    if (blit.image.isNull())
        return;
    // Without raster operations the bitmap is copied plainly, while FillDeviceRegion leaves out
    // such a fill.
    if (!m_rasterOps && mode != QPainter::CompositionMode_SourceOver)
        mode = QPainter::CompositionMode_SourceOver;

    // The part of the bitmap asked for, and the destination shrunk to match.
    const QRectF whole(blit.image.rect());
    const QRectF asked = blit.source.isEmpty() ? whole : blit.source;
    // Asking for 200 columns of a bitmap 100 wide, with a destination from 0 to 400, leaves 100
    // columns and a right edge of 400 * 100 / 200 = 200. Stretching the existing part over the
    // whole destination would change the scale.
    const QRectF part = asked & whole;
    if (part.isEmpty() || asked.width() <= 0 || asked.height() <= 0)
        return;
    const double w = blit.dest.right - blit.dest.left, h = blit.dest.bottom - blit.dest.top;
    const double l = blit.dest.left + w * (part.left() - asked.left()) / asked.width();
    const double r = blit.dest.left + w * (part.right() - asked.left()) / asked.width();
    const double t = blit.dest.top + h * (part.top() - asked.top()) / asked.height();
    const double b = blit.dest.top + h * (part.bottom() - asked.top()) / asked.height();

    QTransform placement; // from bitmap pixels of `part` to output pixels
    if (blit.corners) {
        // Source fractions u, v go to corner 0 + u (corner 1 - corner 0) + v (corner 2 - corner 0).
        const auto& [c0, c1, c2] = *blit.corners;
        const QPointF across = c1 - c0, down = c2 - c0;
        const double u = (part.left() - asked.left()) / asked.width();
        const double v = (part.top() - asked.top()) / asked.height();
        const QPointF origin = c0 + across * u + down * v;
        // One source pixel moves by `across` or `down` divided by the size asked for, and the
        // origin is shifted to where the existing part begins.
        placement = QTransform(across.x() / asked.width(), across.y() / asked.width(),
                               down.x() / asked.height(), down.y() / asked.height(), origin.x(),
                               origin.y()) *
                    Transform();
    } else if (AxisAligned()) {
        // Both corners are rounded instead of a corner and a size, so bitmaps that share an edge
        // meet without a gap or overlap. If the mapping mirrors, c lies before a and the scale
        // becomes negative, which flips the image.
        const QPointF a = Rounded(Map(QPointF(l, t))), c = Rounded(Map(QPointF(r, b)));
        if (!Finite(a) || !Finite(c) || a.x() == c.x() || a.y() == c.y())
            return;
        placement = QTransform((c.x() - a.x()) / part.width(), 0, 0,
                               (c.y() - a.y()) / part.height(), a.x(), a.y());
    } else {
        placement =
            QTransform((r - l) / part.width(), 0, 0, (b - t) / part.height(), l, t) * Transform();
    }
    // A placement without area cannot be drawn, and a NaN would spoil the visibility test that
    // follows.
    if (!Finite(placement) || placement.determinant() == 0)
        return;
    const QRectF onOutput = placement.mapRect(QRectF(0, 0, part.width(), part.height()));
    const QRectF seen = onOutput & QRectF(m_setup.visible);
    if (!Finite(onOutput) || seen.isEmpty())
        return;
    Charge(static_cast<qint64>(seen.width() * seen.height()) / PixelsPerUnit);
    if (!PreparePainter())
        return;
    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(mode));
    m_painter->setOpacity(blit.constantAlpha / 255.0);
    // Pixels are repeated and not blended when enlarged.
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter->setTransform(placement * m_base);
    m_painter->drawImage(QRectF(0, 0, part.width(), part.height()), blit.image, part);
}

// ---- Regions ----

QRegion TMetafilePlayer::Everything() const {
    return QRegion(m_setup.visible);
}

// Returns the box as an area in output pixels, empty if a corner is not finite.
QRegion TMetafilePlayer::DeviceRect(const TBox& box) {
    const QTransform& t = Transform();
    if (AxisAligned()) {
        const QPointF a = Rounded(t.map(QPointF(box.left, box.top)));
        const QPointF b = Rounded(t.map(QPointF(box.right, box.bottom)));
        if (!Finite(a) || !Finite(b))
            return {};
        const int x1 = ClampToInt(std::min(a.x(), b.x())), x2 = ClampToInt(std::max(a.x(), b.x()));
        const int y1 = ClampToInt(std::min(a.y(), b.y())), y2 = ClampToInt(std::max(a.y(), b.y()));
        // QRect's second point is inclusive, so a box from 10 to 20 covers pixels 10 to 19, and
        // one whose edges round to the same pixel is empty.
        return QRegion(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))) & Everything();
    }
    QPolygonF corners;
    corners << t.map(QPointF(box.left, box.top)) << t.map(QPointF(box.right, box.top))
            << t.map(QPointF(box.right, box.bottom)) << t.map(QPointF(box.left, box.bottom));
    for (const QPointF& p : std::as_const(corners))
        if (!Finite(p))
            return {};
    // The corners are cut close to the picture before they are turned into integers, so far-off
    // coordinates cannot overflow; the 2 extra pixels keep the cut edges out of sight.
    const QRectF limit = QRectF(m_setup.visible).adjusted(-2, -2, 2, 2);
    return QRegion(ClipPolygon(corners, limit).toPolygon());
}

QRegion TMetafilePlayer::DeviceRegion(const QRegion& logical) {
    QRegion region;
    int count = 0;
    for (const QRect& r : logical) {
        // Past the limit the whole region is replaced by its bounding box, which bounds the work
        // of merging pieces at the price of detail.
        if (++count > MaxRegionRects) {
            const QRect all = logical.boundingRect();
            return DeviceRect(
                TBox{double(all.left()), double(all.top()), all.right() + 1.0, all.bottom() + 1.0});
        }
        // QRect::right() is the last column inside, so adding 1 gives the edge a TBox expects;
        // without it neighbouring pieces would come apart when scaled up. The sum is made in
        // double, so it cannot overflow.
        region |=
            DeviceRect(TBox{double(r.left()), double(r.top()), r.right() + 1.0, r.bottom() + 1.0});
    }
    return region;
}

// Shared last step of region fills; `region` is in output pixels. An operation the paint engine
// cannot do is left out, as painting white in place of an inversion would wipe out the picture.
void TMetafilePlayer::FillDeviceRegion(const QRegion& region, const QBrush& brush,
                                       int compositionMode) {
    if (!m_painter || Exhausted() || region.isEmpty())
        return;
    const QRect bounds = region.boundingRect();
    Charge(region.rectCount() + qint64(bounds.width()) * bounds.height() / PixelsPerUnit);
    if (!PreparePainter())
        return;
    if (!m_rasterOps && compositionMode != QPainter::CompositionMode_SourceOver)
        return;
    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(compositionMode));
    for (const QRect& r : region)
        m_painter->fillRect(r, brush);
}

void TMetafilePlayer::FillRegion(const QRegion& logical, const TMetaBrush* brush) {
    Charge(1);
    if (m_inPath || !m_painter || m_dc.rop2 == R2_NOP)
        return;
    QBrush qbrush;
    // A null `brush` means the one selected in the context. The raster operation applies in both
    // cases.
    if (!MakeBrush(brush ? *brush : m_dc.brush, qbrush))
        return;
    FillDeviceRegion(DeviceRegion(logical), qbrush, RopCompositionMode());
}

void TMetafilePlayer::FrameRegion(const QRegion& logical, const TMetaBrush& brush, QSizeF size) {
    Charge(1);
    if (m_inPath || !m_painter || m_dc.rop2 == R2_NOP)
        return;
    QBrush qbrush;
    if (!MakeBrush(brush, qbrush))
        return;
    const QTransform& t = Transform();
    const double w = std::abs(size.width() * std::hypot(t.m11(), t.m12()));
    const double h = std::abs(size.height() * std::hypot(t.m21(), t.m22()));
    if (!Finite(w) || !Finite(h))
        return;
    // At least 1 pixel, so that a thin frame stays visible when scaled down.
    const int dx = static_cast<int>(std::lround(std::clamp(w, 1.0, 65536.0)));
    const int dy = static_cast<int>(std::lround(std::clamp(h, 1.0, 65536.0)));
    const QRegion region = DeviceRegion(logical);
    // A pixel is inner if the ones dx to each side and dy above and below also belong to the
    // region. For columns 0 to 99 and dx = 3 the shifted copies leave 3 to 96, so the frame is 0
    // to 2 and 97 to 99.
    const QRegion inner = region & region.translated(dx, 0) & region.translated(-dx, 0) &
                          region.translated(0, dy) & region.translated(0, -dy);
    FillDeviceRegion(region - inner, qbrush, RopCompositionMode());
}

void TMetafilePlayer::InvertRegion(const QRegion& logical) {
    Charge(1);
    if (m_inPath || !m_painter)
        return;
    // The operation looks only at the destination, so the white brush is merely a carrier and its
    // colour does not show.
    FillDeviceRegion(DeviceRegion(logical), QBrush(Qt::white), QPainter::RasterOp_NotDestination);
}

void TMetafilePlayer::GradientRect(const TBox& box, QRgb from, QRgb to, bool vertical) {
    Charge(1);
    if (m_inPath || !m_painter)
        return;
    const QRegion region = DeviceRect(box);
    if (region.isEmpty())
        return;
    const QRectF r = region.boundingRect();
    // The end points are in output pixels, the space in which FillDeviceRegion paints.
    QLinearGradient gradient(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    gradient.setColorAt(0, QColor(from));
    gradient.setColorAt(1, QColor(to));
    FillDeviceRegion(region, QBrush(gradient), QPainter::CompositionMode_SourceOver);
}

// A triangle whose colour runs smoothly between its corners' colours.
void TMetafilePlayer::GradientTriangle(const std::array<QPointF, 3>& corners,
                                       const std::array<QRgb, 3>& colors) {
    Charge(1);
    if (m_inPath)
        return;
    std::array<QPointF, 3> p;
    for (int i = 0; i < 3; ++i) {
        p[i] = Map(corners[i]);
        if (!Finite(p[i]))
            return;
    }
    const QRectF bounds = QPolygonF({p[0], p[1], p[2]}).boundingRect();
    if (!m_painter) {
        Measure(bounds);
        return;
    }
    const QRect box = (bounds.toAlignedRect() & m_setup.visible);
    // Twice the signed area; 0 means the corners lie on one line and there is nothing to divide by
    // below.
    const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) -
                        (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    if (box.isEmpty() || area == 0 || Exhausted())
        return;
    Charge(qint64(box.width()) * box.height() / PixelsPerUnit);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    // The clip is tested before the pixel loop, so a hidden triangle costs no calculation.
    if (image.isNull() || !PreparePainter())
        return;
    // Pixels outside the triangle stay transparent and leave the picture as it is.
    image.fill(0);
    for (int y = 0; y < box.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            // Barycentric weights of the pixel's centre; all three >= 0 inside.
            const QPointF c(box.left() + x + 0.5, box.top() + y + 0.5);
            auto weight = [&](int i) {
                const QPointF& a = p[(i + 1) % 3];
                const QPointF& b = p[(i + 2) % 3];
                // Dividing by the signed area makes the weights positive inside for either order
                // of the corners. For (0,0), (4,0), (0,4) the area is 16, and the centre (0.5,
                // 0.5) gets 12/16, 2/16 and 2/16: 0.75, 0.125 and 0.125, which add up to 1.
                return ((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) /
                       area;
            };
            const double w[3] = {weight(0), weight(1), weight(2)};
            if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                continue;
            auto mix = [&](int (*channel)(QRgb)) {
                const double v = w[0] * channel(colors[0]) + w[1] * channel(colors[1]) +
                                 w[2] * channel(colors[2]);
                return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
            };
            line[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
        }
    }
    m_painter->drawImage(box.topLeft(), image);
}

// ---- Clipping ----

void TMetafilePlayer::SetClip(std::optional<QRegion> clip) {
    if (clip)
        Charge(clip->rectCount());
    // No value means drawing is not clipped, while an empty region hides everything. The painter
    // is not touched here; PreparePainter applies the clip at the next drawing, so several changes
    // in a row cost one update.
    m_dc.clip = std::move(clip);
    m_clipDirty = true;
}

void TMetafilePlayer::IntersectClipRect(const TBox& box) {
    if (!m_painter)
        return;
    const QRegion r = DeviceRect(box);
    SetClip(m_dc.clip ? *m_dc.clip & r : r);
}

void TMetafilePlayer::ExcludeClipRect(const TBox& box) {
    if (!m_painter)
        return;
    const QRegion r = DeviceRect(box);
    // Without a clip there is nothing to subtract from, so the visible area is taken as the
    // starting point.
    SetClip((m_dc.clip ? *m_dc.clip : Everything()) - r);
}

void TMetafilePlayer::SelectClipRegion(const TMetaObject* region) {
    if (!m_painter)
        return;
    // A null pointer or an object of another kind removes the clip. A region is turned into output
    // pixels now, so later changes of the mapping do not move it.
    if (!region || region->kind != TMetaObject::Kind::Region) {
        SetClip(std::nullopt);
        return;
    }
    SetClip(DeviceRegion(region->region));
}

void TMetafilePlayer::ExtSelectClipRegion(const std::optional<QRegion>& deviceRegion, int mode) {
    if (!m_painter)
        return;
    if (!deviceRegion) {
        if (mode == RGN_COPY)
            SetClip(std::nullopt);
        return;
    }
    // The region is in the reference device's pixels.
    QRegion region;
    // World and page transform do not apply to these regions, only the step from the reference
    // device to the output.
    const QTransform& d = m_setup.deviceToOutput;
    int count = 0;
    for (const QRect& r : *deviceRegion) {
        if (++count > MaxRegionRects)
            break;
        const QPointF a = Rounded(d.map(QPointF(r.left(), r.top())));
        const QPointF b = Rounded(d.map(QPointF(r.right() + 1.0, r.bottom() + 1.0)));
        if (!Finite(a) || !Finite(b))
            continue;
        const int x1 = ClampToInt(std::min(a.x(), b.x())), x2 = ClampToInt(std::max(a.x(), b.x()));
        const int y1 = ClampToInt(std::min(a.y(), b.y())), y2 = ClampToInt(std::max(a.y(), b.y()));
        // The sum of two inclusive QRect corners again: x2 and y2 are edges, so 1 is taken off for
        // the last pixel.
        region |= QRegion(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))) & Everything();
    }
    CombineClip(region, mode);
}

// Combines with the present clip or, when there is none, with the visible area. An unknown mode
// leaves the clip unchanged.
void TMetafilePlayer::CombineClip(const QRegion& region, int mode) {
    const QRegion current = m_dc.clip ? *m_dc.clip : Everything();
    switch (mode) {
    case RGN_AND:
        SetClip(current & region);
        break;
    case RGN_OR:
        SetClip(current | region);
        break;
    case RGN_XOR:
        SetClip(current ^ region);
        break;
    case RGN_DIFF:
        SetClip(current - region);
        break;
    case RGN_COPY:
        SetClip(region);
        break;
    default:
        break;
    }
}

void TMetafilePlayer::OffsetClipRegion(QPointF d) {
    if (!m_painter || !m_dc.clip)
        return;
    const QTransform& t = Transform();
    // Mapping an offset must leave out the translation, so the mapped origin is subtracted: with
    // scale 0.5 and shift 10, an offset of 20 gives 20 - 10 = 10.
    const QPointF offset = t.map(d) - t.map(QPointF(0, 0));
    if (!Finite(offset))
        return;
    SetClip(m_dc.clip->translated(ClampToInt(std::round(offset.x())),
                                  ClampToInt(std::round(offset.y()))));
}

void TMetafilePlayer::SelectClipPath(int mode) {
    // Ends the recording and takes the path away even when nothing can be clipped, so the next
    // path command does not find it again.
    m_inPath = false;
    QPainterPath path = m_path;
    m_path = QPainterPath();
    if (!m_painter || path.isEmpty())
        return;
    // The fill mode in force now, not the one at the time of recording, decides which parts count
    // as inside.
    path.setFillRule(m_dc.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    Charge(path.elementCount());
    const QRectF limit = QRectF(m_setup.visible).adjusted(-2, -2, 2, 2);
    const QRegion region(ClipForFill(path, limit).toFillPolygon().toPolygon(), path.fillRule());
    CombineClip(region, mode);
}

// ---- Paths ----

void TMetafilePlayer::BeginPath() {
    m_inPath = true;
    m_path = QPainterPath();
    // The first line must open a figure, as there is nothing in the new path to join it to.
    m_pathMoved = true;
}

// Only stops recording. The path stays in m_path for the fill, stroke or clip command that
// follows.
void TMetafilePlayer::EndPath() {
    m_inPath = false;
}

void TMetafilePlayer::AbortPath() {
    m_inPath = false;
    m_path = QPainterPath();
}

void TMetafilePlayer::CloseFigure() {
    if (!m_inPath)
        return;
    m_path.closeSubpath();
    // The next line begins a new figure at the current position instead of being joined to the
    // closed one.
    m_pathMoved = true;
}

void TMetafilePlayer::RenderPathCommand(bool fill, bool stroke) {
    // Recording must be over and the path taken out before drawing, so the path is used up even if
    // Render returns early. Pen, brush and fill mode are those selected at this moment, while the
    // points were mapped when they were recorded.
    m_inPath = false;
    const QPainterPath path = m_path;
    m_path = QPainterPath();
    if (!path.isEmpty())
        Render(path, fill, stroke);
}

void TMetafilePlayer::FillPath() {
    RenderPathCommand(true, false);
}
void TMetafilePlayer::StrokePath() {
    RenderPathCommand(false, true);
}
void TMetafilePlayer::StrokeAndFillPath() {
    RenderPathCommand(true, true);
}
