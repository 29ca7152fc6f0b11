// The rules: dealing, shuffling, turns and the end of a game, without a window.
#include "files/picture.h"
#include "game/spel.h"
#include "toolkit/dialogs.h"
#include "toolkit/image.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

// A face that says which picture it is.
class Gezicht : public TGraphic {
public:
    explicit Gezicht(int id) : m_id(id) {}
    int Id() const { return m_id; }
    // A clone carries the same id, so a picture that gets copied on its way to a cell is still
    // recognised by Id().
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<Gezicht>(m_id); }
    void LoadFromBytes(const QByteArray&) override {}
    int Width() const override { return 105; }
    int Height() const override { return 105; }
    void Draw(QPainter&, QPoint, QSize) override {}

private:
    int m_id;
};

// Outside the card ids 0 to 11, so a cell showing the back can't be mistaken for one showing a
// card.
constexpr int Achter = 99;
// Not a picture id: the value Id() reports for a cell that holds no Gezicht at all.
constexpr int Leeg = -1;

// Draws from a script, and writes down every bound asked.
class Script : public TToeval {
public:
    // Used up from the front. Once it is empty every draw gives 0, so a test that queues nothing
    // still gets a fixed deal.
    std::deque<int> trekkingen;
    // Grows over all deals of a test and is never cleared, so compare it before dealing again.
    std::vector<int> grenzen;
    int zaaiingen = 0;
    void Zaai() override { ++zaaiingen; }
    // The scripted value is returned without comparing it with the bound; a test must queue values
    // that fit the order in which the shuffle asks.
    std::int32_t Trek(std::int32_t grens) override {
        grenzen.push_back(grens);
        if (trekkingen.empty())
            return 0;
        const int t = trekkingen.front();
        trekkingen.pop_front();
        return t;
    }
};

class Spel : public testing::Test {
protected:
    void SetUp() override {
        // The game keeps its state in globals, so each test closes the game both before and after
        // itself to keep turns and cards from leaking into the next one.
        SpelAfsluiten();
        // Boxes are recorded instead of shown. The handler that was in place is kept, because
        // TearDown has to put it back.
        m_vorige = SetMessageBoxHandler([this](const QString& tekst) {
            berichten.append(tekst);
            // What the player sees behind the box.
            achterDeDoos.append(Toont());
        });
        ZetToeval(&script);
        // The game reaches the cells through these pointers, but the fixture owns the images.
        for (int i = 0; i < Rijen; ++i)
            for (int j = 0; j < Kolommen; ++j)
                Cellen[i][j] = &m_cellen[i][j];
    }
    void TearDown() override {
        // The handler captures this fixture and the generator is one of its members, so both are
        // detached here, before the fixture is destroyed.
        SetMessageBoxHandler(m_vorige);
        ZetToeval(nullptr);
        SpelAfsluiten();
    }

    // Lays the cards out row by row with these names; card k has picture k.
    void Leg(const std::vector<QByteArray>& namen) {
        // Frees the pictures of an earlier layout. The cards point to them without owning them, so
        // all twelve cards are overwritten directly below, before anything reads them.
        m_plaatjes.clear();
        for (int k = 0; k < 12; ++k) {
            auto plaatje = std::make_unique<TPicture>();
            plaatje->SetGraphic(std::make_unique<Gezicht>(k));
            // Four cards to a row: k = 7 lands in row 1, column 3. The list must hold at least
            // twelve names.
            Kaarten[k / 4][k % 4] = TKaart{namen[k], false, plaatje.get()};
            m_plaatjes.push_back(std::move(plaatje));
        }
        m_achter.SetGraphic(std::make_unique<Gezicht>(Achter));
        Achterkant = &m_achter;
    }

    // Deals without mixing: every draw picks the visited position itself.
    void DeelOngeschud() {
        // Queues 24 draws, column before row because the shuffle asks in that order: position
        // (1,2) queues 2, then 1. They go behind whatever is still in the queue, so leftovers from
        // an earlier script would shift every pair.
        for (int i = 0; i < Rijen; ++i)
            for (int j = 0; j < Kolommen; ++j)
                script.trekkingen.insert(script.trekkingen.end(), {j, i});
        NieuwSpel();
    }

    static int Id(const TImage& cel) {
        // The cast gives null for a missing graphic as well as for one of another class; both read
        // as Leeg.
        const auto* g = dynamic_cast<const Gezicht*>(cel.Picture()->Graphic());
        return g ? g->Id() : Leeg;
    }

    // The picture each cell shows, row by row.
    std::vector<int> Toont() const {
        std::vector<int> ids;
        for (const auto& rij : m_cellen)
            for (const TImage& cel : rij)
                ids.push_back(Id(cel));
        return ids;
    }

    // Reads the cards themselves, not the cells, so it gives the arrangement even while every card
    // lies face down. The cards need pictures, so call Leg first.
    static std::vector<int> Volgorde() {
        std::vector<int> ids;
        for (const auto& rij : Kaarten)
            for (const TKaart& kaart : rij)
                ids.push_back(dynamic_cast<const Gezicht*>(kaart.Plaatje->Graphic())->Id());
        return ids;
    }

    // Here k is a position on the table, counted row by row: 7 clicks row 1, column 3. It equals
    // the card's number only after DeelOngeschud.
    static void Klik(int k) { KaartGeklikt({k / 4, k % 4}); }

    Script script;
    QStringList berichten;
    QList<std::vector<int>> achterDeDoos;

private:
    TImage m_cellen[Rijen][Kolommen];
    // Owns the pictures that the cards refer to by plain pointer, so it must outlive their use in
    // a test.
    std::vector<std::unique_ptr<TPicture>> m_plaatjes;
    TPicture m_achter;
    TBoxHandler m_vorige;
};

// Cards 2n and 2n + 1 are partners: 0 with 1, 2 with 3, up to 10 with 11.
const std::vector<QByteArray> Paren = {"A", "A", "B", "B", "C", "C", "D", "D", "E", "E", "F", "F"};
const QString Ole = QStringLiteral("Oléééééé!");
const QString Jammer = QStringLiteral("Jammer, maar helaas!");
const QString GoedZo = QStringLiteral("Goed zo, je geheugen heeft je niet in de steek gelaten!");
QString Totaal(int n) {
    return QStringLiteral("In totaal heb je %1 beurten gebruikt").arg(n);
}

struct KlikCase {
    // Becomes part of the test's name, so it must be unique within the suite and use only ASCII
    // letters, digits and underscores.
    const char* naam;
    std::vector<int> kliks;
    QStringList berichten;
    std::vector<int> toont; // the picture each cell shows
    bool eenOpen;
    // Counts finished turns, hit or miss: clicking 0 and 2 gives 1, while a single open card still
    // gives 0.
    int beurten;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const KlikCase& c, std::ostream* os) {
    *os << c.naam;
}

class Kliks : public Spel, public testing::WithParamInterface<KlikCase> {};

TEST_P(Kliks, GevenDeBerichtenEnDeToestand) {
    const KlikCase& c = GetParam();
    Leg(Paren);
    DeelOngeschud();
    for (int k : c.kliks)
        Klik(k);
    EXPECT_EQ(berichten, c.berichten);
    EXPECT_EQ(Toont(), c.toont);
    EXPECT_EQ(EenOpen, c.eenOpen);
    EXPECT_EQ(Beurten, c.beurten);
    // With no card waiting for its partner, the remembered position must be back at -1, -1.
    if (!EenOpen) {
        EXPECT_EQ(EersteRij, -1);
        EXPECT_EQ(EersteKolom, -1);
    }
}

constexpr int X = Achter;
// Parentheses matter: this makes twelve times X, whereas braces would make a list of the two
// numbers 12 and X.
const std::vector<int> AllesAchter(12, X);
const std::vector<int> AllesOpen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The same numbers as AllesOpen, but meant as clicks: each card is followed directly by its
// partner, giving six turns without a miss.
const std::vector<int> PerfectSpel = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// In spel_met_fouten the pairs of clicks 0-2, 2-4 and 4-6 miss and the other six match, hence 9
// turns. In klik_na_winst the extra click on an open card repeats the two closing messages but
// adds no turn.
INSTANTIATE_TEST_SUITE_P(
    Beurten, Kliks,
    testing::Values(
        KlikCase{"eerste_kaart", {5}, {}, {X, X, X, X, X, 5, X, X, X, X, X, X}, true, 0},
        KlikCase{
            "dezelfde_kaart_twee_keer", {5, 5}, {}, {X, X, X, X, X, 5, X, X, X, X, X, X}, true, 0},
        KlikCase{"paar", {0, 1}, {Ole}, {0, 1, X, X, X, X, X, X, X, X, X, X}, false, 1},
        KlikCase{"geen_paar", {0, 2}, {Jammer}, AllesAchter, false, 1},
        KlikCase{"open_kaart_terwijl_een_beurt_loopt",
                 {0, 1, 4, 0},
                 {Ole},
                 {0, 1, X, X, 4, X, X, X, X, X, X, X},
                 true,
                 1},
        KlikCase{"open_kaart_tussen_beurten",
                 {0, 1, 1},
                 {Ole},
                 {0, 1, X, X, X, X, X, X, X, X, X, X},
                 false,
                 1},
        KlikCase{"perfect_spel",
                 PerfectSpel,
                 {Ole, Ole, Ole, Ole, Ole, Ole, GoedZo, Totaal(6)},
                 AllesOpen,
                 false,
                 6},
        KlikCase{"spel_met_fouten",
                 {0, 2, 0, 1, 2, 4, 2, 3, 4, 6, 4, 5, 6, 7, 8, 9, 10, 11},
                 {Jammer, Ole, Jammer, Ole, Jammer, Ole, Ole, Ole, Ole, GoedZo, Totaal(9)},
                 AllesOpen,
                 false,
                 9},
        KlikCase{"klik_na_winst",
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3},
                 {Ole, Ole, Ole, Ole, Ole, Ole, GoedZo, Totaal(6), GoedZo, Totaal(6)},
                 AllesOpen,
                 false,
                 6}),
    [](const auto& info) { return std::string(info.param.naam); });

TEST_F(Spel, BeideGezichtenZijnTeZienAchterDeDoos) {
    Leg(Paren);
    DeelOngeschud();
    Klik(0);
    Klik(2);
    // Stops the test here if no box came, because the next line reads the first entry of
    // achterDeDoos.
    ASSERT_EQ(berichten, QStringList{Jammer});
    EXPECT_EQ(achterDeDoos[0], (std::vector<int>{0, X, 2, X, X, X, X, X, X, X, X, X}));
}

TEST_F(Spel, DelenMiddenInEenBeurtTeltDieHalveBeurtNiet) {
    Leg(Paren);
    DeelOngeschud();
    Klik(0);
    Klik(1);
    // Now one turn is counted, two cards are matched and a third waits for its partner, so the new
    // deal has all three kinds of state to clear.
    Klik(2);
    DeelOngeschud();
    EXPECT_EQ(Toont(), AllesAchter);
    EXPECT_FALSE(EenOpen);
    EXPECT_EQ(Beurten, 0);
    EXPECT_EQ(EersteRij, -1);
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij)
            EXPECT_FALSE(kaart.Omgedraaid);
}

struct NaamCase {
    const char* naam;
    QByteArray a;
    QByteArray b;
    bool paar;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// NaamCase.
void PrintTo(const NaamCase& c, std::ostream* os) {
    *os << c.naam;
}

class Namen : public Spel, public testing::WithParamInterface<NaamCase> {};

TEST_P(Namen, VormenEenPaarAlleenAlsZeByteVoorByteGelijkZijn) {
    std::vector<QByteArray> namen = Paren;
    // Positions 0 and 2 normally miss, so a match can only come from the two names put in here.
    // The other cards are never clicked.
    namen[0] = GetParam().a;
    namen[2] = GetParam().b;
    Leg(namen);
    DeelOngeschud();
    Klik(0);
    Klik(2);
    EXPECT_EQ(berichten, QStringList{GetParam().paar ? Ole : Jammer});
}

// The last row spells one word in Latin-1 and in UTF-8: it reads the same but the bytes differ, so
// it is no pair. Two empty names do match.
INSTANTIATE_TEST_SUITE_P(Vergelijking, Namen,
                         testing::Values(NaamCase{"gelijk", "Appel", "Appel", true},
                                         NaamCase{"hoofdletter", "Appel", "appel", false},
                                         NaamCase{"spatie_erachter", "Appel", "Appel ", false},
                                         NaamCase{"twee_lege_namen", "", "", true},
                                         NaamCase{"hoge_bytes", "Cr\xe8me", "Cr\xe8me", true},
                                         NaamCase{"ander_codering", "Cr\xe8me", "Cr\xc3\xa8me",
                                                  false}),
                         [](const auto& info) { return std::string(info.param.naam); });

TEST_F(Spel, HetPlaatjeTeltNietVoorEenPaar) {
    // Cards 0 and 2 share a name but have different pictures: a pair.
    std::vector<QByteArray> namen = Paren;
    // Swaps the names of cards 1 and 2, so there are still six proper pairs and only the pictures
    // no longer follow them.
    namen[2] = "A";
    namen[1] = "B";
    Leg(namen);
    DeelOngeschud();
    Klik(0);
    Klik(2);
    EXPECT_EQ(berichten, QStringList{Ole});
}

TEST_F(Spel, DrieKaartenMetEenNaamMakenHetSpelOnwinbaar) {
    // Clicks 0-1 match, 2-3 (A and B) miss and turn back, and 4-5 up to 10-11 match. Cards 2 and 3
    // are left over with different names.
    Leg({"A", "A", "A", "B", "B", "B", "C", "C", "D", "D", "E", "E"});
    DeelOngeschud();
    for (int k = 0; k < 12; ++k)
        Klik(k);
    // A pair of A, then B left with A, ...: every card has been turned, yet two never pair.
    EXPECT_FALSE(AllesOmgedraaid());
    EXPECT_FALSE(berichten.contains(GoedZo));
}

TEST_F(Spel, VierKaartenMetEenNaamVormenTweeParen) {
    Leg({"A", "A", "A", "A", "C", "C", "D", "D", "E", "E", "F", "F"});
    DeelOngeschud();
    for (int k = 0; k < 12; ++k)
        Klik(k);
    // Six matches come first, so the closing messages start at index 6.
    EXPECT_EQ(berichten.count(Ole), 6);
    EXPECT_EQ(berichten.mid(6), (QStringList{GoedZo, Totaal(6)}));
}

// A deal made while a box is open (the box runs an event loop) leaves the turn moot: the new
// game is not touched, and nothing is read outside the grid.
struct DelenAchterDoosCase {
    const char* naam;
    std::vector<int> kliks; // the last click opens the box
    QString doos;           // the box behind which "Deel Opnieuw" is pressed
    QStringList berichten;
};

void PrintTo(const DelenAchterDoosCase& c, std::ostream* os) {
    *os << c.naam;
}

class DelenAchterEenDoos : public Spel, public testing::WithParamInterface<DelenAchterDoosCase> {};

TEST_P(DelenAchterEenDoos, LaatHetNieuweSpelMetRust) {
    const DelenAchterDoosCase& c = GetParam();
    Leg(Paren);
    DeelOngeschud();
    // Replaces the handler from SetUp. The returned one can be ignored, since TearDown restores
    // m_vorige, the handler from before the test.
    SetMessageBoxHandler([this, &c](const QString& tekst) {
        berichten.append(tekst);
        // The deal runs inside the click that opened the box, so the game's code after the box
        // continues with a table that has been dealt anew.
        if (tekst == c.doos)
            DeelOngeschud();
    });
    for (int k : c.kliks)
        Klik(k);
    EXPECT_EQ(berichten, c.berichten);
    EXPECT_EQ(Toont(), AllesAchter);
    EXPECT_FALSE(EenOpen);
    EXPECT_EQ(Beurten, 0);
    EXPECT_EQ(EersteRij, -1);
    EXPECT_EQ(EersteKolom, -1);
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij)
            EXPECT_FALSE(kaart.Omgedraaid);
}

// The goed_zo row ends without the message with the total: after a deal behind that box, the old
// game has nothing more to report.
INSTANTIATE_TEST_SUITE_P(
    Beurten, DelenAchterEenDoos,
    testing::Values(DelenAchterDoosCase{"jammer", {0, 2}, Jammer, {Jammer}},
                    DelenAchterDoosCase{"ole", {0, 1}, Ole, {Ole}},
                    DelenAchterDoosCase{
                        "goed_zo", PerfectSpel, GoedZo, {Ole, Ole, Ole, Ole, Ole, Ole, GoedZo}}),
    [](const testing::TestParamInfo<DelenAchterDoosCase>& info) { return info.param.naam; });

// ---- Dealing and shuffling ----

TEST_F(Spel, EenSchudTrektVierentwintigKeerKolomVoorRij) {
    Leg(Paren);
    NieuwSpel();
    EXPECT_EQ(script.zaaiingen, 1);
    // Twelve positions each ask for a column out of 4 and then a row out of 3, which makes 24
    // bounds.
    std::vector<int> verwacht;
    for (int k = 0; k < 12; ++k)
        verwacht.insert(verwacht.end(), {4, 3});
    EXPECT_EQ(script.grenzen, verwacht);
    NieuwSpel();
    EXPECT_EQ(script.zaaiingen, 2); // seeded afresh at every deal
}

TEST_F(Spel, EenVastScriptGeeftEenVasteLigging) {
    Leg(Paren);
    // Every partner is row 0, column 0: each step swaps the visited card to the front.
    NieuwSpel();
    // With partner 0 throughout, step 1 gives 1, 0, 2, ... and step 2 gives 2, 0, 1, 3, ...; after
    // the last step card 11 is in front and the others have moved up one place.
    EXPECT_EQ(Volgorde(), (std::vector<int>{11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The next deal mixes that arrangement, not the card list's.
    NieuwSpel();
    EXPECT_EQ(Volgorde(), (std::vector<int>{10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Spel, DeKolomKomtVoorDeRij) {
    Leg(Paren);
    // Position (0,0) draws column 3, row 1: it swaps with card 7. The rest stay put.
    script.trekkingen = {3, 1};
    // The other positions draw themselves, column first: k = 7 queues 3, then 1.
    for (int k = 1; k < 12; ++k)
        script.trekkingen.insert(script.trekkingen.end(), {k % 4, k / 4});
    NieuwSpel();
    std::vector<int> verwacht = AllesOpen;
    std::swap(verwacht[0], verwacht[7]);
    EXPECT_EQ(Volgorde(), verwacht);
}

TEST_F(Spel, NaVeelDelenBlijftElkeNaamBijZijnPlaatje) {
    Leg(Paren);
    ZetToeval(nullptr); // the real generator
    for (int deal = 0; deal < 200; ++deal) {
        NieuwSpel();
        std::multiset<int> ids;
        for (const auto& rij : Kaarten)
            for (const TKaart& kaart : rij) {
                const int id = dynamic_cast<const Gezicht*>(kaart.Plaatje->Graphic())->Id();
                ids.insert(id);
                // Leg gave card k both picture k and name k, so the picture's id tells which name
                // must still be with it.
                ASSERT_EQ(kaart.Naam, Paren[id]);
            }
        ASSERT_EQ(ids.size(), 12u);
        // A set drops duplicates, so twelve different ids mean that no card was lost or doubled by
        // the swaps.
        ASSERT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 12u);
    }
}

TEST_F(Spel, DeKlokGeneratorTrektBinnenDeGrenzen) {
    ZetToeval(nullptr);
    // ZetToeval returns the generator it replaces. Putting the script in for a moment is how the
    // test gets hold of the real one, which the next line puts back.
    TToeval* klok = ZetToeval(&script);
    ZetToeval(klok);
    klok->Zaai();
    std::map<int, int> gezien;
    for (int i = 0; i < 3000; ++i)
        ++gezien[klok->Trek(3)];
    EXPECT_EQ(gezien.size(), 3u);
    for (const auto& [waarde, keer] : gezien) {
        EXPECT_GE(waarde, 0);
        EXPECT_LT(waarde, 3);
        // The spread around 1000 is about 26, so 800 lies well over seven times that below it and
        // chance will practically never fail this.
        EXPECT_GT(keer, 800); // uniform: about 1000 each
    }
}

TEST_F(Spel, EenDeelToontOveralDeAchterkantEnDraaitAllesOm) {
    Leg(Paren);
    DeelOngeschud();
    for (int k = 0; k < 12; ++k)
        Klik(k);
    // Without every card face up first, the checks after the new deal would prove nothing.
    ASSERT_TRUE(AllesOmgedraaid());
    NieuwSpel();
    EXPECT_EQ(Toont(), AllesAchter);
    EXPECT_FALSE(AllesOmgedraaid());
    EXPECT_EQ(Beurten, 0);
}

TEST_F(Spel, ZonderGeladenKaartenDeeltHetLegeCellen) {
    // What a failed load leaves: no back picture, cards without name or picture.
    NieuwSpel();
    // Leg was not called, so the cells get no graphic and read as Leeg rather than Achter.
    EXPECT_EQ(Toont(), std::vector<int>(12, Leeg));
    Klik(0);
    Klik(1);
    EXPECT_EQ(berichten, QStringList{Ole}); // two empty names are equal
}

} // namespace
