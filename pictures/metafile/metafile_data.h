#pragma once

// What the metafile reader keeps of a file, shared by the WMF and EMF parts and the player.

#include "pictures/byte_reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRectF>
#include <QTransform>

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
    TMetafileData(Kind kind, const QByteArray& bytes) : kind(kind), bytes(bytes) {}

    Kind kind;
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

// The checked reader over one record, which also tells a bad record from one that asks for
// more than the limits allow.
class TRecordReader : public TByteReader {
public:
    using TByteReader::TByteReader;

    // A count beyond the limits for hostile files.
    void Refuse() {
        Fail();
        m_refused = true;
    }
    TRecordStatus Status() const {
        return m_refused ? TRecordStatus::Refused
               : Ok()    ? TRecordStatus::Played
                         : TRecordStatus::Skipped;
    }

private:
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
