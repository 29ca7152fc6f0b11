#pragma once

// What the metafile reader keeps of a file, shared by the WMF and EMF parts and the player.

#include <QByteArray>
#include <QByteArrayView>
#include <QRectF>
#include <QTransform>

#include <cstring>
#include <vector>

// Limits for hostile files. A card face needs a few hundred records; these leave room for
// anything drawn by hand and stop files made to exhaust memory or time.
inline constexpr qsizetype MaxMetafileRecords = 1 << 22;
inline constexpr qint64 MaxMetafilePolyPoints = 1 << 20; // in one record, all polygons together
inline constexpr int MaxMetafileSaveDepth = 1000;

struct TMetafileRecord {
    quint32 offset = 0; // from the file's start
    quint32 size = 0;   // in bytes, with its header
    quint32 type = 0;   // a WMF record's function number or an EMF record's type
};

struct TMetafileData {
    enum class Kind { Wmf, Emf };
    Kind kind = Kind::Wmf;
    QByteArray bytes;
    std::vector<TMetafileRecord> records;
    int width = 0; // the part that is shown: a picture larger than the side limit is cut
    int height = 0;
    int objectCount = 0; // size of the object table the header asks for

    // The device the records address and where its pixels fall on the picture. An EMF's device
    // is its reference device; a placeable WMF's is its bounding box in the header's units; a
    // plain WMF's is the picture itself.
    QTransform deviceToOutput;
    // WMF: the window (logical units) and the viewport (device units) that play starts with.
    QRectF window;
    QRectF viewport;
    // EMF: the reference device's pixels per millimetre.
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
};

// What decoding one record found: played (or fit to play), skipped for bad parameters, or a
// count past the limits above, which refuses the whole file.
enum class TRecordStatus { Played, Skipped, Refused };

// Reads little-endian numbers from one record. A read past the record's end gives 0 and
// marks the reader failed, so that decoding a record once is also its test.
class TRecordReader {
public:
    TRecordReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    // A count beyond the limits for hostile files.
    void Refuse() {
        m_ok = false;
        m_refused = true;
    }
    TRecordStatus Status() const {
        return m_refused ? TRecordStatus::Refused
               : m_ok    ? TRecordStatus::Played
                         : TRecordStatus::Skipped;
    }
    qint64 Size() const { return m_bytes.size(); }
    bool Has(qint64 at, qint64 length) const {
        return at >= 0 && length >= 0 && at <= Size() && length <= Size() - at;
    }
    bool Need(qint64 at, qint64 length) {
        if (!Has(at, length))
            m_ok = false;
        return m_ok;
    }

    quint8 U8(qint64 at) { return Need(at, 1) ? Byte(at) : 0; }
    quint16 U16(qint64 at) {
        return Need(at, 2) ? static_cast<quint16>(Byte(at) | Byte(at + 1) << 8) : 0;
    }
    qint16 I16(qint64 at) { return static_cast<qint16>(U16(at)); }
    quint32 U32(qint64 at) {
        if (!Need(at, 4))
            return 0;
        return static_cast<quint32>(Byte(at)) | static_cast<quint32>(Byte(at + 1)) << 8 |
               static_cast<quint32>(Byte(at + 2)) << 16 | static_cast<quint32>(Byte(at + 3)) << 24;
    }
    qint32 I32(qint64 at) { return static_cast<qint32>(U32(at)); }
    float F32(qint64 at) {
        const quint32 bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QByteArrayView Bytes(qint64 at, qint64 length) {
        return Need(at, length) ? m_bytes.sliced(at, length) : QByteArrayView();
    }
    QByteArrayView From(qint64 at) { return Need(at, 0) ? m_bytes.sliced(at) : QByteArrayView(); }

private:
    quint8 Byte(qint64 at) const { return static_cast<quint8>(m_bytes[at]); }

    QByteArrayView m_bytes;
    bool m_ok = true;
    bool m_refused = false;
};

class TMetafilePlayer;

// A picture's side in pixels as the file states it, cut to the side limit: the card shows the
// top-left part, and drawing allocates only what is visible.
int ShownSide(double pixels);

// Read and test a whole file of each kind; they throw EInvalidGraphic when it is not valid:
// a broken header or record framing, or a count past the limits. A record whose parameters
// are bad is kept and skipped when played.
TMetafileData ParseWmf(const QByteArray& bytes);
TMetafileData ParseEmf(const QByteArray& bytes);
// Decodes one record and, given a player, plays it.
using TRecordDecoder = TRecordStatus (*)(const TMetafileData&, const TMetafileRecord&,
                                         TMetafilePlayer*);
// Decodes every record once at load; a count past the limits refuses the file.
void CheckRecords(const TMetafileData& data, TRecordDecoder decode);
// Plays the records until the player's work is spent.
void PlayRecords(const TMetafileData& data, TMetafilePlayer& player, TRecordDecoder decode);

// Play every record on `player`; records it cannot use are passed over.
void PlayWmf(const TMetafileData& data, TMetafilePlayer& player);
void PlayEmf(const TMetafileData& data, TMetafilePlayer& player);

[[noreturn]] void InvalidMetafile();
