// The sample deck: six fruits on light card faces, and the patterned card back.
// Everything is drawn in a 105 x 105 box, the size of a card cell.
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {
namespace {

// Paints card faces and backs as vector shapes, layered from back to front. A face is a base, a
// tinted panel and one fruit picked by a switch; a back is the same base with a clipped lattice, a
// gold frame and an emblem. The fruits share helpers for outlined fills, shadows, highlights,
// leaves and stems, and rely on paint order to hide joins. Helpers that move or clip the painter
// restore it, but others leave their pen and brush set, so code that follows must choose its own.
// The two image functions at the end settle what the rounded corners contain.
const QRectF kCard(0.75, 0.75, 103.5, 103.5);
const QRectF kPanel(5.5, 5.5, 94, 94);
constexpr double kCardRadius = 10;
constexpr double kPanelRadius = 7;

QPen outline(QColor colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The stroke is centred on the path, so half its width falls outside the shape: a 2.2 outline
// makes a fruit 1.1 units larger on each side. The given pen and brush stay set afterwards.
void fillOutlined(QPainter& p, const QPainterPath& path, const QBrush& brush, QColor line,
                  double width) {
    p.setPen(outline(line, width));
    p.setBrush(brush);
    p.drawPath(path);
}

// A soft oval shadow under a fruit, so it sits on the card instead of floating.
void groundShadow(QPainter& p, QPointF centre, double rx, double ry) {
    p.save();
    p.translate(centre);
    // Squashing the painter instead of drawing an ellipse makes the gradient oval too, so it fades
    // out exactly at the edge. A shadow of 32 by 5.5 scales y by about 0.17; rx must not be zero.
    p.scale(1, ry / rx);
    QRadialGradient g(QPointF(0, 0), rx);
    g.setColorAt(0, QColor(0, 0, 0, 60));
    g.setColorAt(0.6, QColor(0, 0, 0, 30));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), rx, rx);
    p.restore();
}

// A glossy highlight: a white ellipse fading out at its rim.
void shine(QPainter& p, QPointF centre, double rx, double ry, double angle, int alpha) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    // Follows the rotation, so the stretch runs along the tilted axis. The circle of radius ry
    // becomes rx wide and its gradient stretches with it; ry must not be zero.
    p.scale(rx / ry, 1);
    QRadialGradient g(QPointF(0, 0), ry);
    g.setColorAt(0, QColor(255, 255, 255, alpha));
    // Integer arithmetic: an alpha of 220 gives 146 here.
    g.setColorAt(0.55, QColor(255, 255, 255, alpha * 2 / 3));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), ry, ry);
    p.restore();
}

// An almond-shaped leaf from base to tip with a light midrib.
void drawLeaf(QPainter& p, QPointF base, QPointF tip, double width, double lineWidth = 1.6) {
    const QPointF d = tip - base;
    const double len = std::hypot(d.x(), d.y());
    // A vector at right angles to the leaf with length width. Base and tip must differ, or len is
    // zero and the division fails.
    const QPointF n(-d.y() / len * width, d.x() / len * width);
    QPainterPath leaf;
    leaf.moveTo(base);
    // A curve does not reach its control points: with a width of 8.5 this side bulges about 6.1
    // units and the other about 5.4, so the leaf is slightly lopsided.
    leaf.cubicTo(base + d * 0.25 + n, base + d * 0.7 + n * 0.9, tip);
    leaf.cubicTo(base + d * 0.7 - n * 0.8, base + d * 0.3 - n * 0.9, base);
    // The light end lies on n's side, which is below a leaf that points right and above one that
    // points left.
    QLinearGradient g(base + n, base - n);
    g.setColorAt(0, QColor(0x8B, 0xD1, 0x4C));
    g.setColorAt(1, QColor(0x3F, 0x9A, 0x2A));
    fillOutlined(p, leaf, g, QColor(0x2C, 0x6B, 0x1E), lineWidth);
    p.setPen(outline(QColor(0xC8, 0xEE, 0x9A, 200), lineWidth * 0.7));
    p.setBrush(Qt::NoBrush);
    QPainterPath rib;
    // The rib stops short of both ends, so its round caps stay within the leaf.
    rib.moveTo(base + d * 0.08);
    rib.quadTo(base + d * 0.5 + n * 0.15, base + d * 0.88);
    p.drawPath(rib);
}

// Strokes the same curve twice. The wider dark line stays visible by 0.8 on either side of the
// lighter one and forms the outline.
void drawStem(QPainter& p, const QPainterPath& stem, double width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(outline(QColor(0x4A, 0x2A, 0x12), width + 1.6));
    p.drawPath(stem);
    p.setPen(outline(QColor(0x8A, 0x5A, 0x2B), width));
    p.drawPath(stem);
}

void drawAppel(QPainter& p) {
    groundShadow(p, {52.5, 93}, 32, 5.5);
    QPainterPath body;
    // The outline runs clockwise from the dip and is mirrored about x = 52.5: matching points add
    // up to 105, such as 85 and 20. Change both halves together to keep the apple symmetrical.
    body.moveTo(52.5, 31);
    body.cubicTo(60, 22, 77, 21, 85, 32);
    body.cubicTo(95, 45, 91, 69, 81, 82);
    body.cubicTo(74, 92, 64, 96, 58, 92);
    body.cubicTo(55, 90, 50, 90, 47, 92);
    body.cubicTo(41, 96, 31, 92, 24, 82);
    body.cubicTo(14, 69, 10, 45, 20, 32);
    body.cubicTo(28, 21, 45, 22, 52.5, 31);
    body.closeSubpath();
    // The third argument is the focal point where the lightest colour sits. Placing it up and left
    // of the centre makes the light come from the upper left, in line with the highlights.
    QRadialGradient g(QPointF(46, 52), 50, QPointF(38, 44));
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x70));
    g.setColorAt(0.3, QColor(0xF2, 0x3A, 0x2C));
    g.setColorAt(0.75, QColor(0xC4, 0x16, 0x1C));
    g.setColorAt(1, QColor(0x92, 0x0C, 0x12));
    fillOutlined(p, body, g, QColor(0x6A, 0x08, 0x0E), 2.2);
    // The hollow around the stem.
    p.setPen(outline(QColor(0x8A, 0x10, 0x14, 170), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath dip;
    dip.moveTo(45, 32);
    dip.quadTo(52.5, 37, 60, 32);
    p.drawPath(dip);
    QPainterPath stem;
    // Starts at y = 34, below the dip at 31, so the stem seems to grow out of the hollow. It is
    // painted after the body for that reason.
    stem.moveTo(52.5, 34);
    stem.cubicTo(52, 26, 53, 19, 57, 12);
    drawStem(p, stem, 3.4);
    drawLeaf(p, {56, 22}, {82, 12}, 8.5);
    shine(p, {33, 48}, 6, 13, 20, 220);
    shine(p, {42, 33}, 3, 3, 0, 200);
}

void drawPeer(QPainter& p) {
    groundShadow(p, {52.5, 94}, 28, 5);
    QPainterPath body;
    // Mirrored about x = 52.5 like the apple, so a point moved on the right needs its partner on
    // the left moved too.
    body.moveTo(52.5, 25);
    body.cubicTo(60, 25, 63, 33, 64.5, 41);
    body.cubicTo(66.5, 51, 83, 58, 83, 74);
    body.cubicTo(83, 89, 69, 96, 52.5, 96);
    body.cubicTo(36, 96, 22, 89, 22, 74);
    body.cubicTo(22, 58, 38.5, 51, 40.5, 41);
    body.cubicTo(42, 33, 45, 25, 52.5, 25);
    body.closeSubpath();
    QRadialGradient g(QPointF(50, 66), 46, QPointF(42, 58));
    g.setColorAt(0, QColor(0xF4, 0xF7, 0x8A));
    g.setColorAt(0.35, QColor(0xCF, 0xE0, 0x4A));
    g.setColorAt(0.8, QColor(0x93, 0xBA, 0x2C));
    g.setColorAt(1, QColor(0x6E, 0x96, 0x1E));
    fillOutlined(p, body, g, QColor(0x4E, 0x6E, 0x12), 2.2);
    // A red blush on the sunny side.
    p.save();
    // The blush reaches x = 94 while the pear ends at 83, so without the clip it would colour the
    // card beside the fruit.
    p.setClipPath(body);
    QRadialGradient blush(QPointF(70, 72), 24);
    blush.setColorAt(0, QColor(0xF2, 0x6A, 0x3C, 80));
    blush.setColorAt(0.5, QColor(0xF2, 0x6A, 0x3C, 45));
    blush.setColorAt(1, QColor(0xF2, 0x6A, 0x3C, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(blush);
    p.drawEllipse(QPointF(70, 72), 24, 24);
    // Freckles.
    p.setBrush(QColor(0x7A, 0x6A, 0x20, 150));
    const QPointF freckles[] = {{44, 80}, {58, 86}, {66, 62}, {38, 70},
                                {50, 90}, {72, 82}, {48, 50}};
    for (QPointF f : freckles)
        p.drawEllipse(f, 0.8, 0.8);
    p.restore();
    // The clip follows the middle of the outline, so the blush has tinted its inner half; this
    // second stroke evens it out. It must come after the restore, or its outer half would be
    // clipped.
    p.setPen(outline(QColor(0x4E, 0x6E, 0x12, 200), 2.2)); // crisp rim over the blush
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    QPainterPath stem;
    stem.moveTo(52.5, 28);
    stem.cubicTo(52, 21, 54, 15, 58, 9);
    drawStem(p, stem, 3.2);
    drawLeaf(p, {51, 19}, {27, 11}, 7.5);
    shine(p, {36, 74}, 5, 11, 15, 200);
    shine(p, {47, 40}, 2.5, 5, 10, 170);
}

void drawBanaan(QPainter& p) {
    groundShadow(p, {54, 90}, 36, 5);
    // A crescent from the upper left down and round to the stalk at the upper right.
    QPainterPath body;
    // The outer curve is drawn first and the inner one back. The start (14, 27) and the point
    // (28.5, 25) are used again by the brown tip, so moving them here means moving them there.
    body.moveTo(14, 27);
    body.cubicTo(9, 67, 46, 101, 90, 70);
    body.cubicTo(93, 68, 94, 62, 91, 59);
    body.cubicTo(62, 73, 35, 59, 28.5, 25);
    body.cubicTo(26, 20, 15, 21, 14, 27);
    body.closeSubpath();
    // Runs across the crescent rather than along it, from the light inner curve to the darker
    // outer one.
    QLinearGradient g(QPointF(44, 52), QPointF(34, 88));
    g.setColorAt(0, QColor(0xFF, 0xF1, 0x76));
    g.setColorAt(0.45, QColor(0xFF, 0xD8, 0x2A));
    g.setColorAt(1, QColor(0xE0, 0xA8, 0x10));
    fillOutlined(p, body, g, QColor(0x8A, 0x5E, 0x06), 2.2);
    // The ridge along the fruit, and a gleam near the inner curve.
    p.save();
    p.setClipPath(body);
    p.setPen(outline(QColor(0xC8, 0x90, 0x0A, 170), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath ridge;
    ridge.moveTo(19, 30);
    ridge.cubicTo(17, 64, 50, 90, 89, 64.5);
    p.drawPath(ridge);
    p.setPen(outline(QColor(0xFF, 0xFF, 0xE0, 210), 2.6));
    QPainterPath light;
    light.moveTo(27, 42);
    light.cubicTo(32, 60, 46, 70, 64, 71);
    p.drawPath(light);
    p.restore();
    // Brown tip at the flower end.
    QPainterPath tip;
    tip.moveTo(14, 27);
    tip.cubicTo(14.5, 21, 26.5, 19.5, 28.5, 25);
    tip.lineTo(21.5, 31.5);
    tip.closeSubpath();
    fillOutlined(p, tip, QColor(0x5A, 0x3A, 0x18), QColor(0x3A, 0x24, 0x0C), 1.4);
    // The stalk.
    QPainterPath stalk;
    // Overlaps the blunt right end of the body and is painted later, which hides the join.
    stalk.moveTo(87.5, 66);
    stalk.lineTo(93, 53);
    stalk.lineTo(98.5, 55);
    stalk.lineTo(93.5, 67.5);
    stalk.closeSubpath();
    QLinearGradient sg(QPointF(89, 57), QPointF(97, 62));
    sg.setColorAt(0, QColor(0xA8, 0xB8, 0x40));
    sg.setColorAt(1, QColor(0x6A, 0x7A, 0x20));
    fillOutlined(p, stalk, sg, QColor(0x4A, 0x4A, 0x10), 1.6);
    p.setBrush(QColor(0x4A, 0x3A, 0x10));
    p.setPen(Qt::NoPen);
    // The cut end of the stalk, centred on its top edge between (93, 53) and (98.5, 55).
    p.drawEllipse(QPointF(95.7, 54), 2.4, 1.6);
    // A few ripeness freckles.
    p.setBrush(QColor(0x8A, 0x5E, 0x06, 140));
    const QPointF freckles[] = {{38, 78}, {55, 84}, {27, 62}, {72, 80}};
    for (QPointF s : freckles)
        p.drawEllipse(s, 1.0, 0.7);
}

void drawCherry(QPainter& p, QPointF c, double r) {
    // Offsets are fractions of the radius, so the shading follows the cherry's size. The dimple
    // below uses fixed distances and would not scale with a very different radius.
    QRadialGradient g(c + QPointF(-r * 0.2, -r * 0.1), r * 1.15, c + QPointF(-r * 0.4, -r * 0.4));
    g.setColorAt(0, QColor(0xFF, 0x7A, 0x7A));
    g.setColorAt(0.35, QColor(0xE8, 0x1C, 0x2C));
    g.setColorAt(0.8, QColor(0xB0, 0x08, 0x1E));
    g.setColorAt(1, QColor(0x80, 0x04, 0x14));
    QPainterPath ball;
    ball.addEllipse(c, r * 1.04, r);
    fillOutlined(p, ball, g, QColor(0x5E, 0x02, 0x0E), 2.2);
    p.setPen(outline(QColor(0x70, 0x02, 0x10, 180), 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath dimple;
    dimple.moveTo(c + QPointF(-4, -r + 2));
    dimple.quadTo(c + QPointF(0, -r + 4.5), c + QPointF(4, -r + 2));
    p.drawPath(dimple);
    shine(p, c + QPointF(-r * 0.42, -r * 0.3), r * 0.22, r * 0.36, 35, 230);
    shine(p, c + QPointF(r * 0.45, r * 0.4), r * 0.12, r * 0.12, 0, 90);
}

void drawKers(QPainter& p) {
    groundShadow(p, {54, 92}, 36, 5);
    QPainterPath left;
    left.moveTo(35, 60);
    left.cubicTo(37, 44, 48, 26, 60, 15);
    QPainterPath right;
    right.moveTo(71, 53);
    right.cubicTo(68, 40, 64, 28, 60, 15);
    p.setBrush(Qt::NoBrush);
    // Both dark borders come before both light cores. Finishing one stalk at a time would draw the
    // second border across the first core where they meet at (60, 15).
    for (const QPainterPath* s : {&left, &right}) {
        p.setPen(outline(QColor(0x2E, 0x50, 0x14), 4.2));
        p.drawPath(*s);
    }
    for (const QPainterPath* s : {&left, &right}) {
        p.setPen(outline(QColor(0x7C, 0xA8, 0x3A), 2.4));
        p.drawPath(*s);
    }
    drawLeaf(p, {60, 15}, {88, 22}, 8.5);
    // The cherries cover the lower stalk ends: the left stalk stops at y = 60, while that cherry's
    // top is at 74 - 18 = 56.
    drawCherry(p, {34, 74}, 18);
    drawCherry(p, {71, 68}, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x2A, 0x12));
    // A small knot over the point where both stalks and the leaf begin, hiding their ends.
    p.drawEllipse(QPointF(60, 15), 2.6, 2.6);
}

void drawDruiven(QPainter& p) {
    groundShadow(p, {52.5, 95}, 22, 4);
    QPainterPath stem;
    stem.moveTo(52.5, 28);
    stem.cubicTo(52, 20, 50, 14, 46, 9);
    drawStem(p, stem, 3.2);
    drawLeaf(p, {55, 20}, {84, 12}, 9);
    const double r = 10.2;
    // Both steps are chosen against the radius. Neighbours in a row are 18.6 apart and diagonal
    // ones about 18.2, less than the diameter of 20.4, so the grapes overlap and leave no gaps.
    const double dx = 18.6, dy = 15.6;
    struct Row {
        double y;
        int n;
    };
    // Painted from the top row down, so lower grapes lie over the ones above.
    const Row rows[] = {{35, 4}, {35 + dy, 3}, {35 + 2 * dy, 2}, {35 + 3 * dy, 1}};
    int k = 0;
    for (const Row& row : rows) {
        // The counter k is not reset per row, so the ten grapes take their shade from different
        // hash inputs.
        for (int i = 0; i < row.n; ++i, ++k) {
            // Centres a row on x = 52.5. Four grapes land at 24.6, 43.2, 61.8 and 80.4; dividing
            // by 2.0 keeps the half step that an integer division would drop.
            const QPointF c(52.5 + (i - (row.n - 1) / 2.0) * dx, row.y);
            // The cast to int comes before the subtraction, because unsigned arithmetic would wrap
            // below zero. The result is -10 to 9, which keeps the adjusted channels within 0 to
            // 255.
            const double shade = int(hash(k, 0, 7) % 20) - 10; // grapes differ a little
            QRadialGradient g(c + QPointF(-2, -2), r * 1.2, c + QPointF(-4, -4.5));
            g.setColorAt(0, QColor(0xC8, 0x9A, 0xE8));
            g.setColorAt(0.35, QColor(int(0x8E + shade), 0x4E, int(0xC4 + shade)));
            g.setColorAt(0.85, QColor(0x5A, 0x22, int(0x8A + shade)));
            g.setColorAt(1, QColor(0x40, 0x14, 0x66));
            QPainterPath grape;
            grape.addEllipse(c, r, r);
            fillOutlined(p, grape, g, QColor(0x2C, 0x0A, 0x48), 1.9);
            shine(p, c + QPointF(-3.6, -3.8), 1.9, 3.2, 35, 230);
        }
    }
}

void drawAardbei(QPainter& p) {
    groundShadow(p, {52.5, 94}, 26, 4.5);
    QPainterPath body;
    // Mirrored about x = 52.5, so matching points again add up to 105.
    body.moveTo(52.5, 30);
    body.cubicTo(68, 24, 89, 30, 87, 50);
    body.cubicTo(85, 70, 64, 93, 52.5, 95);
    body.cubicTo(41, 93, 20, 70, 18, 50);
    body.cubicTo(16, 30, 37, 24, 52.5, 30);
    body.closeSubpath();
    QRadialGradient g(QPointF(50, 54), 48, QPointF(40, 46));
    g.setColorAt(0, QColor(0xFF, 0x7C, 0x6E));
    g.setColorAt(0.35, QColor(0xF0, 0x2E, 0x36));
    g.setColorAt(0.8, QColor(0xC0, 0x10, 0x28));
    g.setColorAt(1, QColor(0x90, 0x08, 0x1C));
    fillOutlined(p, body, g, QColor(0x68, 0x04, 0x14), 2.2);
    // Seeds in offset rows, each tilted with the curve of the fruit.
    p.save();
    p.setClipPath(body);
    for (int row = 0; row < 7; ++row) {
        const double y = 40 + row * 8.2;
        // Half of the 10.5 spacing, applied to odd rows, so seeds sit between those of the row
        // above.
        const double offset = (row % 2) * 5.25;
        for (double x = 20 + offset; x < 88; x += 10.5) {
            // Tests points 3 units left, right and below the seed rather than its centre, so seeds
            // that would touch those edges are left out whole. The clip alone would leave cut-off
            // seeds.
            if (!body.contains(QPointF(x, y + 3)) || !body.contains(QPointF(x + 3, y)) ||
                !body.contains(QPointF(x - 3, y)))
                continue;
            p.save();
            p.translate(x, y);
            // No tilt in the middle and more towards the sides. A seed at x = 41 turns by about
            // -10 degrees, so its lower end points inwards, as the fruit narrows.
            p.rotate((x - 52.5) * 0.9);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x90, 0x08, 0x1C, 110));
            p.drawEllipse(QPointF(0, 0.6), 2.1, 2.9);
            p.setBrush(QColor(0xFF, 0xE0, 0x6A));
            p.drawEllipse(QPointF(0, 0), 1.2, 1.9);
            p.restore();
        }
    }
    p.restore();
    shine(p, {33, 50}, 4.5, 9, 25, 170);
    // Green calyx: pointed sepals spreading from the top and drooping over the shoulders.
    QPainterPath calyx;
    const QPointF top(52.5, 31);
    // Degrees with y pointing down, so 90 would hang straight down and the two negative ones point
    // up. The entries pair by index with lengths; both arrays and the loop count must change
    // together.
    const double angles[] = {172, 138, 105, 75, 42, 8, -150, -30};
    const double lengths[] = {26, 22, 17, 17, 22, 26, 14, 14};
    for (int i = 0; i < 8; ++i) {
        const double a = angles[i] * M_PI / 180;
        // Shortens the vertical part to suggest a view from the side. The sepal at 105 degrees
        // with length 17 drops about 11.5 units instead of 16.4.
        const QPointF d(std::cos(a), std::sin(a) * 0.7);
        const QPointF n(-d.y(), d.x());
        const double len = lengths[i], w = 4.8;
        QPainterPath sepal;
        // Starts 2 units behind the centre, so the sepals overlap there and merge.
        sepal.moveTo(top - d * 2);
        sepal.cubicTo(top + d * len * 0.35 + n * w, top + d * len * 0.75 + n * w * 0.5,
                      top + d * len);
        sepal.cubicTo(top + d * len * 0.75 - n * w * 0.5, top + d * len * 0.35 - n * w,
                      top - d * 2);
        // Merging into one path gives a single outer outline; separate sepals would show lines
        // where they cross.
        calyx = calyx.united(sepal);
    }
    calyx = calyx.united([&] {
        QPainterPath hub;
        hub.addEllipse(top + QPointF(0, 0.5), 6, 4);
        return hub;
    }());
    QLinearGradient cg(QPointF(52.5, 22), QPointF(52.5, 44));
    cg.setColorAt(0, QColor(0x8B, 0xD1, 0x4C));
    cg.setColorAt(1, QColor(0x3A, 0x94, 0x28));
    fillOutlined(p, calyx, cg, QColor(0x26, 0x62, 0x18), 1.6);
    QPainterPath stem;
    stem.moveTo(52.5, 30);
    stem.cubicTo(52.5, 24, 54, 18, 57, 13);
    p.setBrush(Qt::NoBrush);
    // Two strokes as in drawStem, but in green and with a border of 1 unit. It is painted last,
    // over the calyx.
    p.setPen(outline(QColor(0x26, 0x62, 0x18), 5));
    p.drawPath(stem);
    p.setPen(outline(QColor(0x6A, 0xB0, 0x3A), 3));
    p.drawPath(stem);
}

QColor panelTint(Fruit fruit) {
    // Each fruit has its own pale ground, complementary to the fruit, to help tell cards apart.
    switch (fruit) {
    case Fruit::Appel:
        return QColor(0xE4, 0xF4, 0xDA);
    case Fruit::Peer:
        return QColor(0xF1, 0xE6, 0xF8);
    case Fruit::Banaan:
        return QColor(0xDC, 0xEC, 0xFC);
    case Fruit::Kers:
        return QColor(0xFF, 0xF3, 0xC8);
    case Fruit::Druiven:
        return QColor(0xFF, 0xEA, 0xD6);
    case Fruit::Aardbei:
        return QColor(0xDA, 0xF3, 0xEC);
    }
    // Reached just for a value outside the enumeration, which then gets a plain white panel.
    return Qt::white;
}

void drawCardBase(QPainter& p) {
    // A pen of 1.5 on a rectangle inset by 0.75 makes the border end exactly at 0 and 105. The
    // corners outside the rounding are not painted, so what lies beneath shows through.
    p.setPen(QPen(QColor(0x3C, 0x4A, 0x44), 1.5));
    QLinearGradient g(QPointF(0, 0), QPointF(0, 105));
    g.setColorAt(0, QColor(0xFF, 0xFF, 0xFC));
    g.setColorAt(1, QColor(0xF4, 0xEF, 0xE4));
    p.setBrush(g);
    p.drawRoundedRect(kCard, kCardRadius, kCardRadius);
}

} // namespace

// There is no default case, so a new fruit needs an entry here and in panelTint; without one the
// card shows an empty panel.
void drawFruit(QPainter& p, Fruit fruit) {
    switch (fruit) {
    case Fruit::Appel:
        drawAppel(p);
        break;
    case Fruit::Peer:
        drawPeer(p);
        break;
    case Fruit::Banaan:
        drawBanaan(p);
        break;
    case Fruit::Kers:
        drawKers(p);
        break;
    case Fruit::Druiven:
        drawDruiven(p);
        break;
    case Fruit::Aardbei:
        drawAardbei(p);
        break;
    }
}

void drawCardFace(QPainter& p, Fruit fruit) {
    drawCardBase(p);
    const QColor tint = panelTint(fruit);
    QRadialGradient g(QPointF(52.5, 46), 70);
    g.setColorAt(0, tint.lighter(104));
    g.setColorAt(1, tint.darker(106));
    p.setPen(QPen(tint.darker(125), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(kPanel, kPanelRadius, kPanelRadius);
    p.save();
    // The clip is in card coordinates, so it turns and shrinks along with a miniature card.
    p.setClipRect(QRectF(3, 3, 99, 99)); // leaves may reach over the panel, never off the card
    drawFruit(p, fruit);
    p.restore();
}

void drawCardBack(QPainter& p) {
    drawCardBase(p);
    QPainterPath panel;
    panel.addRoundedRect(kPanel, kPanelRadius, kPanelRadius);
    p.save();
    p.setClipPath(panel);
    // The clip on the rounded panel lets the lattice be drawn oversized: it reaches at least 63
    // units from the centre, while the panel ends at 47.
    p.fillRect(kPanel, QColor(0x1C, 0x36, 0x86));
    // A lattice of diamonds in two blues, with red studs where the lines cross.
    const double h = 7.0; // half a diamond's diagonal
    const QPointF c(52.5, 52.5);
    p.setPen(QPen(QColor(0x6A, 0x90, 0xE8, 150), 0.8));
    for (int a = -9; a <= 9; ++a) {
        for (int b = -9; b <= 9; ++b) {
            // Keeps positions where a and b are both even or both odd, which is how diamonds with
            // half diagonal h tile without gaps or overlap. Comparing with zero also works for
            // negative sums, whose remainder can be -1.
            if ((a + b) % 2 != 0)
                continue;
            const QPointF m = c + QPointF(a * h, b * h);
            QPolygonF diamond;
            diamond << m + QPointF(0, -h) << m + QPointF(h, 0) << m + QPointF(0, h)
                    << m + QPointF(-h, 0);
            // Diamonds that share an edge differ by one in a, so the two blues alternate.
            p.setBrush(a % 2 ? QColor(0x2A, 0x50, 0xB4) : QColor(0x17, 0x2C, 0x72));
            p.drawPolygon(diamond);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0x4A, 0x50));
    for (int a = -9; a <= 9; ++a)
        for (int b = -9; b <= 9; ++b)
            if ((a + b) % 2 != 0 && a % 2 == 0)
                p.drawEllipse(c + QPointF(a * h, b * h), 1.3, 1.3);
    // Ends the clip before the frames, as half of the panel outline below lies outside the panel.
    p.restore();
    // Gold frame inside the panel.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xF5, 0xC2, 0x42), 1.8));
    p.drawRoundedRect(kPanel.adjusted(4, 4, -4, -4), 4, 4);
    p.setPen(QPen(QColor(0x3C, 0x4A, 0x44), 1.0));
    p.drawRoundedRect(kPanel, kPanelRadius, kPanelRadius);
    // Emblem: a cream medallion with a red T.
    const QPointF centre(52.5, 52.5);
    QRadialGradient mg(centre + QPointF(-4, -5), 22);
    mg.setColorAt(0, QColor(0xFF, 0xFD, 0xF2));
    mg.setColorAt(1, QColor(0xF6, 0xE6, 0xC2));
    p.setPen(QPen(QColor(0xF5, 0xC2, 0x42), 3));
    p.setBrush(mg);
    p.drawEllipse(centre, 17, 17);
    p.setPen(QPen(QColor(0x9A, 0x6A, 0x12), 1));
    p.setBrush(Qt::NoBrush);
    // The gold ring covers radii 15.5 to 18.5, so a thin line at 18.6 borders it against the
    // lattice. The next ellipse, at 14, sits inside the cream.
    p.drawEllipse(centre, 18.6, 18.6);
    p.drawEllipse(centre, 14, 14);
    const QPainterPath t = textPath(QStringLiteral("T"), 26, centre + QPointF(0, 0.5));
    p.setPen(outline(QColor(0x7A, 0x0C, 0x18), 1.4));
    p.setBrush(QColor(0xD8, 0x22, 0x36));
    p.drawPath(t);
}

// Draws in the 105 box at four times the resolution. Opaque corners get the slot colour first, so
// the card edge is blended with it during the reduction; transparent ones stay unpainted.
QImage cardFace(Fruit fruit, bool transparentCorners) {
    QImage img = supersample(105, 105, 4, [&](QPainter& p) {
        if (!transparentCorners)
            p.fillRect(QRectF(0, 0, 105, 105), kSlot);
        drawCardFace(p, fruit);
    });
    // Has to follow the reduction, since it works on the finished pixels. Half-transparent edge
    // pixels keep their own colour, as just the fully transparent ones are replaced.
    if (transparentCorners)
        setTransparentColour(img, kSlot);
    return img;
}

QImage cardBack() {
    return supersample(105, 105, 4, [](QPainter& p) {
        // The back has no transparent variant: its corners are filled with the slot colour before
        // the card is drawn over them.
        p.fillRect(QRectF(0, 0, 105, 105), kSlot);
        drawCardBack(p);
    });
}

} // namespace art
