/*
 * Chooses a WMF or EMF parser from a file's leading bytes, keeps the parsed result, and replays
 * its records through a TMetafilePlayer when drawing. Until a load succeeds the size is zero and
 * Draw returns at once. Copies share the parsed data, while the bitmaps decoded during drawing
 * stay with the object that drew them.
 */
#include "metafile.h"

#include "metafile_data.h"
#include "player.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7;
constexpr quint32 EmfSignature = 0x464D4520;

TMetafileData ParseMetafile(const QByteArray& bytes) {
    TRecordReader r{QByteArrayView(bytes)};
    // Both extensions lead here, so the content decides.
    if (r.Has(0, 4) && r.U32(0) == PlaceableKey)
        return ParseWmf(bytes);
    // 44 bytes reach just past the signature at offset 40.
    if (r.Has(0, 44) && r.U32(0) == 1 && r.U32(40) == EmfSignature)
        return ParseEmf(bytes);
    // A plain WMF header is 18 bytes and gives its own size as 9 words; an EMF's leading 1 fills
    // four bytes, so its second word is 0.
    if (r.Has(0, 18) && (r.U16(0) == 1 || r.U16(0) == 2) && r.U16(2) == 9)
        return ParseWmf(bytes);
    InvalidMetafile();
}

} // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;
TMetafile::TMetafile(const TMetafile& other) : m_data(other.m_data) {}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

void TMetafile::LoadFromBytes(const QByteArray& data) {
    // Parsing comes first: if it throws, the old picture and its bitmaps remain.
    m_data = std::make_shared<const TMetafileData>(ParseMetafile(data));
    // Keys from the old file could match records of the new one.
    m_bitmaps.clear();
}

int TMetafile::Width() const {
    return m_data ? m_data->width : 0;
}
int TMetafile::Height() const {
    return m_data ? m_data->height : 0;
}

void TMetafile::Draw(QPainter& painter, QPoint at, QSize visible) {
    if (!m_data || m_data->width <= 0 || m_data->height <= 0)
        return;
    // A vector picture is drawn at device resolution: Width() by Height() device pixels.
    const qreal ratio = DeviceRatio(painter);
    QRect shown(0, 0, m_data->width, m_data->height);
    if (!visible.isEmpty())
        shown &= QRect(QPoint(0, 0), DeviceLimit(painter, visible));
    if (shown.isEmpty())
        return;

    painter.save();
    painter.translate(at);
    // At ratio 2 this halves the units, making one unit one device pixel; translating first keeps
    // `at` in the caller's units.
    painter.scale(1 / ratio, 1 / ratio);
    painter.setClipRect(shown, Qt::IntersectClip);
    // Shapes with hard edges as the original platform draws them; text as Qt draws it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    try {
        TMetafilePlayer::Setup setup;
        setup.painter = &painter;
        setup.visible = shown;
        setup.objectCount = m_data->objectCount;
        setup.bitmaps = &m_bitmaps;
        setup.deviceToOutput = m_data->deviceToOutput;
        if (m_data->kind == TMetafileData::Kind::Emf) {
            setup.enhanced = true;
            setup.pixelsPerMmX = m_data->pixelsPerMmX;
            setup.pixelsPerMmY = m_data->pixelsPerMmY;
            // The player must be destroyed before the restore below, since its destructor undoes a
            // save of its own.
            TMetafilePlayer player(setup);
            PlayEmf(*m_data, player);
        } else {
            TMetafilePlayer player(setup);
            player.SetInitialWindow(m_data->window, m_data->viewport);
            PlayWmf(*m_data, player);
        }
    } catch (const std::exception&) {
        // Out of memory for some record: what was drawn stays, the rest is left out.
    }
    painter.restore();
}
