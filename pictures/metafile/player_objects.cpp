/*
 * Keeps the table of drawing objects that records refer to by number, and puts the chosen one into
 * the device context `m_dc`. AddObject fills a slot, SelectObject copies the slot's pen, brush,
 * font or palette, and DeleteObject empties it; a selected object therefore stays in effect after
 * its slot is cleared. Regions are the exception, as selecting one changes the clip. Enhanced
 * metafiles can also select stock objects, which come from a constant table and take up no slot.
 */
#include "player.h"

#include "player_detail.h"

#include <iterator>

using namespace Gdi;
using namespace PlayerDetail;

// ---- Objects ----

void TMetafilePlayer::AddObject(int index, TMetaObject object) {
    // A negative index asks the table to choose: a freed slot first, then a new one at the end.
    // With slots 0 to 2 filled and 1 deleted, the next object goes to 1 and the one after it to 3,
    // if objectCount allows.
    if (index < 0) {
        int slot;
        if (!m_freeSlots.empty()) {
            slot = *m_freeSlots.begin();
            m_freeSlots.erase(m_freeSlots.begin());
        } else if (static_cast<int>(m_objects.size()) < m_setup.objectCount) {
            slot = static_cast<int>(m_objects.size());
            m_objects.emplace_back();
        } else {
            return; // the table is full: the object is lost, as on the original
        }
        m_objects[slot] = std::make_unique<TMetaObject>(std::move(object));
        return;
    }
    // This check comes before the resize, so a large index from a record cannot grow the table
    // beyond objectCount.
    if (index >= m_setup.objectCount)
        return;
    // Slots skipped by the resize hold null pointers, which Object() reports just like an index
    // out of range.
    if (index >= static_cast<int>(m_objects.size()))
        m_objects.resize(index + 1);
    m_objects[index] = std::make_unique<TMetaObject>(std::move(object));
}

// The table keeps ownership: the pointer holds only until its slot is filled again or deleted.
const TMetaObject* TMetafilePlayer::Object(quint32 index) const {
    return index < m_objects.size() ? m_objects[index].get() : nullptr;
}

namespace {

// The stock objects of an EMF, by index: what each puts in the device context.
struct TStockObject {
    enum Kind { None, Brush, Pen, Font, Palette } kind;
    QRgb color = 0;
    quint32 style = 0;         // BS_ or PS_ style
    quint8 pitchAndFamily = 0; // fonts
};

constexpr QRgb StockWhite = qRgb(255, 255, 255), StockBlack = qRgb(0, 0, 0);
constexpr quint8 FixedModern = 0x31; // FIXED_PITCH | FF_MODERN
// The position in this table is the stock index, so the unused entry at 9 has to stay or the fonts
// after it would shift.
constexpr TStockObject StockObjects[] = {
    {TStockObject::Brush, StockWhite},             // WHITE_BRUSH
    {TStockObject::Brush, qRgb(0xC0, 0xC0, 0xC0)}, // LTGRAY_BRUSH
    {TStockObject::Brush, qRgb(0x80, 0x80, 0x80)}, // GRAY_BRUSH
    {TStockObject::Brush, qRgb(0x40, 0x40, 0x40)}, // DKGRAY_BRUSH
    {TStockObject::Brush, StockBlack},             // BLACK_BRUSH
    {TStockObject::Brush, StockWhite, BS_NULL},    // NULL_BRUSH
    {TStockObject::Pen, StockWhite},               // WHITE_PEN
    {TStockObject::Pen, StockBlack},               // BLACK_PEN
    {TStockObject::Pen, StockBlack, PS_NULL},      // NULL_PEN
    {TStockObject::None},                          // (9 is not used)
    {TStockObject::Font, 0, 0, FixedModern},       // OEM_FIXED_FONT
    {TStockObject::Font, 0, 0, FixedModern},       // ANSI_FIXED_FONT
    {TStockObject::Font},                          // ANSI_VAR_FONT
    {TStockObject::Font},                          // SYSTEM_FONT
    {TStockObject::Font},                          // DEVICE_DEFAULT_FONT
    {TStockObject::Palette},                       // DEFAULT_PALETTE
    {TStockObject::Font, 0, 0, FixedModern},       // SYSTEM_FIXED_FONT
    {TStockObject::Font},                          // DEFAULT_GUI_FONT
    {TStockObject::Brush, StockWhite},             // DC_BRUSH
    {TStockObject::Pen, StockBlack},               // DC_PEN
};

} // namespace

void TMetafilePlayer::SelectStockObject(quint32 index) {
    if (index >= std::size(StockObjects))
        return;
    const TStockObject& stock = StockObjects[index];
    switch (stock.kind) {
    // Starting from a fresh object keeps fields of the previously selected brush from lingering;
    // pens and fonts are reset the same way.
    case TStockObject::Brush:
        m_dc.brush = TMetaBrush();
        m_dc.brush.color = stock.color;
        m_dc.brush.style = stock.style;
        break;
    case TStockObject::Pen:
        m_dc.pen = TMetaPen();
        m_dc.pen.color = stock.color;
        m_dc.pen.style = stock.style;
        break;
    case TStockObject::Font:
        m_dc.font = TMetaFont();
        m_dc.font.pitchAndFamily = stock.pitchAndFamily;
        break;
    case TStockObject::Palette:
        m_dc.palette.clear();
        break;
    case TStockObject::None:
        break;
    }
}

void TMetafilePlayer::SelectObject(quint32 index) {
    // In an enhanced metafile the top bit marks a stock object and the rest is its index:
    // 0x80000005 selects entry 5, the null brush. Otherwise the whole number is a table index.
    if (m_setup.enhanced && (index & 0x80000000u)) {
        SelectStockObject(index & 0x7FFFFFFFu);
        return;
    }
    const TMetaObject* object = Object(index);
    // An empty slot leaves the device context as it was.
    if (!object)
        return;
    switch (object->kind) {
    case TMetaObject::Kind::Pen:
        m_dc.pen = object->pen;
        break;
    case TMetaObject::Kind::Brush:
        m_dc.brush = object->brush;
        break;
    case TMetaObject::Kind::Font:
        m_dc.font = object->font;
        break;
    case TMetaObject::Kind::Palette:
        m_dc.palette = object->palette;
        break;
    case TMetaObject::Kind::Region:
        // The region is in logical units, so it is mapped with the transform in force now; later
        // transform changes do not move the clip.
        SelectClipRegion(object);
        break;
    case TMetaObject::Kind::Other:
        break;
    }
}

void TMetafilePlayer::DeleteObject(quint32 index) {
    // Deleting an empty slot must do nothing, or a slot could be listed as free when it was never
    // filled.
    if (index >= m_objects.size() || !m_objects[index])
        return;
    m_objects[index].reset();
    // Only tables that choose their own slots need the free list; enhanced records name the index
    // themselves.
    if (!m_setup.enhanced)
        m_freeSlots.insert(static_cast<int>(index));
}
