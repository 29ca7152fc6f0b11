#pragma once

// What the parts of the metafile player share: its limits and small geometry helpers.

#include "pictures/graphic.h"

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace PlayerDetail {

// Work allowed for one drawing: a point or record costs 1, a pixel filled 1/64.
inline constexpr qint64 DrawingBudget = 4'000'000;
inline constexpr qint64 PixelsPerUnit = 64;
// Decoded bitmaps kept or made during one drawing, in pixels.
inline constexpr qint64 MaxCachedBitmapPixels = MaxPicturePixels;
inline constexpr qint64 MaxDecodedBitmapPixels = 4 * MaxPicturePixels;
// Text: longer strings are cut; glyphs outside these sizes are not drawn. FreeType in Qt 6.4
// crashes on degenerate glyph transforms, and huge glyphs take long for nothing.
inline constexpr int MaxTextLength = 4096;
inline constexpr double MinGlyphScale = 0.01;
inline constexpr double MaxGlyphScale = 1000;
inline constexpr double MaxFontPixels = 4000;
// The widest glyph bitmap Qt 6.4's glyph cache holds (its metrics are single bytes), and a size
// above which Qt draws glyphs as outlines instead (its own limit is 64 pixels).
inline constexpr double MaxCachedGlyphPixels = 250;
inline constexpr double MaxCachedGlyphSize = 128;
inline constexpr int MaxRegionRects = 1000;
// Output coordinates beyond this many pixels from the picture cannot be seen; geometry is
// clipped to that so that no coordinate overflows the rasteriser.
inline constexpr double CoordinateLimit = 1 << 24;

inline bool Finite(double v) {
    return std::isfinite(v);
}
inline bool Finite(QPointF p) {
    return Finite(p.x()) && Finite(p.y());
}
inline bool Finite(const QRectF& r) {
    return Finite(r.x()) && Finite(r.y()) && Finite(r.width()) && Finite(r.height());
}
inline bool Finite(const QTransform& t) {
    return Finite(t.m11()) && Finite(t.m12()) && Finite(t.m21()) && Finite(t.m22()) &&
           Finite(t.dx()) && Finite(t.dy()) && Finite(t.m13()) && Finite(t.m23()) &&
           Finite(t.m33());
}

inline QPointF Rounded(QPointF p) {
    return QPointF(std::round(p.x()), std::round(p.y()));
}

inline int ClampToInt(double v) {
    return static_cast<int>(std::clamp(v, -CoordinateLimit, CoordinateLimit));
}

// The largest and smallest stretch of a 2x2 matrix.
void SingularValues(const QTransform& t, double& largest, double& smallest);
// Sutherland-Hodgman: the part of a polygon inside an upright rectangle. Winding numbers
// inside the rectangle are kept, so both fill rules give the same pixels there.
QPolygonF ClipPolygon(QPolygonF poly, const QRectF& r);
// Liang-Barsky on each segment: the pieces of a polyline inside an upright rectangle.
void ClipPolyline(const QPolygonF& line, const QRectF& r, QList<QPolygonF>& pieces);
// A path cut to `limit` for filling, and for stroking (open figures stay open).
QPainterPath ClipForFill(const QPainterPath& path, const QRectF& limit);
QPainterPath ClipForStroke(const QPainterPath& path, const QRectF& limit);

} // namespace PlayerDetail
