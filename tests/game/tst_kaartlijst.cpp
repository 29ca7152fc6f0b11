// The card list: how its lines are read, and what loading a deck leaves behind.
#include "base/exception.h"
#include "files/jpegmodule.h"
#include "files/picture.h"
#include "game/kaarten.h"
#include "game/tekstbestand.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Reads exactly this many lines and does not ask whether the contents have ended, so a row can
// also show what reading past the end gives.
QList<QByteArray> Regels(const QByteArray& inhoud, int aantal) {
    TTekstBestand bestand;
    bestand.OpenInhoud(inhoud);
    QList<QByteArray> regels;
    for (int i = 0; i < aantal; ++i)
        regels.append(bestand.LeesRegel());
    return regels;
}

// The number of expected lines decides how often is read. An extra "" at the end of a row
// therefore checks a read after the last line.
struct RegelCase {
    const char* naam;
    QByteArray inhoud;
    QList<QByteArray> regels;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
void PrintTo(const RegelCase& c, std::ostream* os) {
    *os << c.naam;
}

class Regelregels : public testing::TestWithParam<RegelCase> {};

TEST_P(Regelregels, LeestDeRegelsZoalsDekkenZeAltijdHadden) {
    const RegelCase& c = GetParam();
    EXPECT_EQ(Regels(c.inhoud, int(c.regels.size())), c.regels);
}

// A carriage return is dropped wherever it stands, so "a\rb" becomes "ab". Ctrl-Z drops the rest
// of its own line but does not end the file: the line after it is still read. Its literal is split
// because the hex escape would otherwise take in the "cd" that follows. Spaces, tabs, a byte order
// mark and NUL bytes stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Kaartlijst, Regelregels,
    testing::Values(RegelCase{"regelopschuivingen", "a\nb\n", {"a", "b", "", ""}},
                    RegelCase{"wagenterugloop_en_regelopschuiving", "a\r\nb\r\n", {"a", "b", ""}},
                    RegelCase{"gemengde_regeleinden", "a\r\nb\nc\r\nd", {"a", "b", "c", "d"}},
                    RegelCase{"losse_wagenterugloop_valt_weg", "a\rb\nc\r", {"ab", "c"}},
                    RegelCase{"wagenteruglopen_voor_het_einde", "a\r\r\nb", {"a", "b"}},
                    RegelCase{"ctrl_z_sluit_zijn_regel",
                              QByteArray("ab\x1a"
                                         "cd\nef\n"),
                              {"ab", "ef"}},
                    RegelCase{"ctrl_z_als_laatste_byte", QByteArray("ab\n\x1a"), {"ab", "", ""}},
                    RegelCase{"bytevolgordeteken_is_tekst",
                              "\xEF\xBB\xBF"
                              "Appel\n",
                              {"\xEF\xBB\xBF"
                               "Appel"}},
                    RegelCase{"niets_afgeknipt", "  a \t\nb \n", {"  a \t", "b "}},
                    RegelCase{"lege_regels_tellen", "\n\na\n", {"", "", "a"}},
                    RegelCase{"laatste_regel_zonder_einde", "a\nb", {"a", "b", ""}},
                    RegelCase{"andere_bytes_blijven",
                              QByteArray("\x01\x00\x7f\xe9\xff\n", 6),
                              {QByteArray("\x01\x00\x7f\xe9\xff", 5)}},
                    RegelCase{"leeg_bestand", "", {"", ""}}),
    [](const auto& info) { return std::string(info.param.naam); });

TEST(Kaartlijst, EenRegelMagElkeLengteHebben) {
    // Longer than the read buffer, with its line end split across two reads.
    QTemporaryDir map;
    // With 65535 x's the carriage return is byte 65536, the last of the first 64 KiB, and the line
    // feed is the first byte of the next.
    const QByteArray lang(64 * 1024 - 1, 'x');
    QFile bestand(map.filePath("lang.txt"));
    ASSERT_TRUE(bestand.open(QIODevice::WriteOnly));
    bestand.write(lang + "\r\n" + lang + "y\nz");
    // Writes out what is still buffered before the list opens the same file by name.
    bestand.close();
    TTekstBestand lijst;
    lijst.Open(QFile::encodeName(bestand.fileName()));
    EXPECT_EQ(lijst.LeesRegel(), lang);
    EXPECT_EQ(lijst.LeesRegel(), lang + "y");
    EXPECT_EQ(lijst.LeesRegel(), "z");
    EXPECT_EQ(lijst.LeesRegel(), "");
}

struct FoutCase {
    int fout;
    const char* tekst;
};

// Shows the symbolic name of the error, such as ENOENT, instead of the bytes of the row.
void PrintTo(const FoutCase& c, std::ostream* os) {
    *os << strerrorname_np(c.fout);
}

class Foutteksten : public testing::TestWithParam<FoutCase> {};

TEST_P(Foutteksten, NoemtDeFoutZoalsHetSpelHetAltijdDeed) {
    EXPECT_EQ(InOutFoutTekst(GetParam().fout), QString::fromUtf8(GetParam().tekst));
}

// Several system errors share one text. An error without a text of its own is given by its number,
// as with EIO, which is 5 on Linux.
INSTANTIATE_TEST_SUITE_P(
    Systeemfouten, Foutteksten,
    testing::Values(FoutCase{ENOENT, "File not found"}, FoutCase{ENOTDIR, "Invalid filename"},
                    FoutCase{ENAMETOOLONG, "Invalid filename"},
                    FoutCase{EMFILE, "Too many open files"},
                    FoutCase{ENFILE, "Too many open files"}, FoutCase{EACCES, "File access denied"},
                    FoutCase{EPERM, "File access denied"}, FoutCase{EISDIR, "File access denied"},
                    FoutCase{ENODEV, "File is a device"}, FoutCase{EFBIG, "File too large"},
                    FoutCase{EIO, "I/O error 5"}, FoutCase{EBUSY, "I/O error 16"}),
    [](const auto& info) { return std::string(strerrorname_np(info.param.fout)); });

// ---- Loading a whole deck in a folder of its own ----

enum class Achter { Geen, Leeg, Geladen };

// A card list of `kaarten` records "Kaart<k>" / "a.jpg", then whatever is added.
QByteArray Lijst(int kaarten, const QByteArray& daarna = {}) {
    QByteArray lijst;
    for (int k = 0; k < kaarten; ++k)
        lijst += "Kaart" + QByteArray::number(k) + "\na.jpg\n";
    return lijst + daarna;
}

// A complete card list of `grootte` bytes, its first name made long to fill it.
QByteArray LijstVan(qsizetype grootte) {
    QByteArray lijst = Lijst(12);
    // The padding goes in front of "Kaart0", so only the first name grows. Lijst(12) is 158 bytes:
    // ten records of 13 and two of 14. The size asked for must be at least that.
    return lijst.insert(0, QByteArray(grootte - lijst.size(), 'n'));
}

// Gives each test a deck folder of its own and makes it the working directory. The loader fills
// the globals Kaarten and Achterkant, which outlive a test, so the game is closed both before and
// after each one.
class Deklader : public testing::Test {
protected:
    void SetUp() override {
        StartJPEGModule();
        SpelAfsluiten();
        // Must be taken before the change of directory below, since TearDown() goes back to it.
        m_oud = QDir::currentPath();
        ASSERT_TRUE(m_map.isValid());
        // From here on the tests and the loader use relative paths, so this must come before the
        // first call of Schrijf().
        QDir::setCurrent(m_map.path());
        QDir().mkdir("plaatjes");
        Schrijf("plaatjes/achterkant.jpg", test_files::Fixture("jpeg/baseline-444.jpg"));
        Schrijf("a.jpg", test_files::Fixture("jpeg/baseline-420.jpg"));
        Schrijf("B.JPG", test_files::Fixture("jpeg/progressive.jpg"));
        Schrijf("leeg.jpg", {});
        Schrijf("bitmap.jpg", test_files::Fixture("jpeg/bitmap-named-jpg.jpg"));
        // A folder whose name ends in ".jpg": it passes the check on the extension and fails only
        // when it is opened.
        QDir().mkdir("plaatjes.jpg");
    }
    void TearDown() override {
        SpelAfsluiten();
        // Leaves the temporary folder before m_map is destroyed and removes it.
        QDir::setCurrent(m_oud);
        StopJPEGModule();
    }

    static void Schrijf(const QString& naam, const QByteArray& inhoud) {
        QFile bestand(naam);
        ASSERT_TRUE(bestand.open(QIODevice::WriteOnly));
        bestand.write(inhoud);
    }

    // Loads, and returns the error message ("" when none).
    static QString Laad() {
        // A failure to read the card list and a failure to load a picture both arrive here as an
        // Exception, so one string can describe either.
        try {
            LeesKaarten();
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }

    // Counts the cards whose picture has contents. A card that was never reached has a null
    // pointer, and the card on which loading failed has an empty picture; neither counts.
    static int VolledigeKaarten() {
        int volledig = 0;
        for (const auto& rij : Kaarten)
            for (const TKaart& kaart : rij)
                volledig += kaart.Plaatje && !kaart.Plaatje->Empty() ? 1 : 0;
        return volledig;
    }

    // Tells apart a back that was never begun (Geen), one whose picture exists but did not load
    // (Leeg), and one that loaded (Geladen).
    static Achter AchterkantToestand() {
        if (!Achterkant)
            return Achter::Geen;
        return Achterkant->Empty() ? Achter::Leeg : Achter::Geladen;
    }

    // Error messages name the folder with its links resolved, so the expected text has to do so
    // too.
    QString Map() const { return QDir(m_map.path()).canonicalPath(); }

private:
    QTemporaryDir m_map;
    QString m_oud;
};

// One deck and what loading it leaves behind: the message, the number of cards with a loaded
// picture, and the state of the back.
struct DekCase {
    const char* naam;
    QByteArray lijst;
    const char* fout; // %1 stands for the deck's folder
    int volledig;
    Achter achterkant;
};

void PrintTo(const DekCase& c, std::ostream* os) {
    *os << c.naam;
}

class Dekken : public Deklader, public testing::WithParamInterface<DekCase> {};

TEST_P(Dekken, LaadtTotDeEersteFoutEnLaatAchterWatErWas) {
    const DekCase& c = GetParam();
    Schrijf("plaatjes.txt", c.lijst);
    // The folder's name differs on each run, so it is filled in here and not in the table.
    EXPECT_EQ(Laad(), QString::fromUtf8(c.fout).replace("%1", Map()));
    EXPECT_EQ(VolledigeKaarten(), c.volledig);
    EXPECT_EQ(AchterkantToestand(), c.achterkant);
    // Checks all cards, including those that a failed load never reached.
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij)
            EXPECT_FALSE(kaart.Omgedraaid);
}

// Lines go in pairs, a name and then a path, and reading past the end gives empty lines. With 23
// lines the twelfth path is therefore empty, which fails on its extension after 11 cards. One
// extra empty line at the start shifts every pair, so "Kaart0" is taken as the first path and no
// card loads. A JPEG of zero bytes counts as loaded. The back is read after the cards, so it stays
// Geen when a card fails.
INSTANTIATE_TEST_SUITE_P(
    Kaartlijst, Dekken,
    testing::Values(
        DekCase{"compleet", Lijst(12), "", 12, Achter::Geladen},
        DekCase{"laatste_regel_zonder_einde", Lijst(11) + "Kaart11\na.jpg", "", 12,
                Achter::Geladen},
        DekCase{"dertiende_kaart_genegeerd", Lijst(13), "", 12, Achter::Geladen},
        DekCase{"extensie_in_hoofdletters", Lijst(11, "Kaart11\nB.JPG\n"), "", 12, Achter::Geladen},
        DekCase{"jpeg_van_nul_bytes", Lijst(11, "Kaart11\nleeg.jpg\n"), "", 12, Achter::Geladen},
        DekCase{"lege_naam", Lijst(11, "\na.jpg\n"), "", 12, Achter::Geladen},
        DekCase{"drieentwintig_regels", Lijst(11, "Kaart11\n"),
                "Unknown picture file extension (.)", 11, Achter::Geen},
        DekCase{"minder_regels", Lijst(5), "Unknown picture file extension (.)", 5, Achter::Geen},
        DekCase{"extra_lege_regel", "\n" + Lijst(12), "Unknown picture file extension (.)", 0,
                Achter::Geen},
        DekCase{"spatie_achter_het_pad", Lijst(7, "Kaart7\na.jpg \n"),
                "Unknown picture file extension (.jpg )", 7, Achter::Geen},
        DekCase{"onbekende_extensie", Lijst(7, "Kaart7\nkaart.gif\n"),
                "Unknown picture file extension (.gif)", 7, Achter::Geen},
        DekCase{"punt_in_mapnaam", Lijst(7, "Kaart7\nmap.d/kaart\n"),
                "Unknown picture file extension (.d/kaart)", 7, Achter::Geen},
        DekCase{"plaatje_ontbreekt", Lijst(7, "Kaart7\nweg.jpg\n"),
                "Cannot open file \"%1/weg.jpg\". No such file or directory", 7, Achter::Geen},
        DekCase{"plaatje_ontbreekt_met_punt_punt", Lijst(7, "Kaart7\nplaatjes/../weg.jpg\n"),
                "Cannot open file \"%1/weg.jpg\". No such file or directory", 7, Achter::Geen},
        DekCase{"plaatje_is_een_map", Lijst(7, "Kaart7\nplaatjes.jpg\n"),
                "Cannot open file \"%1/plaatjes.jpg\". Is a directory", 7, Achter::Geen},
        DekCase{"geen_jpeg", Lijst(7, "Kaart7\nbitmap.jpg\n"), "JPEG error #53", 7, Achter::Geen},
        DekCase{"kaartlijst_op_zijn_grens", LijstVan(TTekstBestand::MaxGelezen), "", 12,
                Achter::Geladen},
        // The byte too many is the last line end: the last card's path is never read whole.
        DekCase{"kaartlijst_een_byte_te_lang", LijstVan(TTekstBestand::MaxGelezen + 1),
                "File too large", 11, Achter::Geen},
        DekCase{"na_de_laatste_kaart_wordt_niets_gelezen",
                Lijst(12) + QByteArray(TTekstBestand::MaxGelezen, 'x'), "", 12, Achter::Geladen}),
    [](const auto& info) { return std::string(info.param.naam); });

// The globals were emptied by SetUp(), so names and pointers that are still empty show that
// loading stopped before it touched any card.
TEST_F(Deklader, ZonderKaartlijstVerandertNiets) {
    EXPECT_EQ(Laad(), "File not found");
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij) {
            EXPECT_TRUE(kaart.Naam.isEmpty());
            EXPECT_EQ(kaart.Plaatje, nullptr);
        }
    EXPECT_EQ(Achterkant, nullptr);
}

TEST_F(Deklader, EenKaartlijstDieEenMapIsKanNietGelezenWorden) {
    // A folder fails with EISDIR, which has the same text as a refusal of access.
    QDir().mkdir("plaatjes.txt");
    EXPECT_EQ(Laad(), "File access denied");
}

TEST_F(Deklader, EenPijpZonderSchrijverLeestAlsEenLegeLijst) {
    // Unlike a picture, a card list may be a pipe. Without a writer it must give an end of file at
    // once and not wait, so the first path is empty and fails on its extension.
    ASSERT_EQ(::mkfifo("plaatjes.txt", 0600), 0);
    EXPECT_EQ(Laad(), "Unknown picture file extension (.)");
}

TEST_F(Deklader, EenKaartlijstZonderEindeWordtNietGelezen) {
    const struct {
        const char* naam;
        // Makes plaatjes.txt for this case, after the list of the case before it has been removed.
        std::function<void()> maak;
        const char* fout;
    } gevallen[] = {
        {"een apparaat", [] { QFile::link("/dev/zero", "plaatjes.txt"); }, "File is a device"},
        {"twee gigabyte zonder regeleinde",
         [] {
             QFile lijst("plaatjes.txt");
             ASSERT_TRUE(lijst.open(QIODevice::WriteOnly));
             ASSERT_TRUE(lijst.resize(2LL * 1024 * 1024 * 1024)); // sparse: no disk is used
         },
         "File too large"},
    };
    for (const auto& geval : gevallen) {
        SCOPED_TRACE(geval.naam);
        // Removes the link and not the device it points to. In the first round there is nothing to
        // remove, which does no harm.
        QFile::remove("plaatjes.txt");
        geval.maak();
        EXPECT_EQ(Laad(), geval.fout);
        // The error comes while the first name is being read, so not even that name may have been
        // stored.
        EXPECT_TRUE(Kaarten[0][0].Naam.isEmpty());
        EXPECT_EQ(Kaarten[0][0].Plaatje, nullptr);
        EXPECT_EQ(AchterkantToestand(), Achter::Geen);
        // Empties the globals, so that the next case does not see what this one left.
        SpelAfsluiten();
    }
}

TEST_F(Deklader, DeMislukteKaartHeeftZijnNaamEnEenLeegPlaatje) {
    Schrijf("plaatjes.txt", Lijst(7, "Kaart7\nweg.jpg\nKaart8\na.jpg\n"));
    Laad();
    // The cards lie in rows of four, so [1][3] is number 1 * 4 + 3 = 7, counted from zero.
    const TKaart& mislukt = Kaarten[1][3];
    EXPECT_EQ(mislukt.Naam, "Kaart7");
    // The name is stored and the picture object made before the file is loaded, so the failed card
    // has a picture without contents and not a null pointer.
    ASSERT_NE(mislukt.Plaatje, nullptr);
    EXPECT_TRUE(mislukt.Plaatje->Empty());
    // Kaart8 has a valid record in the list, but reading stops at the first error.
    EXPECT_TRUE(Kaarten[2][0].Naam.isEmpty());
    EXPECT_EQ(Kaarten[2][0].Plaatje, nullptr);
}

TEST_F(Deklader, EenOntbrekendeAchterkantKomtNaAlleKaarten) {
    Schrijf("plaatjes.txt", Lijst(12));
    // SetUp() has written this file, so it is removed here to make only the back fail.
    QFile::remove("plaatjes/achterkant.jpg");
    EXPECT_EQ(Laad(), "Cannot open file \"" + Map() +
                          "/plaatjes/achterkant.jpg\". No such file or directory");
    EXPECT_EQ(VolledigeKaarten(), 12);
    // Leeg and not Geen: the picture object for the back exists before its file is opened.
    EXPECT_EQ(AchterkantToestand(), Achter::Leeg);
}

TEST_F(Deklader, NamenWordenOnveranderdBewaard) {
    // Shows that a name of 300 bytes is stored whole.
    const QByteArray lang(300, 'n');
    // Five special records and seven plain ones make the twelve that a deck needs. The literals
    // are split where the next letters would otherwise be read as part of a hex escape.
    Schrijf("plaatjes.txt", "\xEF\xBB\xBF"
                            "Appel\na.jpg\nappel \r\na.jpg\nPe\rer\na.jpg\nKe\x1a"
                            "rs\na.jpg\n" +
                                lang + "\na.jpg\n" + Lijst(7));
    ASSERT_EQ(Laad(), "");
    EXPECT_EQ(Kaarten[0][0].Naam, "\xEF\xBB\xBF"
                                  "Appel");
    // The space stays, while the carriage return after it goes.
    EXPECT_EQ(Kaarten[0][1].Naam, "appel ");
    EXPECT_EQ(Kaarten[0][2].Naam, "Peer");
    // Ctrl-Z cuts off the "rs", and the path on the next line is still read as usual.
    EXPECT_EQ(Kaarten[0][3].Naam, "Ke");
    EXPECT_EQ(Kaarten[1][0].Naam, lang);
}

TEST_F(Deklader, ElkeKaartLeestZijnEigenPlaatje) {
    Schrijf("plaatjes.txt", Lijst(12));
    ASSERT_EQ(Laad(), "");
    // All twelve records name the same file. A set keeps equal pointers once, so twelve entries in
    // each show that no two cards share a picture or a graphic object, even where the bytes
    // beneath are shared.
    QSet<const TPicture*> plaatjes;
    QSet<const TGraphic*> inhoud;
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij) {
            plaatjes.insert(kaart.Plaatje);
            inhoud.insert(kaart.Plaatje->Graphic());
        }
    EXPECT_EQ(plaatjes.size(), 12);
    EXPECT_EQ(inhoud.size(), 12);
}

} // namespace
