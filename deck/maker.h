#pragma once

// Making a deck from six pictures: each face a centred square of its picture scaled to a card,
// written as baseline JPEG without chroma subsampling, with a card list that holds every card
// twice. The game pairs cards by name, so a pair may show two faces: a picture and its word,
// or two pictures that belong together. A deck is made in a hidden folder beside its place and
// renamed into place when it is complete and checked, so that a failure leaves nothing half made.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

struct TDekVerslag;

inline constexpr int DekParen = 6;

struct TKaartOntwerp {
    QString Naam;
    QImage Gezicht;       // any size; made into a card face when written
    QImage TweedeGezicht; // the pair's second card, as Gezicht; null: both cards show Gezicht
};

struct TDekOpdracht {
    QString Map;
    QList<TKaartOntwerp> Kaarten; // exactly six
    QImage Achterkant;            // null: Tweelo's own back
    bool Overschrijven = false;   // replace a deck that is already there
    QStringList Bronnen;          // the files the pictures were read from; never replaced
};

// Reads a picture in any format Qt's readers know, turned upright as its camera meant it. Only a
// regular file is read, whole and at once, so that a pipe cannot hold the tool; a JPEG whose data
// is cut short or corrupt is refused rather than made into a grey card. Throws Exception with a
// Dutch message when it cannot.
QImage LeesFoto(const QString& pad);

// The card face made of `foto`: its centred square, scaled to 105×105 with smoothing, on white
// where the picture is transparent. Opaque RGB.
QImage KaartVan(const QImage& foto);

// A card that shows `woord` (a word or a few) large and centred, dark on a light card: wrapped
// between words and made as small as it must be to fit. Drawn in DejaVu Sans Bold wherever the
// system's fonts come from, so that a card looks the same on every machine and offscreen.
// Throws Exception when there is nothing to show.
QImage WoordKaart(const QString& woord);

// A baseline JPEG of `beeld` with every colour component at full resolution: thin lines and
// small text on a card stay sharp.
QByteArray JPEGVan(const QImage& beeld, int kwaliteit = 92);

// The name a picture gives its card by default: its file name without the extension.
QString NaamVanBestand(const QString& pad);
// `naam`, or when another pair has it already, "naam 2", "naam 3", ...: two pictures with one
// file name still make two pairs.
QString VrijeNaam(const QString& naam, const QStringList& bezet);
// The default names of six pictures, each after its file.
QStringList NamenVanBestanden(const QStringList& paden);

// A deck as the maker holds it, from what the check read: one pair per name in the order of the
// list, with the face of its first card, and of its second when that is another file. Volledig
// when writing those pairs back keeps every picture the deck shows: six names on two cards
// each, every face loaded, and a back that loaded.
struct TDekParen {
    QList<TKaartOntwerp> Paren; // at most six
    QImage Achterkant;          // null when it did not load
    bool Volledig = false;
};
TDekParen ParenVan(const TDekVerslag& verslag);

// Tweelo's own card back.
QImage StandaardAchterkant();

// Why `namen` cannot name the six pairs, or empty when they can.
QString NamenFout(const QStringList& namen);

// True when `map` already holds a card list.
bool IsDek(const QString& map);

// The files in the deck folder `map` that replacing it would lose: every file at any depth
// (hidden ones and links too; folders do not count) but the card list, the faces its 24 lines
// name as the game resolves them, and the back. Relative to `map`, sorted; a folder that cannot
// be read is named too, as its contents cannot be known.
QStringList VreemdeBestanden(const QString& map);

// Writes the deck. Throws Exception with a Dutch message; then nothing at `opdracht.Map` has
// changed.
// A deck that is replaced is swapped for the new one in one step where the system can, so that
// the old or the new deck stands at `opdracht.Map` at every moment.
void MaakDek(const TDekOpdracht& opdracht);
// Whether MaakDek may write to `map`: throws what it would say when not (a file in the way, a
// folder that holds more than a deck, a deck not to be replaced, a deck with files of its own
// or one of the `bronnen`). True when `map` exists. Removes first what a run on `map` that was
// cut off left beside it: our own hidden folders that hold nothing but deck files.
bool ControleerDoel(const QString& map, bool overschrijven, const QStringList& bronnen = {});

// What a failure says, in Dutch, whatever was thrown: memory that ran out included.
QString MeldingVan(const std::exception_ptr& fout);
