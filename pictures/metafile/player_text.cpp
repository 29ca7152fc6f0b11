#include "player.h"

#include "player_detail.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

using namespace Gdi;
using namespace PlayerDetail;

// ---- Text ----

namespace {

QFont MakeFont(const TMetaFont& f) {
    QFont font;
    if (!f.face.isEmpty())
        font.setFamilies({f.face});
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
    font.setWeight(static_cast<QFont::Weight>(f.weight <= 0 ? 400 : std::min(f.weight, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(false); // the original places each character by its advance alone
    // A character the font lacks shows as the font's own missing glyph. A search of the
    // system's other fonts for it took seconds per character with many fonts installed (Thaana,
    // Katakana in a Latin font), and the picture would look different per machine.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// How much of a character cell's height the em takes in this font.
double EmPerCell(QFont font) {
    font.setPixelSize(256);
    const QFontMetricsF metrics(font);
    const double cell = metrics.ascent() + metrics.descent();
    return cell > 0 ? 256 / cell : 1;
}

// The font's advance of each character plus `extra`, and `perBreak` more for each space. A
// surrogate pair advances by its first half.
std::vector<double> SpacedAdvances(const QString& text, const QFontMetricsF& metrics, double extra,
                                   double perBreak) {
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

// The font as the device context sets it, at a whole pixel size, and how it stands on the
// output: `glyph` takes font pixels at the reference point to output pixels.
bool TMetafilePlayer::TextFont(const TMetaText& t, TTextFont& out) {
    const TMetaFont& f = m_dc.font;
    const QTransform& full = Transform();
    out.font = MakeFont(f);
    const double emPerCell = f.height >= 0 ? EmPerCell(out.font) : 1;
    const double emLogical = f.height < 0 ? -double(f.height) : double(f.height) * emPerCell;
    double emDevice;
    if (!t.advanced) {
        // Compatible mode: the font is sized by the vertical scale and stays upright.
        const double sy = std::hypot(full.m21(), full.m22());
        emDevice = f.height == 0 ? 16 * emPerCell : emLogical * sy;
        out.glyph = QTransform().rotate(-double(f.escapement) / 10);
        out.dxScale = std::hypot(full.m11(), full.m12());
    } else {
        QTransform a(full.m11(), full.m12(), full.m21(), full.m22(), 0, 0);
        if (a.determinant() < 0)
            a = QTransform(1, 0, 0, -1, 0, 0) * a; // a flipped page keeps text readable
        a = QTransform().rotate(-double(f.escapement) / 10) * a;
        const double unit = std::hypot(a.m21(), a.m22());
        if (!(unit > 0) || !Finite(unit))
            return false;
        emDevice = f.height == 0 ? 16 * emPerCell : emLogical * unit;
        out.glyph =
            QTransform(a.m11() / unit, a.m12() / unit, a.m21() / unit, a.m22() / unit, 0, 0);
        out.dxScale = unit;
    }
    if (!Finite(emDevice) || emDevice < 0.5 || emDevice > MaxFontPixels)
        return false;
    out.pixelSize = std::max(1, static_cast<int>(std::lround(emDevice)));
    out.correction = emDevice / out.pixelSize;
    out.glyph = QTransform::fromScale(out.correction, out.correction) * out.glyph;
    out.font.setPixelSize(out.pixelSize);
    if (f.width != 0) {
        const double natural = QFontMetricsF(out.font).averageCharWidth();
        const double wanted = std::abs(double(f.width)) * out.dxScale / out.correction;
        if (natural > 0 && Finite(wanted))
            out.font.setStretch(
                static_cast<int>(std::lround(std::clamp(100 * wanted / natural, 1.0, 4000.0))));
    }
    return true;
}

namespace {

// Whether Qt 6.4 can draw glyphs through `engine` (the glyph transform as the font engine gets
// it); `largest` is its largest stretch. FreeType crashes on degenerate transforms. And Qt draws
// small text from cached glyph bitmaps, judging "small" by the font's size and the transform's
// area only; a glyph stretched long in one direction (a wide font, a skewed transform) then
// overruns the cache's glyph bitmaps, whose metrics are bytes, and Qt crashes. Such text is not
// drawn.
bool GlyphsDrawable(const QTransform& engine, const QFont& font, int pixelSize, double& largest) {
    double smallest;
    SingularValues(engine, largest, smallest);
    if (!Finite(engine) || !(smallest >= MinGlyphScale) || !(largest <= MaxGlyphScale))
        return false;
    const double stretch = font.stretch() > 0 ? font.stretch() / 100.0 : 1.0;
    const bool cachedGlyphs = pixelSize * std::sqrt(largest * smallest) < MaxCachedGlyphSize;
    return !(cachedGlyphs && pixelSize * largest * std::max(1.0, stretch) > MaxCachedGlyphPixels);
}

// Where the run starts from the reference point, in font pixels, as the alignment says.
QPointF AlignedOrigin(quint32 align, double width, const QFontMetricsF& metrics) {
    double x = 0;
    if ((align & TA_HORIZONTAL_MASK) == TA_RIGHT)
        x = -width;
    else if ((align & TA_HORIZONTAL_MASK) == TA_CENTER)
        x = -width / 2;
    double baseline = metrics.ascent();
    if ((align & TA_VERTICAL_MASK) == TA_BASELINE)
        baseline = 0;
    else if ((align & TA_VERTICAL_MASK) == TA_BOTTOM)
        baseline = -metrics.descent();
    return QPointF(x, baseline);
}

} // namespace

// Each character's advance in font pixels, empty where the font's own apply; returns the
// run's width.
double TMetafilePlayer::TextAdvances(const TMetaText& t, const QString& text,
                                     const QFontMetricsF& metrics, const TTextFont& font,
                                     std::vector<double>& advances) {
    const double scale = font.dxScale / font.correction; // logical units to font pixels
    double width = 0;
    if (!t.dx.empty()) {
        advances.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const double dx = i < qsizetype(t.dx.size()) ? t.dx[i] : 0;
            advances.push_back(dx * scale);
            width += advances.back();
        }
    } else if (m_dc.charExtra != 0 || m_dc.breakCount > 0) {
        // SetTextCharacterExtra and SetTextJustification, in logical units like advances.
        const double perBreak = m_dc.breakCount > 0 ? m_dc.breakExtra / m_dc.breakCount : 0;
        advances = SpacedAdvances(text, metrics, m_dc.charExtra * scale, perBreak * scale);
        for (double advance : advances)
            width += advance;
    } else {
        width = metrics.horizontalAdvance(text);
    }
    return width;
}

// TA_UPDATECP: the current position moves along by the run's width.
void TMetafilePlayer::AdvancePosition(double width, const TTextFont& font) {
    const quint32 horizontal = m_dc.textAlign & TA_HORIZONTAL_MASK;
    const double moved = width * font.correction / font.dxScale;
    const double step = horizontal == TA_RIGHT ? -moved : horizontal == TA_CENTER ? 0 : moved;
    if (Finite(step))
        m_dc.position.rx() += step;
}

// The rectangle's fill and clip, the background and the glyphs, one by one where the
// record gives advances.
void TMetafilePlayer::DrawTextRun(const TMetaText& t, const QString& text, const TTextRun& run) {
    bool clipped = false;
    if (t.rect && (t.options & (ETO_OPAQUE | ETO_CLIPPED))) {
        const QRegion box = DeviceRect(*t.rect);
        if (t.options & ETO_OPAQUE) {
            for (const QRect& r : box)
                m_painter->fillRect(r, QColor(m_dc.bkColor));
        }
        if (t.options & ETO_CLIPPED) {
            m_painter->save();
            m_painter->setClipRegion(box, Qt::IntersectClip);
            clipped = true;
        }
    }
    if (!text.isEmpty()) {
        const QFontMetricsF& metrics = run.metrics;
        double x = run.origin.x();
        const double baseline = run.origin.y();
        m_painter->setTransform(run.toDevice);
        if (m_dc.bkMode == OPAQUE)
            m_painter->fillRect(QRectF(std::min(x, x + run.width), baseline - metrics.ascent(),
                                       std::abs(run.width), metrics.ascent() + metrics.descent()),
                                QColor(m_dc.bkColor));
        m_painter->setFont(run.font);
        m_painter->setPen(QColor(m_dc.textColor));
        if (run.advances.empty()) {
            m_painter->drawText(QPointF(x, baseline), text);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() &&
                                  text[i + 1].isLowSurrogate();
                m_painter->drawText(QPointF(x, baseline), text.mid(i, pair ? 2 : 1));
                x += run.advances[i];
                if (pair)
                    x += run.advances[++i];
            }
        }
    }
    if (clipped)
        m_painter->restore();
}

void TMetafilePlayer::Text(const TMetaText& t) {
    Charge(t.text.size() + 1);
    const bool updatePosition = m_dc.textAlign & TA_UPDATECP;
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
    TTextFont font;
    if (Exhausted() || !TextFont(t, font))
        return;
    const QTransform toDevice =
        font.glyph * QTransform::fromTranslate(anchor.x(), anchor.y()) * m_base;
    double largest;
    if (!GlyphsDrawable(toDevice * m_painter->deviceTransform(), font.font, font.pixelSize,
                        largest))
        return;

    const QString text = t.text.left(MaxTextLength);
    TTextRun run{font.font, QFontMetricsF(font.font), toDevice, 0, QPointF(), {}};
    run.width = TextAdvances(t, text, run.metrics, font, run.advances);
    if (!Finite(run.width) || std::abs(run.width) > CoordinateLimit)
        return;
    run.origin = AlignedOrigin(m_dc.textAlign, run.width, run.metrics);
    if (updatePosition)
        AdvancePosition(run.width, font);
    if (!PreparePainter())
        return;
    const double cellArea =
        std::abs(run.width) * (run.metrics.ascent() + run.metrics.descent()) * largest * largest;
    Charge(static_cast<qint64>(std::min(cellArea, 1e12)) / PixelsPerUnit);
    DrawTextRun(t, text, run);
}
