/*
 * Holds the drawing state that metafile records change and maps their logical coordinates to
 * output pixels. Setters write into m_dc, and those that affect the mapping also mark the cached
 * transform stale, so Transform() rebuilds it at the next use. SaveDC and RestoreDC stack whole
 * copies of m_dc, mapping and clip included. Values that would break the mapping are ignored and
 * leave the state as it was. The painter must outlive the player, whose destructor restores it.
 */
#include "player.h"

#include "metafile_data.h"
#include "player_detail.h"

#include <QPaintEngine>
#include <QPainter>

using namespace Gdi;
using namespace PlayerDetail;

TMetafilePlayer::TMetafilePlayer(const Setup& setup)
    : m_setup(setup), m_painter(setup.painter), m_budget(DrawingBudget) {
    if (m_painter) {
        // Taken while the painter still has the caller's transform, which places output pixels.
        m_base = m_painter->transform();
        m_rasterOps = m_painter->paintEngine() &&
                      m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
        m_painter->save(); // restored and saved again whenever the metafile's clip changes
    }
    // The hash outlives this player, so bitmaps kept from earlier draws count from the start.
    if (m_setup.bitmaps)
        for (const QImage& kept : std::as_const(*m_setup.bitmaps))
            m_cachedPixels += qint64(kept.width()) * kept.height();
}

TMetafilePlayer::~TMetafilePlayer() {
    if (m_painter)
        m_painter->restore();
}

void TMetafilePlayer::SetInitialWindow(const QRectF& window, const QRectF& viewport) {
    m_dc.mapMode = MM_ANISOTROPIC;
    m_dc.windowOrg = window.topLeft();
    m_dc.windowExt = QPointF(window.width(), window.height());
    m_dc.viewportOrg = viewport.topLeft();
    m_dc.viewportExt = QPointF(viewport.width(), viewport.height());
    // A zero window extent would divide by zero in Transform(). Both extents are replaced
    // together, giving a scale of 1 instead of one built from a mismatched pair.
    if (m_dc.windowExt.x() == 0 || m_dc.windowExt.y() == 0 || m_dc.viewportExt.x() == 0 ||
        m_dc.viewportExt.y() == 0) {
        m_dc.windowExt = m_dc.viewportExt = QPointF(1, 1);
    }
    m_transformValid = false;
}

// ---- State ----

const QTransform& TMetafilePlayer::Transform() {
    if (m_transformValid)
        return m_transform;
    const DeviceContext& dc = m_dc;
    double sx = 1, sy = 1;
    // Scale for modes whose unit is a fixed length, `mm` millimetres. Their y axis points up,
    // hence the minus: at 96 pixels per inch, 254 units of 0.1 mm give 96 pixels across and -96
    // down.
    auto metric = [&](double mm) {
        sx = m_setup.pixelsPerMmX * mm;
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
        sx = dc.viewportExt.x() / dc.windowExt.x();
        sy = dc.viewportExt.y() / dc.windowExt.y();
        // Both axes take the smaller scale but keep their own signs, so mirroring survives: 2 and
        // -3 become 2 and -2.
        if (dc.mapMode == MM_ISOTROPIC) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default:
        break;
    }
    // Puts the window origin on the viewport origin. With scale 2, window origin 100 and viewport
    // origin 10, x = 150 maps to 300 + (10 - 200) = 110.
    const QTransform page(sx, 0, 0, sy, dc.viewportOrg.x() - dc.windowOrg.x() * sx,
                          dc.viewportOrg.y() - dc.windowOrg.y() * sy);
    // Qt applies the left factor first: world, then page, then device to output.
    m_transform = dc.world * page * m_setup.deviceToOutput;
    m_transformValid = true;
    return m_transform;
}

QPointF TMetafilePlayer::Map(QPointF p) {
    return Transform().map(p);
}

bool TMetafilePlayer::AxisAligned() {
    const QTransform& t = Transform();
    // An exact test for no rotation or shear; a quarter turn fails it too, though it keeps edges
    // upright.
    return t.m12() == 0 && t.m21() == 0;
}

void TMetafilePlayer::SetMapMode(int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    m_dc.mapMode = mode;
    m_transformValid = false;
}

// Changes one point of the mapping. An extent of zero is refused, as the original does.
void TMetafilePlayer::SetMapping(QPointF& field, QPointF value, bool extent) {
    // One zero side rejects the pair, so the other side isn't changed either.
    if (extent && (value.x() == 0 || value.y() == 0))
        return;
    field = value;
    m_transformValid = false;
}

void TMetafilePlayer::SetWindowOrg(QPointF p) {
    SetMapping(m_dc.windowOrg, p, false);
}
void TMetafilePlayer::SetWindowExt(QPointF extent) {
    SetMapping(m_dc.windowExt, extent, true);
}
void TMetafilePlayer::SetViewportOrg(QPointF p) {
    SetMapping(m_dc.viewportOrg, p, false);
}
void TMetafilePlayer::SetViewportExt(QPointF extent) {
    SetMapping(m_dc.viewportExt, extent, true);
}

void TMetafilePlayer::OffsetWindowOrg(QPointF d) {
    SetWindowOrg(m_dc.windowOrg + d);
}
void TMetafilePlayer::OffsetViewportOrg(QPointF d) {
    SetViewportOrg(m_dc.viewportOrg + d);
}

void TMetafilePlayer::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    // The result is cut to a whole number: 5 * 1 / 2 gives 2. An extent of 1 halved gives 0, which
    // SetMapping refuses, leaving both sides unchanged.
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

void TMetafilePlayer::SaveDC() {
    // A save past the limit is dropped, so a later relative restore takes an older state.
    if (m_saved.size() >= MaxMetafileSaveDepth)
        return;
    m_saved.push_back(m_dc);
}

// Negative counts back from the latest save, positive is a 1-based position from the oldest. With
// three saved, -1 takes index 2 and 1 takes index 0; zero or a position outside the stack does
// nothing.
void TMetafilePlayer::RestoreDC(int which) {
    const qsizetype depth = static_cast<qsizetype>(m_saved.size());
    qsizetype target; // index of the state to take back
    if (which < 0) {
        // Widened first because negating the smallest int would overflow.
        if (-qint64(which) > depth)
            return;
        target = depth + which;
    } else {
        if (which == 0 || which > depth)
            return;
        target = which - 1;
    }
    m_dc = std::move(m_saved[target]);
    // Drops the state taken back and those saved after it.
    m_saved.resize(target);
    m_transformValid = false;
    // The clip came back with m_dc, but the painter still has the previous one.
    m_clipDirty = true;
}

QRgb TMetafilePlayer::Color(quint32 colorRef) const {
    // The low 16 bits are the index, so 0x01000003 is entry 3; an index past the palette's end
    // gives black.
    if ((colorRef >> 24) == 1) // an index into the selected palette
        return m_dc.palette.value(colorRef & 0xFFFF, qRgb(0, 0, 0));
    // Red is in the lowest byte, so 0x000000FF is pure red.
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void TMetafilePlayer::SetTextColor(quint32 colorRef) {
    // Resolved now, so selecting another palette later doesn't alter a colour already set.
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
    // Without breaks there is nothing to share the extra among, so both fields become zero.
    m_dc.breakExtra = breaks > 0 ? extra : 0;
    m_dc.breakCount = breaks > 0 ? breaks : 0;
}

void TMetafilePlayer::SetArcDirection(bool clockwise) {
    m_dc.clockwise = clockwise;
}

void TMetafilePlayer::SetMiterLimit(double limit) {
    if (Finite(limit) && limit >= 1)
        m_dc.miterLimit = std::min(limit, 1000.0);
}

void TMetafilePlayer::MoveTo(QPointF p) {
    m_dc.position = p;
    m_pathMoved = true;
}
