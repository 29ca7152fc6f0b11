#pragma once

// The device context that WMF and EMF records drive, drawing on a QPainter. Coordinates in its
// calls are logical units of the file; it maps them the way the original platform does (map
// mode, window and viewport, world transform) onto the picture's pixels.

#include "base/windows1252.h"

#include <QByteArrayView>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QRgb>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;
class QPen;
class QBrush;

namespace Gdi {
enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};
enum : quint32 {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7,
    PS_ALTERNATE = 8,
    PS_STYLE_MASK = 0x0F,
};
enum : quint32 {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6,
};
enum : quint32 {
    TA_UPDATECP = 1,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_HORIZONTAL_MASK = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
    TA_VERTICAL_MASK = 24,
};
enum : quint32 {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010,
    ETO_NO_RECT = 0x0100,
    ETO_PDY = 0x2000,
};
enum RegionMode { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { R2_BLACK = 1, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };
enum : quint32 { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
enum : quint32 {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};
} // namespace Gdi

// A rectangle as the records give it: two corners, in any order.
struct TBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct TMetaPen {
    enum class Kind {
        Classic,   // CreatePen: width in logical units, 0 for one pixel; styles only when thin
        Cosmetic,  // an extended pen without PS_GEOMETRIC: one pixel whatever the width
        Geometric, // an extended geometric pen: styles scale with the width
    };
    Kind kind = Kind::Classic;
    quint32 style = Gdi::PS_SOLID; // with end cap and join bits
    double width = 0;
    QRgb color = qRgb(0, 0, 0);
    QList<double> dashes; // PS_USERSTYLE
};

struct TMetaBrush {
    quint32 style = Gdi::BS_SOLID;
    QRgb color = qRgb(255, 255, 255);
    quint32 hatch = 0;
    // A pattern brush: its bitmap in the file, decoded when first used.
    QByteArrayView info; // the DIB header, and for a packed DIB everything
    QByteArrayView bits; // null for a packed DIB
    quint32 usage = Gdi::DIB_RGB_COLORS;
    quint32 key = 0; // for the cache of decoded bitmaps
};

struct TMetaFont {
    qint32 height = 0; // 0: the default size
    qint32 width = 0;
    qint32 escapement = 0; // tenths of a degree, counterclockwise
    qint32 weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 pitchAndFamily = 0;
    QString face;
};

struct TMetaObject {
    enum class Kind { Pen, Brush, Font, Palette, Region, Other };
    Kind kind = Kind::Other;
    TMetaPen pen;
    TMetaBrush brush;
    TMetaFont font;
    QList<QRgb> palette;
    QRegion region; // logical units
};

struct TMetaText {
    QPointF reference;
    QString text;
    std::vector<double> dx; // advance of each character in logical units; empty: the font's
    quint32 options = 0;
    std::optional<TBox> rect;
    bool advanced = false; // EMF GM_ADVANCED: the world transform turns and shears the text
};

struct TMetaBlit {
    TBox dest; // left, top and right, bottom in logical units; reversed edges mirror
    // Instead of `dest`: the corners that the source's top-left, top-right and bottom-left
    // go to, in logical units (PlgBlt).
    std::optional<std::array<QPointF, 3>> corners;
    QRectF source; // in bitmap pixels from its top-left; empty: the whole bitmap
    QImage image;  // null for raster operations without a source
    quint32 rop = Gdi::SRCCOPY;
    int constantAlpha = 255;
};

namespace PlayerDetail {
struct TRasterOp;
}

class TMetafilePlayer {
public:
    struct Setup {
        QPainter* painter = nullptr; // null: follow the records without drawing (measuring)
        QRect visible;               // the part that is drawn
        QTransform deviceToOutput;   // reference device pixels to output pixels
        double pixelsPerMmX = 96 / 25.4;
        double pixelsPerMmY = 96 / 25.4;
        int objectCount = 0;
        bool enhanced = false;
        QHash<quint32, QImage>* bitmaps = nullptr;
    };

    explicit TMetafilePlayer(const Setup& setup);
    ~TMetafilePlayer();
    TMetafilePlayer(const TMetafilePlayer&) = delete;
    TMetafilePlayer& operator=(const TMetafilePlayer&) = delete;

    // The work left: every record and every point and pixel drawn spends some; playing stops
    // when none is left.
    bool Exhausted() const { return m_budget <= 0; }
    // Counts a bitmap of `pixels` about to be decoded against this drawing's share of
    // decoding; false when it is beyond it.
    bool AffordBitmap(qint64 pixels);
    void Charge(qint64 cost) { m_budget -= cost; }

    // The window (logical units) and viewport (device units) that the picture starts with (WMF).
    void SetInitialWindow(const QRectF& window, const QRectF& viewport);
    // The box, in output pixels, around every point drawn (measuring).
    QRectF MeasuredBounds() const { return m_measured; }

    // State.
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF p);
    void SetWindowExt(QPointF extent);
    void SetViewportOrg(QPointF p);
    void SetViewportExt(QPointF extent);
    void OffsetWindowOrg(QPointF d);
    void OffsetViewportOrg(QPointF d);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const QTransform& t);
    void ModifyWorldTransform(const QTransform& t, quint32 mode);
    void SaveDC();
    void RestoreDC(int which);
    void SetTextColor(quint32 colorRef);
    void SetBkColor(quint32 colorRef);
    void SetBkMode(int mode);
    void SetPolyFillMode(int mode);
    void SetRop2(int rop2);
    void SetTextAlign(quint32 align);
    void SetTextCharExtra(double extra);
    void SetTextJustification(double extra, int breaks);
    void SetArcDirection(bool clockwise);
    void SetMiterLimit(double limit);
    void MoveTo(QPointF p);
    QRgb Color(quint32 colorRef) const;

    // Objects. `index` < 0: the lowest free slot (WMF).
    void AddObject(int index, TMetaObject object);
    void SelectObject(quint32 index);      // a WMF index or an EMF index with stock objects
    void SelectStockObject(quint32 index); // an EMF stock object, the high bit cleared
    void DeleteObject(quint32 index);
    const TMetaObject* Object(quint32 index) const;

    // Drawing.
    void LineTo(QPointF p);
    void Polyline(const std::vector<QPointF>& points);
    void PolylineTo(const std::vector<QPointF>& points);
    void Polygon(const std::vector<QPointF>& points);
    void PolyPolygon(const std::vector<std::vector<QPointF>>& polygons);
    void PolyPolyline(const std::vector<std::vector<QPointF>>& polylines);
    void PolyBezier(const std::vector<QPointF>& points);
    void PolyBezierTo(const std::vector<QPointF>& points);
    void PolyDraw(const std::vector<QPointF>& points, const std::vector<quint8>& types);
    void Rectangle(const TBox& box);
    void RoundRect(const TBox& box, QSizeF corner);
    void Ellipse(const TBox& box);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void Arc(ArcKind kind, const TBox& box, QPointF start, QPointF end);
    void AngleArc(QPointF center, double radius, double startAngle, double sweepAngle);
    void SetPixel(QPointF p, quint32 colorRef);
    void Text(const TMetaText& text);
    void Blit(const TMetaBlit& blit);
    void FillRegion(const QRegion& logical, const TMetaBrush* brush); // null: the current brush
    void FrameRegion(const QRegion& logical, const TMetaBrush& brush, QSizeF size);
    void InvertRegion(const QRegion& logical);
    void GradientRect(const TBox& box, QRgb from, QRgb to, bool vertical);
    void GradientTriangle(const std::array<QPointF, 3>& corners, const std::array<QRgb, 3>& colors);

    // A DIB from the file, decoded once per picture and kept under `key`. `bits` with a null
    // pointer: a packed DIB, its pixels after the header and colours in `info`.
    QImage Bitmap(quint32 key, QByteArrayView info, QByteArrayView bits, quint32 usage,
                  bool keepAlpha = false);

    // Clipping.
    void IntersectClipRect(const TBox& box);
    void ExcludeClipRect(const TBox& box);
    void SelectClipRegion(const TMetaObject* region); // WMF: null or no region resets
    void ExtSelectClipRegion(const std::optional<QRegion>& deviceRegion, int mode);
    void OffsetClipRegion(QPointF d);
    void SelectClipPath(int mode);

    // Paths (EMF).
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();

private:
    struct DeviceContext {
        int mapMode = Gdi::MM_TEXT;
        QPointF windowOrg{0, 0};
        QPointF windowExt{1, 1};
        QPointF viewportOrg{0, 0};
        QPointF viewportExt{1, 1};
        QTransform world;
        TMetaPen pen;
        TMetaBrush brush;
        TMetaFont font;
        QList<QRgb> palette;
        QRgb textColor = qRgb(0, 0, 0);
        QRgb bkColor = qRgb(255, 255, 255);
        int bkMode = Gdi::OPAQUE;
        int polyFillMode = Gdi::ALTERNATE;
        int rop2 = Gdi::R2_COPYPEN;
        quint32 textAlign = 0;
        double charExtra = 0;  // logical units after every character
        double breakExtra = 0; // logical units shared by the spaces of a text
        int breakCount = 0;
        bool clockwise = false;
        double miterLimit = 10;
        QPointF position;
        std::optional<QRegion> clip; // output pixels; none: the whole picture
    };

    void SetMapping(QPointF& field, QPointF value, bool extent);
    const QTransform& Transform();
    QPointF Map(QPointF p);
    bool AxisAligned();
    bool DeviceBox(const TBox& box, QRectF& rect);
    QPainterPath
    BoxPath(const TBox& box,
            const std::function<void(QPainterPath&, const QRectF&, bool onDevice)>& shape);
    bool ArcGeometry(const TBox& box, QPointF start, QPointF end, bool clockwise, QRectF& rect,
                     double& startAngle, double& sweep, bool& onDevice);
    QRegion DeviceRegion(const QRegion& logical);
    QRegion DeviceRect(const TBox& box);
    QRegion Everything() const;
    void SetClip(std::optional<QRegion> clip);
    // Combines `region` with the clip as the RGN_* mode says.
    void CombineClip(const QRegion& region, int mode);

    // Text, step by step.
    struct TTextFont {
        QFont font;
        QTransform glyph;      // font pixels at the reference point to output pixels
        double dxScale = 1;    // logical units to font pixels, before the correction
        double correction = 1; // the wanted size over the whole pixel size
        int pixelSize = 1;
    };
    struct TTextRun {
        QFont font;
        QFontMetricsF metrics;
        QTransform toDevice;
        double width = 0;
        QPointF origin;               // of the run from the reference point, in font pixels
        std::vector<double> advances; // empty: the font's own
    };
    bool TextFont(const TMetaText& t, TTextFont& out);
    double TextAdvances(const TMetaText& t, const QString& text, const QFontMetricsF& metrics,
                        const TTextFont& font, std::vector<double>& advances);
    void AdvancePosition(double width, const TTextFont& font);
    void DrawTextRun(const TMetaText& t, const QString& text, const TTextRun& run);

    QPainterPath PolyPath(const std::vector<std::vector<QPointF>>& runs, bool closed);
    void Emit(const QPainterPath& path, bool fill, bool stroke);
    void AddToPath(const QPainterPath& path, bool continues);
    void Render(const QPainterPath& path, bool fill, bool stroke);
    void RenderPathCommand(bool fill, bool stroke);
    void FillDeviceRegion(const QRegion& region, const QBrush& brush, int compositionMode);
    void BlitWithoutBitmap(const TBox& dest, const PlayerDetail::TRasterOp& op);
    bool BlitPlacement(const TMetaBlit& blit, const QRectF& asked, const QRectF& part,
                       QTransform& placement);
    bool MakePen(QPen& pen, QPen& gapPen, double& width);
    bool MakeBrush(const TMetaBrush& source, QBrush& brush);
    int RopCompositionMode() const;
    bool PreparePainter();
    double PenWidthOnDevice();
    void Measure(const QRectF& bounds);

    Setup m_setup;
    QPainter* m_painter = nullptr;
    QTransform m_base; // the painter's transform for output pixels
    bool m_rasterOps = false;
    qint64 m_budget;
    qint64 m_decodedPixels = 0;
    qint64 m_cachedPixels = 0;
    QRectF m_measured;

    DeviceContext m_dc;
    std::vector<DeviceContext> m_saved;
    QTransform m_transform; // logical units to output pixels, from m_dc
    bool m_transformValid = false;
    bool m_clipDirty = false;

    std::vector<std::unique_ptr<TMetaObject>> m_objects; // pointers: a table may be 65535 long
    std::set<int> m_freeSlots;                           // freed WMF slots below m_objects.size()

    bool m_inPath = false;
    bool m_pathMoved = false; // the figure starts at the current position
    QPainterPath m_path;      // output pixels
};
