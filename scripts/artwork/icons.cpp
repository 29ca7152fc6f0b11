// Icons: the window icon (two cards, one turned up), the light-bulb decoration and the
// 16-colour program icon. Drawn in a 128-unit box; small sizes get fewer details and
// lines at least a pixel wide, so they stay crisp.
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {
namespace {

QPen roundPen(QColor colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

const QColor kInk(0x2B, 0x35, 0x50);

// Five translucent layers, each 0.8 unit larger all round than the last, fake a blur. Where all
// five overlap the black adds up to about 34 percent; the outermost ring has a single layer of
// about 8 percent. The shift down and to the right is the same for each layer.
void softShadow(QPainter& p, const QRectF& r, double radius, double unit) {
    for (int i = 0; i < 5; ++i) {
        const double grow = i * unit * 0.8;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 20));
        p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow).translated(unit, unit * 1.6),
                          radius + grow, radius + grow);
    }
}

// Card centred on the origin, s units square.
void iconBack(QPainter& p, double s, double line, double unit, int size) {
    const QRectF card(-s / 2, -s / 2, s, s);
    // The white rim is 8 percent of the card but at least one device pixel. A card of 72 gets
    // 5.76; a card of 10 drawn at unit 1 would get 0.8 and is raised to 1.
    const double rim = std::max(s * 0.08, unit);
    const QRectF panel = card.adjusted(rim, rim, -rim, -rim);
    p.setPen(roundPen(kInk, line));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, s * 0.13, s * 0.13);
    // The clip rounds the corners of the blue fill and cuts off the diamonds that stick out over
    // the rim.
    QPainterPath clip;
    clip.addRoundedRect(panel, s * 0.07, s * 0.07);
    p.save();
    p.setClipPath(clip);
    p.fillRect(panel, QColor(0x1C, 0x36, 0x86));
    if (size >= 32) {
        // Half the diagonal of a diamond. From 64 pixels up the pattern is twice as fine as in the
        // 32 to 63 range, where small diamonds would blur together.
        const double h = size >= 64 ? s / 10 : s / 5;
        p.setPen(Qt::NoPen);
        for (int a = -12; a <= 12; ++a)
            for (int b = -12; b <= 12; ++b)
                if ((a + b) % 2 == 0 && a % 2 != 0) {
                    // The test leaves the cells where a and b are both odd, so centres lie 2h
                    // apart and neighbouring diamonds touch at their corners. The loops reach far
                    // past the panel; the clip discards the surplus.
                    const QPointF m(a * h, b * h);
                    QPolygonF d;
                    d << m + QPointF(0, -h) << m + QPointF(h, 0) << m + QPointF(0, h)
                      << m + QPointF(-h, 0);
                    p.setBrush(QColor(0x2E, 0x58, 0xC0));
                    p.drawPolygon(d);
                }
    } else {
        // One bright diamond is all a tiny card can show of the pattern.
        const double h = s * 0.22;
        QPolygonF d;
        d << QPointF(0, -h) << QPointF(h, 0) << QPointF(0, h) << QPointF(-h, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5A, 0x86, 0xE8));
        p.drawPolygon(d);
    }
    p.restore();
    if (size >= 48) {
        // The clip is gone by now, so the gold frame is drawn whole. Its width is kept to at least
        // one device pixel: at size 48 the unit is about 2.67, which wins over 1.5.
        p.setPen(roundPen(QColor(0xF5, 0xC2, 0x42), std::max(1.5, unit)));
        p.setBrush(Qt::NoBrush);
        const double inset = s * 0.07;
        p.drawRoundedRect(panel.adjusted(inset, inset, -inset, -inset), s * 0.04, s * 0.04);
    }
}

// With flat set the cherry is one plain red with an opaque highlight, which leaves few in-between
// colours for programIcon to match to its palette. Otherwise a gradient gives it volume.
void iconCherry(QPainter& p, QPointF c, double r, double line, bool flat) {
    QBrush brush;
    if (flat) {
        brush = QColor(0xE8, 0x1C, 0x2C);
    } else {
        // The focal point lies up and to the left of the centre, on the same side as the white
        // highlight, so both suggest one light source. It must stay inside the gradient's radius.
        QRadialGradient g(c + QPointF(-r * 0.2, -r * 0.1), r * 1.15,
                          c + QPointF(-r * 0.4, -r * 0.4));
        g.setColorAt(0, QColor(0xFF, 0x7A, 0x7A));
        g.setColorAt(0.35, QColor(0xE8, 0x1C, 0x2C));
        g.setColorAt(1, QColor(0x90, 0x06, 0x18));
        brush = g;
    }
    p.setPen(roundPen(QColor(0x5E, 0x02, 0x0E), line));
    p.setBrush(brush);
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, flat ? 255 : 220));
    p.drawEllipse(c + QPointF(-r * 0.38, -r * 0.35), r * 0.22, r * 0.22);
}

// Detail grows with size: two cherries on stems at the smallest, a leaf from 24, a cream panel
// from 32, and the full card face from 64, which returns early. The card is centred on the origin,
// as in iconBack.
void iconFront(QPainter& p, double s, double line, double unit, int size, bool flat) {
    const QRectF card(-s / 2, -s / 2, s, s);
    p.setPen(roundPen(kInk, line));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, s * 0.13, s * 0.13);
    if (size >= 64) {
        // Large enough for the real deck's cherry card.
        p.save();
        // These two steps map a 105-unit box with its origin at the top left onto the card, which
        // is centred on the origin and s wide.
        p.scale(s / 105, s / 105);
        p.translate(-52.5, -52.5);
        drawCardFace(p, Fruit::Kers);
        p.restore();
        // The outline is drawn again because the face was painted over the first one. It has to
        // come after the restore, or the line would be scaled by s / 105 as well.
        p.setPen(roundPen(kInk, line));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card, s * 0.13, s * 0.13);
        return;
    }
    if (size >= 32) {
        const double rim = std::max(s * 0.08, unit);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xF3, 0xC8));
        p.drawRoundedRect(card.adjusted(rim, rim, -rim, -rim), s * 0.07, s * 0.07);
    }
    const double r = s * (size >= 32 ? 0.19 : 0.2);
    const QPointF left(-s * 0.17, s * 0.18), right(s * 0.19, s * 0.1), top(s * 0.06, -s * 0.32);
    const double stemWidth = std::max(line * 0.9, unit);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(QColor(0x3C, 0x7A, 0x1E), stemWidth));
    QPainterPath stems;
    // Both stems start at the top of a cherry and meet in one point. They are drawn before the
    // cherries, which then cover the round lower ends.
    stems.moveTo(left + QPointF(0, -r));
    stems.quadTo(QPointF(left.x() + s * 0.05, top.y() + s * 0.15), top);
    stems.moveTo(right + QPointF(0, -r));
    stems.quadTo(QPointF(right.x() - s * 0.02, top.y() + s * 0.15), top);
    p.drawPath(stems);
    if (size >= 24) {
        QPainterPath leaf;
        leaf.moveTo(top);
        // Two curves, out along the upper edge and back along the lower one, close the leaf at the
        // point where the stems meet.
        leaf.quadTo(top + QPointF(s * 0.14, -s * 0.12), top + QPointF(s * 0.32, -s * 0.02));
        leaf.quadTo(top + QPointF(s * 0.16, s * 0.1), top);
        p.setPen(roundPen(QColor(0x2C, 0x6B, 0x1E), std::max(line * 0.6, unit * 0.8)));
        p.setBrush(QColor(0x5C, 0xB8, 0x3C));
        p.drawPath(leaf);
    }
    iconCherry(p, left, r, line * 0.9, flat);
    iconCherry(p, right, r, line * 0.9, flat);
}

// Small and flat icons are placed on the pixel grid and return early; the rest are drawn in the
// 128-unit box with tilted cards and shadows. In both branches the back card comes first, so that
// the front card overlaps it.
void drawWindowIcon(QPainter& p, int size, bool flat) {
    if (size <= 24 || flat) {
        // Tiny sizes and the 16-colour icon: upright cards on whole pixels, so their edges
        // stay sharp instead of dissolving into in-between colours.
        const double s = size <= 16 ? 11 : size <= 24 ? 16 : 21;
        const double margin = size > 24 ? 1 : 0;
        // Offsets of the two cards from the top left corner. For the flat icon of 32 pixels, s is
        // 21 and margin 1, so the back card starts at 1 and the front card at 32 - 21 - 1 = 10,
        // ending one pixel before the edge.
        const double back = margin, front = size - s - margin;
        p.save();
        p.translate(back + s / 2, back + s / 2);
        // The card is one smaller than its cell because the pen straddles the outline. At size 16
        // the cell is 11 wide and the card runs from 0.5 to 10.5, so a line of width 1 fills
        // exactly the pixels 0 to 11.
        iconBack(p, s - 1, 1, 1, size);
        p.restore();
        p.save();
        p.translate(front + s / 2, front + s / 2);
        iconFront(p, s - 1, 1, 1, size, flat);
        p.restore();
        return;
    }
    p.scale(size / 128.0, size / 128.0);
    const double unit = 128.0 / size; // one device pixel in icon units
    // At least 2.5 units, and never thinner than 1.1 device pixels. At size 48 that is 2.93 units;
    // at 256 the unit is 0.5 and 2.5 units make five pixels.
    const double line = std::max(2.5, unit * 1.1);
    const double s = 72;
    const QPointF centres[] = {{47, 50}, {80, 76}};
    const double angles[] = {-13, 9};
    for (int i = 0; i < 2; ++i) {
        p.save();
        p.translate(centres[i]);
        p.rotate(angles[i]);
        if (!flat)
            softShadow(p, QRectF(-s / 2, -s / 2, s, s), s * 0.13, std::max(unit, 1.5));
        if (i == 0)
            iconBack(p, s, line, unit, size);
        else
            iconFront(p, s, line, unit, size, flat);
        p.restore();
    }
}

// Paints from back to front: glow, rays, glass, face, gleam and screw base. The order matters,
// since later parts hide the joins of earlier ones.
void drawBulb(QPainter& p, int size) {
    const double shrink = 0.88; // room for the rays inside the square
    p.scale(size / 128.0, size / 128.0);
    // Moving there and back makes the shrinking happen around the point (64, 66), which itself
    // stays in place.
    p.translate(64, 66);
    p.scale(shrink, shrink);
    p.translate(-64, -66);
    // One device pixel in bulb coordinates, so the shrink counts too. At size 32 this is 4 / 0.88,
    // about 4.55; without the division the thinnest lines would fall below a pixel.
    const double unit = 128.0 / size / shrink;
    const double line = std::max(3.0, unit * 1.1);
    const QPointF centre(64, 50);
    if (size >= 32) {
        QRadialGradient glow(centre, 62);
        // The glow fades to alpha 0 at its rim, so the circle shows no edge.
        glow.setColorAt(0, QColor(0xFF, 0xF0, 0x80, 150));
        glow.setColorAt(0.6, QColor(0xFF, 0xE0, 0x60, 60));
        glow.setColorAt(1, QColor(0xFF, 0xE0, 0x60, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, 62, 62);
    }
    if (size >= 24) {
        const double rayWidth = std::max(7.0, unit * 1.6);
        // Degrees with y pointing down, so -90 is straight up and the rays fan out over the top
        // half. Below 32 pixels three rays replace five, to keep gaps between them.
        const std::vector<double> angles = size >= 32
                                               ? std::vector<double>{-90, -130, -50, -170, -10}
                                               : std::vector<double>{-90, -135, -45};
        for (double a : angles) {
            const double rad = a * M_PI / 180;
            const QPointF d(std::cos(rad), std::sin(rad));
            // Each ray is drawn twice along the same line. The dark one is wider by line, so half
            // of that shows on either side as an outline: with widths 10 and 7 the border is 1.5.
            p.setPen(roundPen(QColor(0xC0, 0x64, 0x00), rayWidth + line));
            p.drawLine(centre + d * 44, centre + d * 52);
            p.setPen(roundPen(QColor(0xFF, 0xA8, 0x1E), rayWidth));
            p.drawLine(centre + d * 44, centre + d * 52);
        }
    }
    QPainterPath glass;
    // The glass is symmetric about x = 64, spanning 29 to 99. Its flat bottom at y = 93 disappears
    // behind the screw base, which starts at 92.
    glass.moveTo(48, 93);
    glass.cubicTo(48, 80, 29, 73, 29, 52);
    glass.cubicTo(29, 31, 45, 16, 64, 16);
    glass.cubicTo(83, 16, 99, 31, 99, 52);
    glass.cubicTo(99, 73, 80, 80, 80, 93);
    glass.closeSubpath();
    QRadialGradient g(QPointF(60, 46), 52, QPointF(52, 36));
    g.setColorAt(0, QColor(0xFF, 0xFE, 0xE8));
    g.setColorAt(0.35, QColor(0xFF, 0xEE, 0x58));
    g.setColorAt(0.8, QColor(0xFB, 0xC0, 0x2D));
    g.setColorAt(1, QColor(0xF0, 0xA0, 0x18));
    p.setPen(roundPen(QColor(0x9A, 0x5A, 0x00), line));
    p.setBrush(g);
    p.drawPath(glass);
    if (size >= 32) {
        // A friendly face: the bulb is the one who remembers.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x4A, 0x2C, 0x08));
        p.drawEllipse(QPointF(53, 50), 4.2, 5.6);
        p.drawEllipse(QPointF(75, 50), 4.2, 5.6);
        p.setBrush(Qt::white);
        // Both glints sit 1.2 to the left of and 2 above their eye's centre, so the eyes look the
        // same way.
        p.drawEllipse(QPointF(51.8, 48), 1.5, 1.8);
        p.drawEllipse(QPointF(73.8, 48), 1.5, 1.8);
        p.setBrush(QColor(0xFF, 0x80, 0x60, 110));
        p.drawEllipse(QPointF(45, 62), 5, 3.2);
        p.drawEllipse(QPointF(83, 62), 5, 3.2);
        p.setPen(roundPen(QColor(0x4A, 0x2C, 0x08), std::max(3.2, unit)));
        p.setBrush(Qt::NoBrush);
        QPainterPath smile;
        smile.moveTo(55, 62);
        smile.quadTo(64, 71, 73, 62);
        p.drawPath(smile);
    }
    if (size >= 24) {
        p.setPen(roundPen(QColor(255, 255, 255, 220), std::max(4.0, unit)));
        p.setBrush(Qt::NoBrush);
        QPainterPath gleam;
        gleam.moveTo(38, 50);
        gleam.cubicTo(38, 38, 44, 29, 54, 25);
        p.drawPath(gleam);
    }
    // Screw base.
    QLinearGradient metal(QPointF(46, 0), QPointF(82, 0));
    metal.setColorAt(0, QColor(0x8E, 0x96, 0xA0));
    metal.setColorAt(0.35, QColor(0xE4, 0xE8, 0xEE));
    metal.setColorAt(1, QColor(0x70, 0x78, 0x84));
    p.setPen(roundPen(QColor(0x3C, 0x42, 0x4C), line));
    p.setBrush(metal);
    p.drawRoundedRect(QRectF(46, 92, 36, 22), 5, 5);
    if (size >= 24) {
        p.setPen(roundPen(QColor(0x3C, 0x42, 0x4C), std::max(2.5, unit)));
        // The screw threads slope by two units, and their ends stay one unit inside the base.
        p.drawLine(QPointF(47, 99.5), QPointF(81, 97.5));
        p.drawLine(QPointF(47, 106.5), QPointF(81, 104.5));
    }
    p.setPen(roundPen(QColor(0x2A, 0x2E, 0x36), line));
    p.setBrush(QColor(0x4A, 0x50, 0x5A));
    // The contact overlaps the base by one unit, so no gap opens between them.
    p.drawRoundedRect(QRectF(55, 113, 18, 8), 4, 4);
}

} // namespace

QImage windowIcon(int size, bool flat) {
    // Small icons get 64 samples per pixel and larger ones 16; an edge pixel matters more in a
    // small picture, and the enlarged canvas stays modest for the large ones.
    return supersample(size, size, size <= 32 ? 8 : 4,
                       [&](QPainter& p) { drawWindowIcon(p, size, flat); });
}

QImage decorationIcon(int size) {
    return supersample(size, size, size <= 32 ? 8 : 4, [&](QPainter& p) { drawBulb(p, size); });
}

// Draws the flat 32-pixel icon and reduces it to indices 0 to 15. Both arguments are overwritten:
// palette with 16 entries, the number writeIco4 insists on, and mask with one flag per pixel, row
// by row from the top, true where transparent.
QImage programIcon(std::vector<QRgb>& palette, std::vector<bool>& mask) {
    // A fixed palette suits the few flat colours of the simplified picture; entry 0 doubles as
    // the colour under the transparent mask.
    palette = {qRgb(0, 0, 0),          qRgb(0x2B, 0x35, 0x50), qRgb(255, 255, 255),
               qRgb(0xFF, 0xF3, 0xC8), qRgb(0xC0, 0xC0, 0xC0), qRgb(0x1C, 0x36, 0x86),
               qRgb(0x2E, 0x58, 0xC0), qRgb(0x5A, 0x86, 0xE8), qRgb(0x5E, 0x02, 0x0E),
               qRgb(0xE8, 0x1C, 0x2C), qRgb(0xFF, 0x8A, 0x8A), qRgb(0x5C, 0xB8, 0x3C),
               qRgb(0x2C, 0x6B, 0x1E), qRgb(0x80, 0x80, 0x80), qRgb(0xF5, 0xC2, 0x42),
               qRgb(0x8A, 0x90, 0xA8)};
    const QImage source = windowIcon(32, true);
    QImage indices(32, 32, QImage::Format_Indexed8);
    QList<QRgb> table(palette.begin(), palette.end());
    indices.setColorTable(table);
    mask.assign(32 * 32, false);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb c = source.pixel(x, y);
            // A 16-colour icon has no partial alpha, so each pixel becomes either fully visible or
            // fully masked.
            if (qAlpha(c) < 128) {
                mask[y * 32 + x] = true;
                indices.setPixel(x, y, 0);
                continue;
            }
            // The search skips entry 0, so a visible pixel does not get the mask's colour index.
            // The -1 means that no candidate has been measured yet.
            int best = 1;
            long bestDistance = -1;
            for (int i = 1; i < 16; ++i) {
                const long dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                           db = qBlue(c) - qBlue(palette[i]);
                // Squared distance with green weighted most and blue least. A grey of 200 is 8
                // away from 0xC0 in each channel, giving 9 * 64 = 576, against 9 * 55 * 55 = 27225
                // for white, so it becomes light grey. On a tie the lower index stays.
                const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (bestDistance < 0 || distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            indices.setPixel(x, y, uint(best));
        }
    }
    return indices;
}

} // namespace art
