#pragma once

// Making a deck from six pictures: each face a centred square of its picture scaled to a card,
// written as baseline JPEG without chroma subsampling, with a card list that holds every card
// twice. A deck is made in a hidden folder beside its place and renamed into place when it is
// complete and checked, so that a failure leaves nothing half made.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

inline constexpr int DekParen = 6;

struct TKaartOntwerp {
    QString Naam;
    QImage Gezicht; // any size; made into a card face when written
};

struct TDekOpdracht {
    QString Map;
    QList<TKaartOntwerp> Kaarten; // exactly six
    QImage Achterkant;            // null: Tweelo's own back
    bool Overschrijven = false;   // replace a deck that is already there
};

// Reads a picture in any format Qt's readers know, turned upright as its camera meant it.
// Throws Exception with a Dutch message when it cannot.
QImage LeesFoto(const QString& pad);

// The card face made of `foto`: its centred square, scaled to 105×105 with smoothing, on white
// where the picture is transparent. Opaque RGB.
QImage KaartVan(const QImage& foto);

// A baseline JPEG of `beeld` with every colour component at full resolution: thin lines and
// small text on a card stay sharp.
QByteArray JPEGVan(const QImage& beeld, int kwaliteit = 92);

// The name a picture gives its card by default: its file name without the extension.
QString NaamVanBestand(const QString& pad);

// Tweelo's own card back.
QImage StandaardAchterkant();

// Why `namen` cannot name the six pairs, or empty when they can.
QString NamenFout(const QStringList& namen);

// True when `map` already holds a card list.
bool IsDek(const QString& map);

// Writes the deck. Throws Exception with a Dutch message; then nothing at `opdracht.Map` has
// changed. Needs the JPEG entries in the picture format table, for the check at the end.
void MaakDek(const TDekOpdracht& opdracht);
// Whether MaakDek may write to `map`: throws what it would say when not (a file in the way, a
// folder that holds more than a deck, a deck not to be replaced). True when `map` exists.
bool ControleerDoel(const QString& map, bool overschrijven);
