/*
 * Turns the drawing records of a metafile into painter paths and paints them with the current pen
 * and brush. The shape methods map logical points to output pixels, build a path and hand it on:
 * inside a path bracket it is collected in m_path, otherwise Render() measures it or draws it.
 * Render() builds the pen and brush, clips far geometry, charges the budget, prepares the painter
 * and then fills before it strokes. The device context m_dc is shared by all of this; its current
 * position stays in logical units and is moved by the methods that draw from it. Without a
 * painter, output methods only extend the measured bounds.
 */
#include "player.h"

#include "player_detail.h"

#include <QPainter>

#include <numbers>

using namespace Gdi;
using namespace PlayerDetail;

namespace {

// Draws one 8 x 8 tile that repeats as a brush. Without a background the pixels between the lines
// stay transparent, so the destination shows through.
QImage HatchImage(quint32 hatch, QRgb color, std::optional<QRgb> background) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(background ? *background : 0u);
    for (int y = 0; y < 8; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 8; ++x) {
            const bool horizontal = y == 7, vertical = x == 7;
            // Both diagonals run from corner to corner, so they continue unbroken into the
            // neighbouring tiles.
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
            // A hatch value above 5 also ends up here.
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

// A wide pen's ends and joins, by the end-cap and join fields of its style (bits 8-11 and
// 12-15); other values mean the default, round.
constexpr Qt::PenCapStyle WideCaps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
constexpr Qt::PenJoinStyle WideJoins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};

// Takes a four-bit field out of the pen style. Style 0x2100 has 1 at shift 8, a square cap, and 2
// at shift 12, a miter join; a value past the table's end gives entry 0.
template <typename Style, std::size_t N>
Style StyleField(const Style (&table)[N], quint32 style, int shift) {
    const quint32 field = (style >> shift) & 0xF;
    return field < N ? table[field] : table[0];
}

// The stock dash patterns: a geometric pen's in pen widths, a thin pen's in pixels.
struct TStockDashes {
    quint32 style;
    // Alternating dash and gap lengths in multiples of the pen width, which is how QPen reads
    // them.
    QList<qreal> geometric;
    // The same unit works out as pixels here, because MakePen() sets thin pens to width 1.
    QList<qreal> thin;
};

// An empty list means a solid line, as for PS_SOLID or any style not in the table.
QList<qreal> StockDashes(quint32 style, bool geometric) {
    static const TStockDashes Patterns[] = {
        {PS_DASH, {3, 1}, {18, 6}},
        {PS_DOT, {1, 1}, {3, 3}},
        {PS_DASHDOT, {3, 1, 1, 1}, {9, 6, 3, 6}},
        {PS_DASHDOTDOT, {3, 1, 1, 1, 1, 1}, {9, 3, 3, 3, 3, 3}},
        {PS_ALTERNATE, {1, 1}, {1, 1}},
    };
    for (const TStockDashes& pattern : Patterns)
        if (pattern.style == style)
            return geometric ? pattern.geometric : pattern.thin;
    return {};
}

// A PS_USERSTYLE pen's own dashes, `unit` pixels each; none when all of them are empty.
QList<qreal> UserDashes(const QList<double>& lengths, double unit) {
    QList<qreal> dashes;
    bool any = false;
    // At most 16 entries are used. Zero lengths become 0.01, so a dot or a missing gap keeps its
    // place in the pattern; a length that is not finite counts as 1.
    for (qsizetype i = 0; i < lengths.size() && i < 16; ++i) {
        const double d = lengths[i] * unit;
        dashes << (Finite(d) ? std::clamp(d, 0.01, 10000.0) : 1.0);
        any = any || lengths[i] > 0;
    }
    // All-empty dashes make the line solid. QPen needs an even count, so 3 1 2 becomes 3 1 2 3 1
    // 2.
    if (!any)
        dashes.clear();
    else if (dashes.size() % 2)
        dashes << dashes; // an odd pattern repeats with dashes and gaps swapped
    return dashes;
}

} // namespace

// ---- Drawing ----

void TMetafilePlayer::Measure(const QRectF& bounds) {
    // One rectangle that is not finite would spoil the union for good, so it is dropped.
    if (!Finite(bounds))
        return;
    m_measured = m_measured.isNull() ? bounds : m_measured.united(bounds);
}

// Inside a path bracket the fill and stroke flags are ignored: the shape joins the path as a
// figure of its own.
void TMetafilePlayer::Emit(const QPainterPath& path, bool fill, bool stroke) {
    if (m_inPath)
        AddToPath(path, false);
    else
        Render(path, fill, stroke);
}

// `continues` marks output that starts at the current position. It is joined to the last figure,
// so that lines drawn one by one form a single figure with joins and not caps between them.
void TMetafilePlayer::AddToPath(const QPainterPath& path, bool continues) {
    Charge(path.elementCount());
    if (continues && !m_pathMoved && !m_path.isEmpty())
        m_path.connectPath(path);
    else
        m_path.addPath(path);
    // After a separate figure the next continuing output starts afresh instead of being linked to
    // that figure's end.
    m_pathMoved = !continues;
}

// Brings the painter to a known state before each drawing step and returns false if the clip hides
// everything. Callers set their own mode, opacity or transform afterwards, since this overwrites
// them.
bool TMetafilePlayer::PreparePainter() {
    if (m_clipDirty) {
        // An intersecting clip can only shrink, so a new clip starts from the saved state. Saving
        // again at once keeps that state for the next change; a save must therefore be outstanding
        // on entry.
        m_painter->restore();
        m_painter->save();
        if (m_dc.clip) {
            // The clip region is read through the painter's current transform, so this comes
            // before setClipRegion().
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
    m_painter->setBrushOrigin(0, 0);
    return true;
}

int TMetafilePlayer::RopCompositionMode() const {
    // The binary raster operations R2_BLACK to R2_WHITE; those that need no raster
    // operation of QPainter (black, white, nothing, the pen itself) draw as a copy.
    using Q = QPainter;
    static constexpr Q::CompositionMode Modes[16] = {
        Q::CompositionMode_SourceOver,          // R2_BLACK
        Q::RasterOp_NotSourceAndNotDestination, // R2_NOTMERGEPEN
        Q::RasterOp_NotSourceAndDestination,    // R2_MASKNOTPEN
        Q::RasterOp_NotSource,                  // R2_NOTCOPYPEN
        Q::RasterOp_SourceAndNotDestination,    // R2_MASKPENNOT
        Q::RasterOp_NotDestination,             // R2_NOT
        Q::RasterOp_SourceXorDestination,       // R2_XORPEN
        Q::RasterOp_NotSourceOrNotDestination,  // R2_NOTMASKPEN
        Q::RasterOp_SourceAndDestination,       // R2_MASKPEN
        Q::RasterOp_NotSourceXorDestination,    // R2_NOTXORPEN
        Q::CompositionMode_SourceOver,          // R2_NOP
        Q::RasterOp_NotSourceOrDestination,     // R2_MERGENOTPEN
        Q::CompositionMode_SourceOver,          // R2_COPYPEN
        Q::RasterOp_SourceOrNotDestination,     // R2_MERGEPENNOT
        Q::RasterOp_SourceOrDestination,        // R2_MERGEPEN
        Q::CompositionMode_SourceOver,          // R2_WHITE
    };
    if (!m_rasterOps || m_dc.rop2 < 1 || m_dc.rop2 > 16)
        return Q::CompositionMode_SourceOver;
    // Operations count from 1: R2_XORPEN is 7 and takes Modes[6]. Black and white get their colour
    // in MakePen() and MakeBrush(), and Render() leaves R2_NOP out altogether.
    return Modes[m_dc.rop2 - 1];
}

double TMetafilePlayer::PenWidthOnDevice() {
    const TMetaPen& pen = m_dc.pen;
    if (pen.kind == TMetaPen::Kind::Cosmetic || pen.width <= 0)
        return 1;
    const QTransform& t = Transform();
    // The pen scales by the length of the transformed horizontal unit vector, which also holds
    // under rotation. A width of 3 at scale 2.5 is 7.5 and rounds to 8.
    const double width = pen.width * std::hypot(t.m11(), t.m12());
    if (!Finite(width))
        return 1;
    return std::clamp(std::round(width), 1.0, 32767.0); // QPen takes no wider
}

// Builds the pen for the current state, or returns false for a null pen, leaving `pen` and `width`
// untouched. `gapPen` is NoPen unless the gaps between dashes must be painted too.
bool TMetafilePlayer::MakePen(QPen& pen, QPen& gapPen, double& width) {
    const TMetaPen& source = m_dc.pen;
    const quint32 style = source.style & PS_STYLE_MASK;
    gapPen = QPen(Qt::NoPen);
    if (style == PS_NULL)
        return false;
    width = PenWidthOnDevice();
    QRgb color = source.color;
    // These two operations ignore the pen's colour, so a plain copy in a fixed colour gives their
    // result.
    if (m_dc.rop2 == R2_BLACK)
        color = qRgb(0, 0, 0);
    else if (m_dc.rop2 == R2_WHITE)
        color = qRgb(255, 255, 255);
    pen = QPen(QColor(color));
    pen.setCosmetic(true); // widths are already in output pixels
    // A classic pen counts as thin by its width on the output, so the same pen can be dashed at
    // one scale and solid at a larger one.
    const bool thin = source.kind == TMetaPen::Kind::Cosmetic ||
                      (source.kind == TMetaPen::Kind::Classic && width <= 1);
    if (thin) {
        width = 1;
        pen.setCapStyle(Qt::FlatCap); // a line leaves out its last pixel
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setCapStyle(StyleField(WideCaps, source.style, 8));
        pen.setJoinStyle(StyleField(WideJoins, source.style, 12));
        if (pen.joinStyle() == Qt::MiterJoin)
            pen.setMiterLimit(m_dc.miterLimit);
    }
    pen.setWidthF(width);

    // A wide classic pen is drawn solid.
    QList<qreal> dashes;
    const bool geometric = source.kind == TMetaPen::Kind::Geometric;
    // QPen counts dashes in pen widths, so logical lengths are scaled and divided by the width. A
    // dash of 10 at scale 2 with a pen 4 pixels wide becomes 5 widths, or 20 pixels.
    if (style == PS_USERSTYLE && (thin || geometric)) {
        // Geometric pens give their dashes in logical units, cosmetic ones in pixels.
        const double unit =
            geometric ? std::hypot(Transform().m11(), Transform().m12()) / width : 1.0;
        dashes = UserDashes(source.dashes, unit);
    } else if (thin || geometric) {
        dashes = StockDashes(style, geometric);
    }
    if (!dashes.isEmpty()) {
        // The gap pen is copied before the dash pattern is set, so it is solid. Drawn first, it
        // shows through the gaps in the background colour.
        if (m_dc.bkMode == OPAQUE && !geometric) {
            gapPen = pen;
            gapPen.setColor(QColor(m_dc.bkColor));
        }
        pen.setDashPattern(dashes);
    }
    return true;
}

// Returns false when there is nothing to fill with. Fixed black or white comes first, since it
// overrides the hatch or pattern as well.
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
        // A pattern that cannot be decoded, or that the budget refuses, falls back to the brush's
        // plain colour.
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

// Measures the path or paints it. The path is already in output pixels and the steps go from cheap
// to costly, so hidden or empty drawings leave early.
void TMetafilePlayer::Render(const QPainterPath& path, bool fill, bool stroke) {
    Charge(path.elementCount());
    if (!m_painter) {
        // The box of the control points is quick to get and encloses the curves, though it may be
        // larger than they are.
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
    if (!Finite(bounds))
        return;
    // The margin keeps edges made by clipping, and the pen drawn along them, outside the visible
    // area.
    const double margin = penWidth + 16;
    const QRectF visible(m_setup.visible);
    const QRectF limit = visible.adjusted(-margin, -margin, margin, margin);
    if (bounds.right() < limit.left() || bounds.left() > limit.right() ||
        bounds.bottom() < limit.top() || bounds.top() > limit.bottom())
        return;
    // Widening by the pen gives even a flat line an area. A horizontal line across 640 visible
    // pixels with a pen of width 1 counts as 640 x 2 = 1280 pixels, or 20 units.
    const QRectF seen = bounds.adjusted(-penWidth, -penWidth, penWidth, penWidth) & visible;
    Charge(static_cast<qint64>(seen.width() * seen.height()) / PixelsPerUnit);
    if (!PreparePainter())
        return;

    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(RopCompositionMode()));
    // Only paths that reach beyond the limit are cut, so ordinary shapes are drawn unchanged.
    const bool inside = limit.contains(bounds);
    QPainterPath shape = path;
    shape.setFillRule(m_dc.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    // The fill goes first so that the outline stays on top of it.
    if (hasBrush) {
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(brush);
        m_painter->drawPath(inside ? shape : ClipForFill(shape, limit));
    }
    if (hasPen) {
        // Clipped separately from the fill, because closing a figure along the limit would add
        // lines to the outline.
        const QPainterPath outline = inside ? shape : ClipForStroke(shape, limit);
        m_painter->setBrush(Qt::NoBrush);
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
    // The position keeps the exact logical point, not the rounded pixel, so rounding errors do not
    // add up along a chain of lines.
    m_dc.position = p;
    if (m_inPath)
        AddToPath(path, true);
    else
        Render(path, false, true);
}

// Neither reads nor moves the current position, unlike PolylineTo().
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

// Lines through each run of points on whole output pixels, closed for polygons.
QPainterPath TMetafilePlayer::PolyPath(const std::vector<std::vector<QPointF>>& runs, bool closed) {
    QPainterPath path;
    for (const auto& run : runs) {
        // Runs of fewer than two points are skipped, not treated as an error, so the other runs
        // are still drawn.
        if (run.size() < 2)
            continue;
        path.moveTo(Rounded(Map(run[0])));
        for (size_t i = 1; i < run.size(); ++i)
            path.lineTo(Rounded(Map(run[i])));
        // Closing the figure gives the pen a join at the first corner instead of two caps.
        if (closed)
            path.closeSubpath();
    }
    return path;
}

void TMetafilePlayer::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    const QPainterPath path = PolyPath(polygons, true);
    if (!path.isEmpty())
        Emit(path, true, true);
}

void TMetafilePlayer::PolyPolyline(const std::vector<std::vector<QPointF>>& polylines) {
    const QPainterPath path = PolyPath(polylines, false);
    if (!path.isEmpty())
        Emit(path, false, true);
}

void TMetafilePlayer::PolyBezier(const std::vector<QPointF>& points) {
    // One start point and then three per curve: 7 points make two curves, and an incomplete group
    // at the end is ignored. Unlike line vertices, curve points are not rounded to whole pixels.
    if (points.size() < 4)
        return;
    QPainterPath path(Map(points[0]));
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
    // The loop leaves i just past the last complete group: with 7 points it stops at 6 and the
    // position becomes points[5]. The size check above ensures that at least one group was used.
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
        // The close flag can be combined with a line or curve type, so it is masked off before
        // comparing.
        const int type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            path.moveTo(Map(points[i]));
        } else if (type == PT_LINETO) {
            path.lineTo(Map(points[i]));
        } else if (type == PT_BEZIERTO && i + 2 < points.size() && i + 2 < types.size()) {
            path.cubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
            // A curve uses three entries. Moving on to the third makes the position and the close
            // flag below come from the curve's end point.
            i += 2;
        } else {
            // An unknown type or a cut-off curve is skipped without moving the position.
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

// Gives the box in whole output pixels with its corners in order. Edges at 10 and 20 give 10 to
// 19; a box less than two pixels wide shrinks to zero width but never turns inside out. Returns
// false, with `rect` unchanged, if a corner is not finite.
bool TMetafilePlayer::DeviceBox(const TBox& box, QRectF& rect) {
    const QPointF a = Map(QPointF(box.left, box.top));
    const QPointF b = Map(QPointF(box.right, box.bottom));
    if (!Finite(a) || !Finite(b))
        return false;
    const double x1 = std::round(std::min(a.x(), b.x())), x2 = std::round(std::max(a.x(), b.x()));
    const double y1 = std::round(std::min(a.y(), b.y())), y2 = std::round(std::max(a.y(), b.y()));
    // The right and bottom edges are left out: the outline runs one pixel inside them.
    rect = QRectF(QPointF(x1, y1), QPointF(std::max(x1, x2 - 1), std::max(y1, y2 - 1)));
    return true;
}

// Lets `shape` add its outline to an empty path. On an upright transform it gets a pixel-aligned
// rectangle and true; otherwise it gets the logical rectangle and false, and the finished path is
// transformed, so that a rotated ellipse really is rotated.
QPainterPath
TMetafilePlayer::BoxPath(const TBox& box,
                         const std::function<void(QPainterPath&, const QRectF&, bool)>& shape) {
    QPainterPath path;
    if (!m_painter) // measuring: the box as the file gives it
        Measure(QRectF(Map(QPointF(box.left, box.top)), Map(QPointF(box.right, box.bottom)))
                    .normalized());
    if (AxisAligned()) {
        QRectF rect;
        if (!DeviceBox(box, rect))
            return path;
        if ((m_dc.pen.style & PS_STYLE_MASK) == PS_INSIDEFRAME) {
            // The frame moves inwards by half the pen so that the stroke stays within the box: a
            // pen 5 pixels wide moves each side by 2. A box too small for that keeps its size.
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
    // `corner` is the full size of the corner ellipse, hence the halving. Both units are worked
    // out because BoxPath() decides which one applies: a corner 20 wide at scale 1.5 has radius 15
    // on the output and 10 in logical units.
    const double rxDevice = std::abs(corner.width() * std::hypot(t.m11(), t.m12())) / 2;
    const double ryDevice = std::abs(corner.height() * std::hypot(t.m21(), t.m22())) / 2;
    const double rxLogical = std::abs(corner.width()) / 2,
                 ryLogical = std::abs(corner.height()) / 2;
    Emit(BoxPath(box,
                 [&](QPainterPath& path, const QRectF& rect, bool onDevice) {
                     // Radii stop at half the box, where the corners meet.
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

// Works out the ellipse, start angle and signed sweep for QPainterPath::arcTo(), where positive is
// counterclockwise. `onDevice` tells the caller whether they are in output pixels or still need
// the transform. Returns false if anything is not finite.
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
        // Dividing by the size turns the ellipse into a circle, so a ray's angle becomes the
        // ellipse's own parameter. A flat box uses 1 to avoid dividing by zero.
        const double w = rect.width() > 0 ? rect.width() : 1;
        const double h = rect.height() > 0 ? rect.height() : 1;
        return std::atan2(-(p.y() - c.y()) / h, (p.x() - c.x()) / w) * 180 / std::numbers::pi;
    };
    startAngle = angle(s);
    const double endAngle = angle(e);
    // From 90 to 0 degrees the difference is -90, so counterclockwise takes 270 and clockwise -90.
    double ccw = std::fmod(endAngle - startAngle, 360.0);
    if (ccw <= 0)
        ccw += 360; // the same start and end draw the whole ellipse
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
        path.moveTo(onDevice ? Map(m_dc.position) : m_dc.position);
        // arcTo() first draws a straight line from the path's current point to the start of the
        // arc. ArcTo relies on this for the link from the current position, and a pie for its
        // first side.
        path.arcTo(rect, startAngle, sweep);
    } else if (kind == ArcKind::Pie) {
        path.moveTo(rect.center());
        path.arcTo(rect, startAngle, sweep);
        path.closeSubpath();
    } else {
        // Moving to the arc's start first avoids such a connecting line.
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
        // The path is in output pixels but the position is logical, so the end is mapped back. If
        // the transform has no inverse the old position stays.
        bool invertible = false;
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
    // Only pies and chords get here; they are closed figures and so are filled as well.
    Emit(path, true, true);
}

// Draws a line from the current position to the arc's start and then the arc itself. Angles are in
// degrees, counterclockwise for positive values; the sine is negated because y grows downwards.
void TMetafilePlayer::AngleArc(QPointF center, double radius, double startAngle,
                               double sweepAngle) {
    if (!Finite(startAngle) || !Finite(sweepAngle))
        return;
    const double a0 = startAngle * std::numbers::pi / 180;
    // A sweep beyond a full turn is cut to one: 450 degrees draws the whole circle and ends where
    // it started.
    const double a1 = (startAngle + std::clamp(sweepAngle, -360.0, 360.0)) * std::numbers::pi / 180;
    const QPointF start = center + QPointF(radius * std::cos(a0), -radius * std::sin(a0));
    const QPointF end = center + QPointF(radius * std::cos(a1), -radius * std::sin(a1));
    // Without an extent there is no arc, only the line to its start.
    if (sweepAngle == 0 || radius == 0) {
        LineTo(start);
        return;
    }
    const TBox box{center.x() - radius, center.y() - radius, center.x() + radius,
                   center.y() + radius};
    const bool saved = m_dc.clockwise;
    // Arc() takes its direction from the device context, so the direction is changed for this call
    // and put back afterwards.
    m_dc.clockwise = sweepAngle < 0;
    if (std::abs(sweepAngle) < 360) {
        Arc(ArcKind::ArcTo, box, start, end);
    } else {
        // Passing the same point twice makes a full circle. The computed end could differ from the
        // start by a rounding error and leave only a sliver.
        Arc(ArcKind::ArcTo, box, start, start);
    }
    m_dc.clockwise = saved;
    // Replaces the position that Arc() mapped back from whole pixels with the exact end point.
    m_dc.position = end;
}

void TMetafilePlayer::SetPixel(QPointF p, quint32 colorRef) {
    Charge(1);
    const QPointF d = Rounded(Map(p));
    // A single pixel adds nothing to a path, so it is ignored inside a path bracket.
    if (!Finite(d) || m_inPath)
        return;
    if (!m_painter) {
        Measure(QRectF(d, QSizeF(1, 1)));
        return;
    }
    // Hidden pixels leave before the painter is touched.
    if (!QRectF(m_setup.visible).contains(d) || !PreparePainter())
        return;
    // PreparePainter() has set output coordinates and plain copying, so the current binary raster
    // operation plays no part.
    m_painter->fillRect(QRectF(d, QSizeF(1, 1)), QColor(Color(colorRef)));
}
