/*
 * Shared drawing tools for the artwork: a supersampling canvas, a repeatable noise source and text
 * turned into outlines. A caller hands its drawing code to supersample, which runs it on an
 * enlarged canvas and averages the result down. The text functions share one bold font, loaded on
 * first use, so they need a running QGuiApplication; if the font cannot be loaded, the program
 * ends.
 */
#include "art.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <cstdio>
#include <cstdlib>

namespace art {

// The painter is already scaled, so draw works in final pixels, 0 to w and 0 to h, whatever ss is.
// The inner block ends the painter before the pixels are read.
QImage supersample(int w, int h, int ss, const std::function<void(QPainter&)>& draw) {
    QImage big(w * ss, h * ss, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(ss, ss);
        draw(p);
    }
    // Box filter on premultiplied values: exact coverage averaging, unlike bilinear scaling.
    QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
    const int n = ss * ss;
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(small.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < ss; ++dy) {
                const QRgb* in = reinterpret_cast<const QRgb*>(big.constScanLine(y * ss + dy));
                for (int dx = 0; dx < ss; ++dx) {
                    const QRgb c = in[x * ss + dx];
                    a += qAlpha(c);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            // Adding n / 2 rounds to nearest. With ss 8, n is 64: 16 opaque white samples sum to
            // 4080 per channel, and (4080 + 32) / 64 gives 64.
            out[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, (a + n / 2) / n);
        }
    }
    return small.convertToFormat(QImage::Format_ARGB32);
}

// Changes just the hidden colour of fully transparent pixels; their alpha stays 0. Rows are read
// as QRgb, so the image must have 32-bit pixels.
void setTransparentColour(QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 0)
                line[x] = qRgba(colour.red(), colour.green(), colour.blue(), 0);
    }
}

quint32 hash(quint32 x, quint32 y, quint32 seed) {
    quint32 h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double noise01(quint32 x, quint32 y, quint32 seed) {
    // Dividing by 2^32 keeps the result in [0, 1): the largest hash still lands just below 1.
    return hash(x, y, seed) / 4294967296.0;
}

static const QString& fontFamily() {
    // A font file of our own choosing, so the picture does not depend on the machine's defaults.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        // A failed load gives id -1, for which the list is empty.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            std::fprintf(stderr, "DejaVu Sans Bold not found (install fonts-dejavu-core)\n");
            std::exit(1);
        }
        return families.first();
    }();
    return family;
}

QPainterPath glyphPath(const QString& text, double pixelSize) {
    // Outlines taken at a large size and scaled down, so their shapes are free of hinting.
    QFont font(fontFamily());
    font.setPixelSize(1000);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(0, 0, font, text);
    QTransform t;
    t.scale(pixelSize / 1000.0, pixelSize / 1000.0);
    return t.map(path);
}

// The font settings must match those in glyphPath, or the advance no longer fits the outlines.
double textAdvance(const QString& text, double pixelSize) {
    QFont font(fontFamily());
    font.setPixelSize(1000);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font).horizontalAdvance(text) * pixelSize / 1000.0;
}

QPainterPath textPath(const QString& text, double pixelSize, QPointF centre) {
    QPainterPath path = glyphPath(text, pixelSize);
    // Centres the ink itself, not the baseline or the advance width.
    path.translate(centre - path.boundingRect().center());
    return path;
}

} // namespace art
