// The window background: a green felt table in a wooden rim, with a slot under every card
// cell and the game's name in the strip between the two buttons.
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {
namespace {

// Builds the window picture in two passes. Felt is computed pixel by pixel at final size, because
// its grain would be averaged away by supersampling; the rim, slots and side panel are vector
// shapes drawn at three times the size and laid over it. The drawing helpers share one painter and
// most leave their pen and brush behind, so each step sets its own colours before it paints.
// Positions are absolute, so a change to the window size or the cell tables does not move the side
// panel, whose coordinates are written out separately.
constexpr int kWidth = 717;
constexpr int kHeight = 446;
constexpr double kRim = 8; // wooden edge
// The column pitch is uneven, 152 and then 144 twice, so one start and step cannot reproduce it;
// the rows do step evenly by 152. Slots reach 3 units beyond a cell, which still clears the rim.
const int kCellX[] = {144, 296, 440, 584};
const int kCellY[] = {16, 168, 320};
constexpr int kCell = 105;

// Smooth value noise: random values on a lattice, blended with a smoothstep.
double valueNoise(double x, double y, quint32 seed) {
    // Floor, not a plain cast, keeps the fractions in 0..1 for negative coordinates as well.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    // The smoothstep has zero slope at 0 and 1, so neighbouring lattice cells join without a
    // visible crease. A fraction of 0.25 becomes 0.0625 * 2.5, about 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto v = [&](int i, int j) { return noise01(quint32(x0 + i), quint32(y0 + j), seed); };
    const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * fx;
    const double bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * fx;
    // Both blends are weighted averages, so the result stays between the smallest and largest of
    // the four corner values.
    return top + (bottom - top) * fy;
}

QImage felt() {
    QImage img(kWidth, kHeight, QImage::Format_ARGB32);
    const QColor base(52, 134, 106);
    for (int y = 0; y < kHeight; ++y) {
        // Format_ARGB32 holds one QRgb per pixel, which is what makes this cast and the indexing
        // by x valid. Another format would need a different write.
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // A lamp over the middle of the table, darker towards the rim.
            const double nx = (x - kWidth * 0.56) / (kWidth * 0.62);
            const double ny = (y - kHeight * 0.45) / (kHeight * 0.75);
            // Squared distance from the lamp, with separate x and y scales. At the top left corner
            // it is about 0.82 + 0.36 = 1.18, giving a light of about 0.83; the cap keeps this
            // base light from falling below 0.77.
            const double d2 = std::min(1.5, nx * nx + ny * ny);
            double light = 1.07 - 0.2 * d2;
            light += (valueNoise(x / 30.0, y / 30.0, 1) - 0.5) * 0.05; // mottling
            // Dividing x by 4 and y by 9 makes the noise cells taller than wide, which gives the
            // cloth a direction. The separate seeds keep mottling, nap and grain from repeating
            // one pattern.
            light += (valueNoise(x / 4.0, y / 9.0, 2) - 0.5) * 0.03;   // nap of the cloth
            // Drawn once per pixel and added to the three channels alike, so the grain changes
            // brightness without adding coloured specks.
            const double grain = (noise01(x, y, 3) - 0.5) * 7;
            auto channel = [&](int c) {
                // qRgb keeps just the low eight bits of a channel, so a value past 255 would wrap
                // round to dark without the clamp.
                return std::clamp(int(std::lround(c * light + grain)), 0, 255);
            };
            line[x] = qRgb(channel(base.red()), channel(base.green()), channel(base.blue()));
        }
    }
    return img;
}

// The ring is the full rectangle minus a rounded one, and the same path serves as the fill and as
// the clip for the grain.
void drawRim(QPainter& p) {
    QPainterPath rim;
    rim.addRect(QRectF(0, 0, kWidth, kHeight));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(kRim, kRim, kWidth - 2 * kRim, kHeight - 2 * kRim), 12, 12);
    rim = rim.subtracted(inside);
    QLinearGradient g(QPointF(0, 0), QPointF(0, kHeight));
    g.setColorAt(0, QColor(0xC8, 0x8E, 0x52));
    g.setColorAt(0.5, QColor(0xB0, 0x76, 0x3E));
    g.setColorAt(1, QColor(0x96, 0x60, 0x30));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(rim);
    // Wood grain: faint lines running along the rim.
    p.save();
    // The grain lines sway by up to their wave height and would spill onto the felt near the inner
    // edge if they were not clipped.
    p.setClipPath(rim);
    for (int i = 0; i < 60; ++i) {
        // The second argument picks a separate random value for the same line: 0 for position, 1
        // for width, 2 for opacity and 3 for sway.
        const double t = noise01(i, 0, 11);
        const double w = 0.4 + noise01(i, 1, 11) * 0.8;
        const int alpha = 20 + int(noise01(i, 2, 11) * 40);
        p.setPen(QPen(QColor(0x5A, 0x34, 0x14, alpha), w));
        const double o = t * kRim;
        const double wave = noise01(i, 3, 11) * 1.2;
        QPainterPath line;
        // Lines start before the edge and run past the far side, so their ends fall outside the
        // picture.
        line.moveTo(-5, o);
        for (double x = 0; x <= kWidth + 20; x += 40)
            line.lineTo(x, o + std::sin(x / 57.0 + i) * wave);
        p.drawPath(line);
        QPainterPath bottom = line.translated(0, kHeight - kRim);
        p.drawPath(bottom);
        QPainterPath side;
        side.moveTo(o, -5);
        for (double y = 0; y <= kHeight + 20; y += 40)
            side.lineTo(o + std::sin(y / 47.0 + i) * wave, y);
        p.drawPath(side);
        p.drawPath(side.translated(kWidth - kRim, 0));
    }
    // Drops the clip before the bevel; the soft shadow below lies inside the rim's inner edge and
    // would be cut away entirely.
    p.restore();
    // Bevel: light outer edge, dark inner lip where the felt starts.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 230, 190, 90), 1));
    // Half a unit of inset puts a pen of width 1 exactly on the outermost pixel row instead of
    // half outside the image.
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
    p.setPen(QPen(QColor(0x3A, 0x22, 0x0C, 160), 1.5));
    p.drawRoundedRect(QRectF(kRim, kRim, kWidth - 2 * kRim, kHeight - 2 * kRim), 12, 12);
    p.setPen(QPen(QColor(0, 0, 0, 40), 3));
    // The inset of 1.5 is half the pen width, so the shadow covers 8 to 11 units from the edge, on
    // the felt and not on the wood.
    p.drawRoundedRect(QRectF(kRim + 1.5, kRim + 1.5, kWidth - 2 * kRim - 3, kHeight - 2 * kRim - 3),
                      11, 11);
}

// A shallow tray under each card position, so the grid reads even when a cell is empty.
void drawSlot(QPainter& p, QRectF cell) {
    // Layers go from the outside in, each covering the middle of the one before. The pale lip is
    // shifted down by 1.2, so just a sliver shows at the bottom, and the last fill is plain kSlot
    // to match the card corners.
    const QRectF outer = cell.adjusted(-3, -3, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28)); // lit lower lip
    p.drawRoundedRect(outer.translated(0, 1.2), 13, 13);
    p.setBrush(kSlot.darker(135));
    p.drawRoundedRect(outer, 13, 13);
    QLinearGradient g(outer.topLeft(), outer.bottomLeft());
    g.setColorAt(0, kSlot.darker(125));
    g.setColorAt(0.1, kSlot);
    g.setColorAt(1, kSlot);
    p.setBrush(g);
    p.drawRoundedRect(cell.adjusted(-1.5, -1.5, 1.5, 1.5), 11.5, 11.5);
    p.setBrush(kSlot);
    p.drawRoundedRect(cell.adjusted(0, 1, 0, 0), 10, 10);
}

void drawSparkle(QPainter& p, QPointF c, double r, QColor colour) {
    QPainterPath star;
    star.moveTo(c + QPointF(0, -r));
    // Using the centre as control point pulls each side inwards, which turns four corner points
    // into a slim star.
    star.quadTo(c, c + QPointF(r, 0));
    star.quadTo(c, c + QPointF(0, r));
    star.quadTo(c, c + QPointF(-r, 0));
    star.quadTo(c, c + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(star);
}

void drawTitle(QPainter& p, double centreX, double baseline) {
    const QString word = QStringLiteral("Tweelo");
    // One colour per letter, indexed by position: a longer word needs more entries, or the last
    // loop reads past the array.
    const QColor colours[] = {QColor(0xF0, 0x46, 0x3C), QColor(0xFF, 0x9A, 0x1F),
                              QColor(0xFF, 0xD6, 0x2E), QColor(0x8F, 0xE0, 0x4A),
                              QColor(0x4F, 0xB8, 0xFF), QColor(0xFF, 0x6F, 0xB4)};
    const double tracking = -1.0; // letters touch a little, like a sticker
    const double maxWidth = 96;   // inside the stitching, white border included
    // Solves for the font size at which advance plus tracking equals maxWidth, taking the advance
    // to grow in proportion to size. With an advance of 4 at size 1 this gives (96 + 5) / 4 =
    // 25.25, and 25.25 * 4 - 5 is 96 again.
    const double size = (maxWidth - tracking * (word.size() - 1)) / textAdvance(word, 1);
    const double width = textAdvance(word, size) + tracking * (word.size() - 1);
    const double left = centreX - width / 2;
    QList<QPainterPath> letters;
    for (int i = 0; i < word.size(); ++i) {
        QPainterPath glyph = glyphPath(word.mid(i, 1), size);
        const double x = left + textAdvance(word.left(i), size) + tracking * i;
        const double bounce = (i % 2 ? -2.0 : 1.0);
        glyph.translate(x, baseline + bounce);
        const QPointF c = glyph.boundingRect().center();
        // The transform applies to points in reverse order of these calls: move the letter's
        // centre to the origin, rotate, move back. Otherwise the letter would swing around the
        // picture's top left corner.
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i % 2 ? 5 : -5);
        t.translate(-c.x(), -c.y());
        letters.append(t.map(glyph));
    }
    // Shadow and white border of all letters first, so no letter's border cuts its neighbour.
    for (const QPainterPath& l : letters) {
        p.setPen(
            QPen(QColor(0x0E, 0x30, 0x24, 110), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0x0E, 0x30, 0x24, 110));
        p.drawPath(l.translated(1.5, 3));
    }
    for (const QPainterPath& l : letters) {
        p.setPen(QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(l);
    }
    for (int i = 0; i < letters.size(); ++i) {
        const QRectF box = letters[i].boundingRect();
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, colours[i].lighter(125));
        g.setColorAt(1, colours[i].darker(112));
        p.setPen(QPen(colours[i].darker(150), 0.8));
        p.setBrush(g);
        p.drawPath(letters[i]);
    }
}

void drawMiniCard(QPainter& p, QPointF centre, double angle, double size, Fruit fruit) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    // Scaling waits until the shadow is drawn, so the shadow's offsets and growth are in window
    // units. Its six layers add up to about 42 percent opacity in the middle and 9 percent at the
    // outer edge.
    const double s = size / 105.0;
    // Soft shadow: a few widening translucent layers.
    for (int i = 0; i < 6; ++i) {
        const double grow = i * 1.2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x06, 0x24, 0x18, 22));
        p.drawRoundedRect(
            QRectF(-size / 2 - grow + 2, -size / 2 - grow + 4, size + 2 * grow, size + 2 * grow),
            6 + grow, 6 + grow);
    }
    p.scale(s, s);
    // Comes after the scale because 52.5 is half a card in card units; it brings the card's middle
    // to the point the rotation turns about.
    p.translate(-52.5, -52.5);
    drawCardFace(p, fruit);
    p.restore();
}

void drawSidePanel(QPainter& p) {
    const QRectF panel(13, 62, 111, 286);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x06, 0x2A, 0x1C, 40));
    p.drawRoundedRect(panel, 14, 14);
    // Stitching, as on a sewn felt patch.
    QPen stitch(QColor(0xD8, 0xF0, 0xC8, 110), 1.4, Qt::CustomDashLine, Qt::RoundCap);
    // Dash lengths count in pen widths: 2.5 * 1.4 is a 3.5 unit dash and 3 * 1.4 a 4.2 unit gap,
    // which the round caps narrow to 2.8.
    stitch.setDashPattern({2.5, 3});
    p.setPen(stitch);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel.adjusted(5, 5, -5, -5), 10, 10);

    const double cx = panel.center().x();
    drawTitle(p, cx, 114);

    drawMiniCard(p, QPointF(cx - 19, 186), -11, 58, Fruit::Appel);
    // Same fruit as the card before, so the two show a pair; drawn second, it lies on top.
    drawMiniCard(p, QPointF(cx + 19, 198), 9, 58, Fruit::Appel);
    drawSparkle(p, QPointF(cx - 40, 236), 6, QColor(0xFF, 0xE8, 0x6A, 230));
    drawSparkle(p, QPointF(cx + 42, 148), 5, QColor(0xFF, 0xFF, 0xFF, 220));
    drawSparkle(p, QPointF(cx + 44, 244), 3.5, QColor(0xFF, 0xFF, 0xFF, 200));

    const QColor cream(0xFF, 0xF6, 0xDC);
    const QString lines[] = {QStringLiteral("Zoek de"), QStringLiteral("paren!")};
    for (int i = 0; i < 2; ++i) {
        // textPath centres on the ink, so 276 and 298 are the middles of the two lines, not
        // baselines.
        const QPainterPath text = textPath(lines[i], 17, QPointF(cx, 276 + i * 22));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x06, 0x24, 0x18, 140));
        p.drawPath(text.translated(1, 1.8));
        p.setBrush(cream);
        p.drawPath(text);
    }
    // Three dots closing the panel.
    p.setBrush(QColor(0xD8, 0xF0, 0xC8, 120));
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(cx + i * 10, 327), 2, 2);
}

} // namespace

QImage background() {
    QImage img = felt();
    // Order matters: the slots and panel are painted over the inner bevel if they ever meet it.
    // Areas left unpainted stay transparent and let the felt through.
    const QImage overlay = supersample(kWidth, kHeight, 3, [](QPainter& p) {
        drawRim(p);
        for (int y : kCellY)
            for (int x : kCellX)
                drawSlot(p, QRectF(x, y, kCell, kCell));
        drawSidePanel(p);
    });
    QPainter p(&img);
    p.drawImage(0, 0, overlay);
    p.end();
    // The felt is opaque, so dropping the alpha channel here loses nothing.
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace art
