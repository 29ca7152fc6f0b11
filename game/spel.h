#pragma once

// The game: the twelve cards, dealing, and the rules of a turn. Procedural on purpose: one
// module with its state at module level and small procedures that the window's handlers call.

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

// A grid position, as a cell's click passes it.
struct TPlaats {
    std::int32_t Rij;
    std::int32_t Kolom;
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
void Wissel(TKaart& a, TKaart& b);
// Twelve exchanges, each visited position with a partner drawn from the whole grid.
void Schud();
// Deals: every cell shows the back, every card face down, the grid mixed, a fresh turn state.
void NieuwSpel();
bool AllesOmgedraaid();
void KaartGeklikt(TPlaats plaats);

// The module's shutdown: releases names and pictures, and leaves the state as at start-up.
void SpelAfsluiten();

// Where the shuffle draws from. The game seeds it afresh from a clock at every shuffle; tests
// put their own in its place to script the draws.
class TToeval {
public:
    virtual ~TToeval() = default;
    virtual void Zaai() = 0;
    // A number from 0 to grens - 1.
    virtual std::int32_t Trek(std::int32_t grens) = 0;
};
// Null restores the clock-seeded generator. Returns the source that was in force.
TToeval* ZetToeval(TToeval* toeval);
