/*
 * Turns boxes and regions into output pixels, fills or clips with them, and collects paths.
 * DeviceRect does the mapping that DeviceRegion, the gradient rectangle and the clip rectangles
 * build on; region fills end in FillDeviceRegion and clip changes in SetClip. Work is reported
 * through Charge, and Exhausted stops the costly drawing. Without a painter nothing is drawn and
 * the clip is not tracked, though paths are still collected and used up. A path lives in `m_path`
 * from BeginPath until a render command, SelectClipPath or AbortPath takes it away.
 */
#include "player.h"

#include "player_detail.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

using namespace Gdi;
using namespace PlayerDetail;

// ---- Regions ----

QRegion TMetafilePlayer::Everything() const {
    // Stands in for "no clip" wherever a real region is needed to combine with.
    return QRegion(m_setup.visible);
}

// Maps a logical box to pixels. An upright result is built from two rounded corners, so boxes that
// share an edge meet without a gap or overlap; a turned or skewed one becomes a polygon.
// Coordinates that are not finite give an empty region.
QRegion TMetafilePlayer::DeviceRect(const TBox& box) {
    const QTransform& t = Transform();
    if (AxisAligned()) {
        const QPointF a = Rounded(t.map(QPointF(box.left, box.top)));
        const QPointF b = Rounded(t.map(QPointF(box.right, box.bottom)));
        if (!Finite(a) || !Finite(b))
            return {};
        // Min and max put the corners in order when the transform mirrors the box.
        const int x1 = ClampToInt(std::min(a.x(), b.x())), x2 = ClampToInt(std::max(a.x(), b.x()));
        const int y1 = ClampToInt(std::min(a.y(), b.y())), y2 = ClampToInt(std::max(a.y(), b.y()));
        // QRect's second corner is inclusive, hence the -1: a box from 10 to 20 at scale 1.5 runs
        // from 15 to 30 and covers pixels 15 to 29. A box of no width comes out empty.
        return QRegion(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))) & Everything();
    }
    QPolygonF corners;
    corners << t.map(QPointF(box.left, box.top)) << t.map(QPointF(box.right, box.top))
            << t.map(QPointF(box.right, box.bottom)) << t.map(QPointF(box.left, box.bottom));
    for (const QPointF& p : std::as_const(corners))
        if (!Finite(p))
            return {};
    // Cutting before toPolygon keeps the coordinates small enough for integers. The margin of two
    // pixels puts the cut edges outside the visible part, so this result, unlike the upright one,
    // may reach slightly beyond it.
    const QRectF limit = QRectF(m_setup.visible).adjusted(-2, -2, 2, 2);
    return QRegion(ClipPolygon(corners, limit).toPolygon());
}

QRegion TMetafilePlayer::DeviceRegion(const QRegion& logical) {
    QRegion region;
    int count = 0;
    for (const QRect& r : logical) {
        // Past the limit the bounding rectangle replaces the whole region, which bounds the work
        // but also covers any gaps between the rectangles.
        if (++count > MaxRegionRects) {
            const QRect all = logical.boundingRect();
            return DeviceRect(
                TBox{double(all.left()), double(all.top()), all.right() + 1.0, all.bottom() + 1.0});
        }
        // right() and bottom() name the last pixel inside, so one is added to get the edge: a
        // rectangle of width 10 at 0 has right() 9 and its edge at 10.
        region |=
            DeviceRect(TBox{double(r.left()), double(r.top()), r.right() + 1.0, r.bottom() + 1.0});
    }
    return region;
}

void TMetafilePlayer::FillDeviceRegion(const QRegion& region, const QBrush& brush,
                                       int compositionMode) {
    if (!m_painter || Exhausted() || region.isEmpty())
        return;
    const QRect bounds = region.boundingRect();
    // The cost is counted before any drawing and uses the bounding box, so a sparse region is
    // charged for its gaps too. The qint64 keeps width times height from overflowing an int.
    Charge(region.rectCount() + qint64(bounds.width()) * bounds.height() / PixelsPerUnit);
    if (!PreparePainter())
        return;
    // Without raster operations, any mode other than plain painting is skipped rather than drawn
    // as a normal fill.
    if (!m_rasterOps && compositionMode != QPainter::CompositionMode_SourceOver)
        return;
    m_painter->setCompositionMode(static_cast<QPainter::CompositionMode>(compositionMode));
    for (const QRect& r : region)
        m_painter->fillRect(r, brush);
}

// A null `brush` means the one selected in the device context. While a path is being recorded,
// region fills are neither drawn nor added to it.
void TMetafilePlayer::FillRegion(const QRegion& logical, const TMetaBrush* brush) {
    Charge(1);
    if (m_inPath || !m_painter || m_dc.rop2 == R2_NOP)
        return;
    QBrush qbrush;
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
    // The length of the transform's x row is the size of one logical unit of width in pixels, also
    // under rotation; the y row does the same for the height.
    const double w = std::abs(size.width() * std::hypot(t.m11(), t.m12()));
    const double h = std::abs(size.height() * std::hypot(t.m21(), t.m22()));
    if (!Finite(w) || !Finite(h))
        return;
    // A frame is at least one pixel thick. The upper bound also keeps the rounded value within an
    // int.
    const int dx = static_cast<int>(std::lround(std::clamp(w, 1.0, 65536.0)));
    const int dy = static_cast<int>(std::lround(std::clamp(h, 1.0, 65536.0)));
    const QRegion region = DeviceRegion(logical);
    // A pixel is inner if the pixels `dx` to its left and right and `dy` above and below are all
    // in the region. With columns 0 to 99 and dx = 3, the shifted copies cover 3 to 102 and -3 to
    // 96, so 3 to 96 is inner and three columns on each side remain as the frame.
    const QRegion inner = region & region.translated(dx, 0) & region.translated(-dx, 0) &
                          region.translated(0, dy) & region.translated(0, -dy);
    FillDeviceRegion(region - inner, qbrush, RopCompositionMode());
}

void TMetafilePlayer::InvertRegion(const QRegion& logical) {
    Charge(1);
    if (m_inPath || !m_painter)
        return;
    // This mode flips the pixels already there, so the brush's colour has no effect. The device
    // context's rop2 is not consulted.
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
    QLinearGradient gradient(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    gradient.setColorAt(0, QColor(from));
    gradient.setColorAt(1, QColor(to));
    // The mode is fixed, so the gradient ignores rop2 and is drawn even where raster operations
    // are off.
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
    // Without a painter the triangle only reports its extent, before any cut to the visible part.
    if (!m_painter) {
        Measure(bounds);
        return;
    }
    // Corners from the record may lie anywhere: only the visible part becomes whole pixels.
    const QRect box = (bounds & QRectF(m_setup.visible)).toAlignedRect() & m_setup.visible;
    // Twice the signed area; its sign depends on the order of the corners. The weights are divided
    // by it, so the sign cancels and both orders fill the same pixels. Zero means the corners lie
    // on one line, and the division would fail.
    const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) -
                        (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    if (box.isEmpty() || area == 0 || !std::isfinite(area) || Exhausted())
        return;
    Charge(qint64(box.width()) * box.height() / PixelsPerUnit);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !PreparePainter())
        return;
    // A new QImage has undefined contents. Clearing it to transparent lets the pixels outside the
    // triangle, skipped below, leave the picture as it is.
    image.fill(0);
    for (int y = 0; y < box.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            // Barycentric weights of the pixel's centre; all three >= 0 inside.
            const QPointF c(box.left() + x + 0.5, box.top() + y + 0.5);
            // The weight of corner i comes from the edge opposite to it. For corners (0,0),
            // (10,0), (0,10) the area value is 100, and the point (2.5, 2.5) gets 0.5, 0.25 and
            // 0.25, which add up to 1.
            auto weight = [&](int i) {
                const QPointF& a = p[(i + 1) % 3];
                const QPointF& b = p[(i + 2) % 3];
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
    // No value means no clip at all, while an empty region hides everything; the two must not be
    // mixed up. The flag goes with every change made here, so set the clip through this method.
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
    // Cutting a hole needs something to cut from, so with no clip set the visible rectangle is the
    // start.
    SetClip((m_dc.clip ? *m_dc.clip : Everything()) - r);
}

void TMetafilePlayer::SelectClipRegion(const TMetaObject* region) {
    if (!m_painter)
        return;
    // A null pointer or an object of another kind removes the clip.
    if (!region || region->kind != TMetaObject::Kind::Region) {
        SetClip(std::nullopt);
        return;
    }
    SetClip(DeviceRegion(region->region));
}

void TMetafilePlayer::ExtSelectClipRegion(const std::optional<QRegion>& deviceRegion, int mode) {
    if (!m_painter)
        return;
    // With no region given, only RGN_COPY has a meaning, which is to remove the clip; the other
    // modes leave it alone.
    if (!deviceRegion) {
        if (mode == RGN_COPY)
            SetClip(std::nullopt);
        return;
    }
    // The region is in the reference device's pixels.
    QRegion region;
    // Device pixels do not pass through the logical transform, so DeviceRegion would be wrong
    // here; the rounding and the inclusive corners work as in DeviceRect.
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
        region |= QRegion(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))) & Everything();
    }
    CombineClip(region, mode);
}

// Combines a region already in output pixels with the clip. An unknown mode changes nothing, and
// RGN_COPY with an empty region hides everything.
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
    // The shift is a distance, not a place, so the mapped origin is subtracted to remove the
    // translation. At scale 2 with a translation of 100, a shift of 5 gives 110 - 100 = 10.
    const QPointF offset = t.map(d) - t.map(QPointF(0, 0));
    if (!Finite(offset))
        return;
    // Each record's offset is bounded, but many add up: what moves beyond the limit around
    // the visible part is dropped, so that the region's coordinates stay within an int.
    constexpr int Limit = static_cast<int>(CoordinateLimit);
    SetClip(m_dc.clip->translated(ClampToInt(std::round(offset.x())),
                                  ClampToInt(std::round(offset.y()))) &
            QRegion(m_setup.visible.adjusted(-Limit, -Limit, Limit, Limit)));
}

void TMetafilePlayer::SelectClipPath(int mode) {
    // The path is taken and recording ends before the checks, so it is used up even when there is
    // no painter.
    m_inPath = false;
    QPainterPath path = m_path;
    m_path = QPainterPath();
    if (!m_painter || path.isEmpty())
        return;
    path.setFillRule(m_dc.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    Charge(path.elementCount());
    // As in DeviceRect, the outline is cut just outside the visible part before its points become
    // integers.
    const QRectF limit = QRectF(m_setup.visible).adjusted(-2, -2, 2, 2);
    const QRegion region(ClipForFill(path, limit).toFillPolygon().toPolygon(), path.fillRule());
    CombineClip(region, mode);
}

// ---- Paths ----

void TMetafilePlayer::BeginPath() {
    // Any earlier path that was not used is thrown away.
    m_inPath = true;
    m_path = QPainterPath();
    m_pathMoved = true;
}

void TMetafilePlayer::EndPath() {
    // The path is kept, waiting for a fill, stroke or clip command; AbortPath is the one that
    // discards it.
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
    m_pathMoved = true;
}

void TMetafilePlayer::RenderPathCommand(bool fill, bool stroke) {
    // Recording ends and `m_path` is emptied before Render runs on the copy, so a path is drawn
    // once at most and a second command finds nothing. This also works if EndPath was not called.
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
