/*
 * Runs the card game on the grid and turn state that kaarten.h declares. NieuwSpel turns the cells
 * to the back, mixes the cards through Schud and resets the turn; KaartGeklikt then carries each
 * click through the turn, and AllesOmgedraaid decides when the closing messages come. Message
 * boxes let other events in while a turn is half done, so a deal counter is compared after a box
 * before the grid is touched again. The draws go through a replaceable source, which ZetToeval
 * sets.
 */
#include "spel.h"

#include "toolkit/dialogs.h"
#include "toolkit/image.h"

#include <chrono>
#include <random>
#include <utility>

namespace {

class TKlokToeval : public TToeval {
public:
    void Zaai() override {
        const auto tikken = std::chrono::steady_clock::now().time_since_epoch().count();
        // The cast keeps the low 32 bits of the tick count, the part that changes fastest.
        m_generator.seed(static_cast<std::uint32_t>(tikken));
    }
    std::int32_t Trek(std::int32_t grens) override {
        // The distribution includes both its ends, hence the minus one: a grens of 4 gives 0 to 3.
        // A grens below 1 would leave an empty range, which the distribution does not allow.
        return std::uniform_int_distribution<std::int32_t>(0, grens - 1)(m_generator);
    }

private:
    std::mt19937 m_generator;
};

TKlokToeval KlokToeval;
// Never null, since ZetToeval puts the clock source in place of a null; Schud relies on that.
TToeval* Toeval = &KlokToeval;

// Counts the deals, so that a turn that waited in a message box can tell that the grid was
// dealt again meanwhile.
unsigned Delingen = 0;

// A cell that is still null is passed over, so the rules also run before or without a window.
void ToonKaart(int rij, int kolom, const TPicture* plaatje) {
    if (TImage* cel = Cellen[rij][kolom])
        cel->SetPicture(plaatje);
}

} // namespace

TToeval* ZetToeval(TToeval* toeval) {
    return std::exchange(Toeval, toeval ? toeval : &KlokToeval);
}

// Also holds when both references name the same card, which Schud can draw: the copy taken first
// is put back unchanged.
void Wissel(TKaart& a, TKaart& b) {
    TKaart tijdelijk = a;
    a = b;
    b = std::move(tijdelijk);
}

void Schud() {
    Toeval->Zaai();
    for (int i = 0; i < Rijen; ++i) {
        for (int j = 0; j < Kolommen; ++j) {
            // The column is drawn before the row, in separate statements that fix the order. A
            // scripted source depends on it: draws of 3 and then 1 at the first position exchange
            // [0][0] with [1][3].
            const std::int32_t kolom = Toeval->Trek(Kolommen);
            const std::int32_t rij = Toeval->Trek(Rijen);
            Wissel(Kaarten[i][j], Kaarten[rij][kolom]);
        }
    }
}

void NieuwSpel() {
    for (int i = 0; i < Rijen; ++i)
        for (int j = 0; j < Kolommen; ++j)
            ToonKaart(i, j, Achterkant);
    for (auto& rij : Kaarten)
        for (TKaart& kaart : rij)
            kaart.Omgedraaid = false;
    Schud();
    // Tells a KaartGeklikt still waiting in a message box that its cards are no longer the ones on
    // the grid.
    ++Delingen;
    EenOpen = false;
    EersteRij = -1;
    EersteKolom = -1;
    Beurten = 0;
}

bool AllesOmgedraaid() {
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij)
            if (!kaart.Omgedraaid)
                return false;
    return true;
}

// The position indexes the grid unchecked, so it must lie within Rijen and Kolommen. A first card
// only opens the turn; the second closes it and counts one in Beurten, whether or not the names
// match.
void KaartGeklikt(TPlaats plaats) {
    const int r = plaats.Rij;
    const int k = plaats.Kolom;
    TKaart& kaart = Kaarten[r][k];
    if (!kaart.Omgedraaid) {
        if (!EenOpen) {
            EersteRij = r;
            EersteKolom = k;
            kaart.Omgedraaid = true;
            ToonKaart(r, k, kaart.Plaatje);
            EenOpen = true;
        } else {
            kaart.Omgedraaid = true;
            ToonKaart(r, k, kaart.Plaatje);
            // The box below runs an event loop: should the grid be dealt again behind it,
            // the rest of this turn is moot and must not touch the new game.
            const int eersteRij = EersteRij;
            const int eersteKolom = EersteKolom;
            const unsigned deling = Delingen;
            TKaart& eerste = Kaarten[eersteRij][eersteKolom];
            if (eerste.Naam == kaart.Naam) {
                ShowMessage(QStringLiteral("Oléééééé!"));
                if (deling != Delingen)
                    return;
            } else {
                ShowMessage(QStringLiteral("Jammer, maar helaas!"));
                if (deling != Delingen)
                    return;
                ToonKaart(eersteRij, eersteKolom, Achterkant);
                eerste.Omgedraaid = false;
                ToonKaart(r, k, Achterkant);
                kaart.Omgedraaid = false;
            }
            EenOpen = false;
            EersteRij = -1;
            EersteKolom = -1;
            ++Beurten;
        }
    }
    // Also reached by a click on a card that is already up, so clicking in a finished game shows
    // the closing messages again.
    if (AllesOmgedraaid()) {
        const unsigned deling = Delingen;
        ShowMessage(QStringLiteral("Goed zo, je geheugen heeft je niet in de steek gelaten!"));
        if (deling != Delingen)
            return;
        ShowMessage(QStringLiteral("In totaal heb je ") + QString::number(Beurten) +
                    QStringLiteral(" beurten gebruikt"));
    }
}
