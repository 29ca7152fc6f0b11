#include "kaarten.h"

#include "tekstbestand.h"

#include "files/picture.h"

#include <memory>
#include <vector>

TKaart Kaarten[Rijen][Kolommen];
TImage* Cellen[Rijen][Kolommen] = {};
TPicture* Achterkant = nullptr;

bool EenOpen = false;
std::int32_t EersteRij = 0;
std::int32_t EersteKolom = 0;
std::int32_t Beurten = 0;

namespace {

// Every picture the game made; they live until the module shuts down.
std::vector<std::unique_ptr<TPicture>> Plaatjes;

TPicture* NieuwPlaatje() {
    Plaatjes.push_back(std::make_unique<TPicture>());
    return Plaatjes.back().get();
}

} // namespace

void LeesKaarten() {
    // A deck is a folder anyone can hand a player: twelve cards on one large file once held
    // twelve copies of it. Its pictures now share equal files and together ask no more than
    // twice the largest file a picture may be.
    const TLoadBudget budget(DekGeheugen);
    TTekstBestand lijst;
    lijst.Open("plaatjes.txt");
    for (int i = 0; i < Rijen; ++i) {
        for (int j = 0; j < Kolommen; ++j) {
            TKaart& kaart = Kaarten[i][j];
            kaart.Naam = lijst.LeesRegel();
            kaart.Plaatje = NieuwPlaatje();
            kaart.Plaatje->LoadFromFile(lijst.LeesRegel());
            kaart.Omgedraaid = false;
        }
    }
    Achterkant = NieuwPlaatje();
    Achterkant->LoadFromFile("plaatjes/achterkant.jpg");
}

void SpelAfsluiten() {
    for (auto& rij : Kaarten)
        for (TKaart& kaart : rij)
            kaart = TKaart();
    for (auto& rij : Cellen)
        for (TImage*& cel : rij)
            cel = nullptr;
    Achterkant = nullptr;
    Plaatjes.clear();
    EenOpen = false;
    EersteRij = 0;
    EersteKolom = 0;
    Beurten = 0;
}
