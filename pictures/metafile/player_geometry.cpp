/*
 * Cuts polygons and paths down to an upright rectangle and measures how far a matrix stretches.
 * Both path functions first flatten a path with toSubpathPolygons, so curves come back as straight
 * pieces. Filled outlines go through ClipPolygon, which closes a shape along the rectangle's
 * edges; open lines go through ClipPolyline, which breaks them into separate pieces instead. No
 * state is shared, and results depend on the arguments alone.
 */
#include "player.h"

#include "player_detail.h"

#include <cmath>

using namespace Gdi;
using namespace PlayerDetail;

namespace PlayerDetail {

// The largest and smallest stretch of a 2x2 matrix.
void SingularValues(const QTransform& t, double& largest, double& smallest) {
    // The squares of the two stretches add up to `frobenius`, and the stretches multiply to `det`,
    // so both follow from one quadratic. A scale by 3 and 2 gives 13 and 6, a root of 5, then
    // sqrt(9) = 3 and sqrt(4) = 2.
    const double frobenius =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
    // For a pure rotation the two terms are equal, and rounding can leave a tiny negative
    // difference; without the max, sqrt would return NaN.
    const double root = std::sqrt(std::max(0.0, frobenius * frobenius - 4 * det * det));
    largest = std::sqrt((frobenius + root) / 2);
    smallest = std::sqrt(std::max(0.0, (frobenius - root) / 2));
}

// Sutherland-Hodgman: the part of a polygon inside an upright rectangle. Winding numbers
// inside the rectangle are kept, so both fill rules give the same pixels there.
QPolygonF ClipPolygon(QPolygonF poly, const QRectF& r) {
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
        // Called just for a segment with one end inside and the other outside this edge, so the
        // coordinates it divides by differ and the divisor is not zero.
        auto cross = [&](QPointF a, QPointF b) {
            if (edge < 2) {
                const double x = edge == 0 ? r.left() : r.right();
                return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
            }
            const double y = edge == 2 ? r.top() : r.bottom();
            return QPointF(a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), y);
        };
        QPolygonF out;
        // Starting from the last point makes the closing segment count, whether or not the polygon
        // repeats its first point.
        QPointF prev = poly.last();
        for (const QPointF& cur : std::as_const(poly)) {
            const bool curIn = inside(cur);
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
    QPolygonF current;
    auto flush = [&] {
        if (current.size() >= 2)
            pieces << current;
        current.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF d = line[i] - a;
        // A point at `t` on the segment is inside edge k while t * p[k] <= q[k]. From x = -10 to
        // 30 in a rectangle from 0 to 20, the left edge gives t0 = -10 / -40 = 0.25 and the right
        // one t1 = 30 / 40 = 0.75.
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(),
                             r.bottom() - a.y()};
        double t0 = 0, t1 = 1;
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            // The segment runs parallel to this edge, so no `t` crosses it: it is wholly on one
            // side.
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
        // With t0 at 0 and a piece under way, that piece already ends at `a`, so adding it again
        // would double the point.
        if (current.isEmpty() || t0 > 0) {
            flush();
            current << a + d * t0;
        }
        current << a + d * t1;
        if (t1 < 1)
            flush();
    }
    flush();
}

// Each subpath is cut by itself, and the fill rule is carried over because overlapping subpaths
// need it to keep their holes. Fewer than three points enclose no area and are dropped.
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

QPainterPath ClipForStroke(const QPainterPath& path, const QRectF& limit) {
    QPainterPath out;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        // A closed outline stays closed, so that its corner at the start point is still joined. An
        // open line must not go through ClipPolygon, which would add a segment from its end back
        // to its start.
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

} // namespace PlayerDetail
