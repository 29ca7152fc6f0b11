#pragma once

// The game's cards and its state, without a window: the grid, reading a deck into it, and the
// module's shutdown. The deck tools read decks with this part alone; spel.h adds the dealing
// and the turns, which show cards in the cells and messages in boxes.

#include <QByteArray>

#include <cstdint>

class TImage;
class TPicture;

inline constexpr int Rijen = 3;
inline constexpr int Kolommen = 4;

// One card. Always copied whole, so a name travels with its own picture.
struct TKaart {
    QByteArray Naam;         // the pair key, compared byte for byte
    bool Omgedraaid = false; // face up
    TPicture* Plaatje = nullptr;
};

extern TKaart Kaarten[Rijen][Kolommen];
extern TImage* Cellen[Rijen][Kolommen]; // filled by the main window's creation handler
extern TPicture* Achterkant;            // the card back; null until loaded

// The turn.
extern bool EenOpen; // the first card of a turn is up and waits for its partner
extern std::int32_t EersteRij;
extern std::int32_t EersteKolom;
extern std::int32_t Beurten;

// What the files of one deck may hold between them; beyond it loading fails with
// "Out of memory". Files with equal bytes count once.
inline constexpr qint64 DekGeheugen = 512LL * 1024 * 1024;

// Reads "plaatjes.txt" from the working directory and loads every face picture and the back
// picture "plaatjes/achterkant.jpg". Stops at the first failure with its error; what was
// loaded before stays loaded.
void LeesKaarten();

// The module's shutdown: releases names and pictures, and leaves the state as at start-up.
void SpelAfsluiten();
