#pragma once

// The game: the twelve cards, dealing, and the rules of a turn. Procedural on purpose: one
// module with its state at module level and small procedures that the window's handlers call.
// The state and the reading of a deck are in kaarten.h, which needs no window.

#include "kaarten.h"

#include <cstdint>

// A grid position, as a cell's click passes it.
struct TPlaats {
    std::int32_t Rij;
    std::int32_t Kolom;
};

void Wissel(TKaart& a, TKaart& b);
// Twelve exchanges, each visited position with a partner drawn from the whole grid.
void Schud();
// Deals: every cell shows the back, every card face down, the grid mixed, a fresh turn state.
void NieuwSpel();
bool AllesOmgedraaid();
void KaartGeklikt(TPlaats plaats);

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
