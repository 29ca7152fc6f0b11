#pragma once

// A deck folder as Tweelo sees it: the card list "plaatjes.txt", the twelve faces it names and
// the back "plaatjes/achterkant.jpg". The check reads the folder with the game's own reader
// and picture readers, so an error is worded exactly as the game's error box words it; it
// also names what the game never checks but a player runs into (a name that is no pair, a
// face of the wrong size). It opens nothing for writing.

#include "game/kaarten.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// A card is this many pixels square: the game draws a face unscaled at the cell's top-left.
inline constexpr int KaartZijde = 105;
inline constexpr int DekKaarten = 12;
inline constexpr int DekRegels = 2 * DekKaarten;

inline const QByteArray KaartenlijstNaam = "plaatjes.txt";
inline const QByteArray AchterkantPad = "plaatjes/achterkant.jpg";

enum class TErnst {
    Opmerking,    // worth knowing, harmless
    Waarschuwing, // the game loads the deck, but a player would stumble on it
    Fout,         // the game shows an error box
};

struct TBevinding {
    TErnst Ernst;
    QString Bestand; // "plaatjes.txt", a face's path, or empty for the folder itself
    int Regel;       // line in the card list counted from 1; 0 when none
    QString Tekst;
};

struct TDekKaart {
    QByteArray Naam;
    QByteArray Pad;
    int Regel = 0; // the name's line
    // The face as the game draws it into a card cell: 105×105, transparent where the picture
    // leaves the cell uncovered. Null when the picture did not load or draw.
    QImage Gezicht;
};

struct TDekVerslag {
    QString Map;
    QList<TDekKaart> Kaarten; // in the order of the list, as far as it could be read
    QImage Achterkant;        // as drawn, or null
    QList<TBevinding> Bevindingen;
    // The folder could not be looked at (missing, no folder, not to be entered): the one
    // finding, an error, says why, and nothing is known of a deck in it.
    bool NietTeControleren = false;

    bool HeeftFouten() const;
    // 0: the game loads the deck and it can be won; 1: warnings only; 2: the game shows an error
    // (or the folder could not be checked).
    int AfsluitCode() const;
};

// Checks the deck in `map`, its paths resolved there as the game resolves them in its working
// directory; the working directory stays as it is. JPEG pictures are read as the game reads
// them, whether or not the program started the JPEG module. `geheugen` is what
// the deck's files may hold between them, as in the game. Whatever the deck holds, every
// failure is a finding: it never throws.
TDekVerslag ControleerDek(const QString& map, qint64 geheugen = DekGeheugen);

// "plaatjes.txt:6: fout: ..." as a compiler words it, so that editors can jump to the line.
// Control characters are shown escaped, as Zichtbaar does.
QString BevindingRegel(const TBevinding& bevinding);
// One sentence on what the game will make of the deck.
QString Samenvatting(const TDekVerslag& verslag);
