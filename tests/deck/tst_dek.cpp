// The deck check: broken decks, what it finds in each, and that it says what the game says.
#include "base/exception.h"
#include "deck/dek.h"
#include "files/jpegmodule.h"
#include "files/picture.h"
#include "game/kaarten.h"
#include "tests/support/files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The sample deck's card list as lines, to be changed and written back.
QList<QByteArray> FruitRegels() {
    // Splitting "a\nb\n" gives "a", "b" and an empty last item, so a file that ends in a newline
    // yields one item more than it has lines.
    QList<QByteArray> regels =
        test_files::Read(QStringLiteral(TWEELO_DECKS "/fruit/plaatjes.txt")).split('\n');
    // Only an empty last item goes: a list whose last line has no newline keeps that line.
    if (regels.back().isEmpty())
        regels.removeLast();
    return regels;
}

// Puts the line end after each line, the last one included. That is why a case can drop the final
// newline with chopped(1), and get a Windows list by passing "\r\n".
QByteArray Lijst(const QList<QByteArray>& regels, const QByteArray& einde = "\n") {
    QByteArray lijst;
    for (const QByteArray& regel : regels)
        lijst += regel + einde;
    return lijst;
}

using Aanpassing = std::function<void(const QDir&)>;

// Replaces line `regel` (from 1) of the deck's list.
Aanpassing Regel(int regel, const QByteArray& tekst) {
    // The change is only described here and runs later, when the test calls it on its own copy of
    // the deck. The captures are by value, because the arguments are gone by then.
    return [=](const QDir& dek) {
        QList<QByteArray> regels = test_files::Read(dek.filePath("plaatjes.txt")).split('\n');
        // Drops the empty item after the final newline without looking, so the list in the deck
        // must end in one. Lijst writes it back that way, which lets several of these changes
        // follow each other.
        regels.removeLast();
        regels[regel - 1] = tekst;
        test_files::Write(dek.filePath("plaatjes.txt"), Lijst(regels));
    };
}

// Writes a whole new list made from the sample's lines. They are read from the sample deck and not
// from the copy, so a line changed earlier in the same case would be lost: in a combination this
// one has to come first.
Aanpassing LijstVan(std::function<QByteArray(QList<QByteArray>)> maak) {
    return [=](const QDir& dek) {
        test_files::Write(dek.filePath("plaatjes.txt"), maak(FruitRegels()));
    };
}

// Puts a fixture in the deck under the name `naar`, either in place of a picture or as a new file
// that a changed line then points to.
Aanpassing Kopie(const char* fixture, const char* naar) {
    return [=](const QDir& dek) {
        // QFile::copy refuses to overwrite, so the old picture has to go first. For a new name
        // there is nothing to remove and the result does not matter.
        QFile::remove(dek.filePath(naar));
        // A fatal assertion returns from the function it stands in, here the lambda: the failure
        // is recorded, but the test that called it carries on.
        ASSERT_TRUE(QFile::copy(test_files::DataPath(fixture), dek.filePath(naar)));
    };
}

// Cuts a picture short, as a download that broke off, or pads it with zeros after its end
// (sparse: a file of hundreds of megabytes costs the disk nothing).
Aanpassing Grootte(const char* plaatje, qint64 bytes) {
    // The same call cuts and pads: 6761 - 40 leaves out the last 40 bytes of a picture, and 200 <<
    // 20 makes it 209,715,200 bytes long.
    return [=](const QDir& dek) { ASSERT_TRUE(QFile::resize(dek.filePath(plaatje), bytes)); };
}

// Overwrites bytes in the middle of a picture's data.
Aanpassing Verminkt(const char* plaatje, qint64 vanaf, const QByteArray& bytes) {
    return [=](const QDir& dek) {
        QFile bestand(dek.filePath(plaatje));
        // ReadWrite keeps what the file holds, where WriteOnly alone would empty it.
        ASSERT_TRUE(bestand.open(QIODevice::ReadWrite));
        ASSERT_TRUE(bestand.seek(vanaf));
        // Writes over what is there, so the file keeps its length as long as `vanaf` plus the
        // number of bytes stays within it. The bytes reach the disk when `bestand` is destroyed at
        // the end of the lambda, before the check reads the picture.
        bestand.write(bytes);
    };
}

// Runs `a` and then `b` on the same folder. The order counts when both touch the list, since the
// second reads what the first wrote. Three changes are made by nesting, as En(a, En(b, c)).
Aanpassing En(Aanpassing a, Aanpassing b) {
    return [=](const QDir& dek) {
        a(dek);
        b(dek);
    };
}

// One broken deck: how to break a fresh copy of the sample, and what the report must then say.
// `naam` also becomes part of the test's name, so it has to be unique and may hold only letters,
// digits and underscores.
struct DekCase {
    const char* naam;
    Aanpassing aanpassing;
    QStringList verwacht; // the report's lines; %1 stands for the deck's folder
    // Follows the worst finding expected: 0 for none or only an "opmerking", 1 when there is a
    // "waarschuwing", 2 when there is a "fout".
    int code;
};

// What the folder holds, with sizes and times: the check must leave all of it as it was.
QStringList Inventaris(const QString& map) {
    QStringList lijst;
    // Hidden and System bring in dot files and broken links too. Folders are listed as well:
    // making or removing a file changes its folder's time, so a temporary file in plaatjes shows
    // even after it is gone.
    QDirIterator it(map, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        lijst.append(info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                     QLatin1Char(' ') + info.lastModified().toString(Qt::ISODateWithMs));
    }
    // QDirIterator promises no order, and two inventories are compared item by item.
    lijst.sort();
    return lijst;
}

// The first error of loading that the report names: the one the game's error box shows.
QString EersteLaadfout(const TDekVerslag& verslag) {
    // Errors that start with "het plaatje laadt" are passed over: they come up only when a picture
    // is drawn, after loading has succeeded, so the game's loading does not raise them.
    for (const TBevinding& b : verslag.Bevindingen)
        if (b.Ernst == TErnst::Fout && !b.Tekst.startsWith(QStringLiteral("het plaatje laadt")))
            return b.Tekst;
    // Empty when no error of loading was found, the same answer SpelZegt gives for a deck that
    // loads. The two can therefore be compared for good decks as well.
    return {};
}

// What the game itself says when it loads the deck in `map`.
QString SpelZegt(const QString& map) {
    // LeesKaarten takes no folder, so the deck is picked by making it the working directory. That
    // holds for the whole process, and the old one is put back before returning.
    const QString oud = QDir::currentPath();
    QDir::setCurrent(map);
    QString melding;
    try {
        // When this does not throw, `melding` stays empty, which stands for a deck that loads.
        LeesKaarten();
    } catch (...) {
        // Any type of exception is turned into its message and then given the error box's own
        // ending, so the comparison is with the text a player reads, full stop included.
        melding = ErrorBoxText(MessageOf(std::current_exception()));
    }
    // Reached after a failed load as well as a good one, because the catch above lets nothing out.
    // Each case thus closes the game it opened before the next one loads its deck.
    SpelAfsluiten();
    QDir::setCurrent(oud);
    return melding;
}

void PrintTo(const DekCase& c, std::ostream* os) {
    *os << c.naam;
}

// Starts the JPEG module around each case, which SpelZegt needs to load the deck's .jpg faces as
// the game does. ControleerDek does not depend on it, as a separate test below shows.
class Dekcontrole : public testing::TestWithParam<DekCase> {
protected:
    void SetUp() override { StartJPEGModule(); }
    // Has to undo SetUp: LeestJPEGMetOfZonderDeModuleVanHetProgramma expects no class for "jpg" in
    // its first round, and may run in the same process.
    void TearDown() override { StopJPEGModule(); }
};

// Copies the sample deck to a temporary folder, breaks the copy, and runs the check on it. The
// report must match line by line, the folder and working directory must be untouched, and the
// first error of loading must be word for word what the game says about the same folder.
TEST_P(Dekcontrole, VindtElkProbleemEnZegtWatHetSpelZegt) {
    const DekCase& c = GetParam();
    QTemporaryDir tijdelijk;
    ASSERT_TRUE(tijdelijk.isValid());
    // Messages can hold the full path of a file, built from the working directory, which the
    // system gives with links resolved. If the temporary folder were reached through a link, the
    // uncanonical path could differ from the one in the message.
    const QString map = QDir(tijdelijk.path()).canonicalPath() + QStringLiteral("/dek");
    // QFile::copy does not make folders, so the one for the pictures must be there before the
    // loop.
    QDir().mkpath(map + QStringLiteral("/plaatjes"));
    QDirIterator fruit(QStringLiteral(TWEELO_DECKS "/fruit"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (fruit.hasNext()) {
        const QString bron = fruit.next();
        // Cutting the sample's folder from the front leaves a part such as "/plaatjes/appel.jpg",
        // which is put behind the new folder.
        QFile::copy(bron, map + bron.mid(qsizetype(strlen(TWEELO_DECKS "/fruit"))));
    }
    c.aanpassing(QDir(map));

    const QString werkmap = QDir::currentPath();
    // Taken after the deck was changed and before it is checked, so that only what the check does
    // can make a difference.
    const QStringList voor = Inventaris(map);
    const TDekVerslag verslag = ControleerDek(map);
    EXPECT_EQ(Inventaris(map), voor);
    // Has to come before SpelZegt is called, since that changes the working directory itself.
    EXPECT_EQ(QDir::currentPath(), werkmap);

    QStringList gevonden;
    for (const TBevinding& b : verslag.Bevindingen)
        gevonden.append(BevindingRegel(b));
    QStringList verwacht;
    // Uses replace and not arg, because an expected line may hold a percent sign of its own: in
    // "zon%2Fzee.jpg" arg would take %2 for a placeholder and put the folder there. The copy is
    // needed because replace changes the string it is called on.
    for (const QString& regel : c.verwacht)
        verwacht.append(QString(regel).replace(QStringLiteral("%1"), map));
    // Compared as one text, so both the order and the number of findings count, and a failure
    // prints the differing lines in readable form.
    EXPECT_EQ(gevonden.join('\n').toStdString(), verwacht.join('\n').toStdString());
    EXPECT_EQ(verslag.AfsluitCode(), c.code);
    // Ties the check to the game's own loading code: if the game's wording or its order of loading
    // changes, this fails even where the expected lines were adapted.
    EXPECT_EQ(EersteLaadfout(verslag).toStdString(), SpelZegt(map).toStdString());
    // The faces of cards that loaded and drew are there, as the game shows them: all twelve
    // of a deck without a fault.
    int gezichten = 0;
    for (const TDekKaart& kaart : verslag.Kaarten) {
        // A null face belongs to a card whose picture did not load or could not be drawn. Such
        // cards are allowed here, and the findings above say which they must be.
        if (!kaart.Gezicht.isNull()) {
            EXPECT_EQ(kaart.Gezicht.size(), QSize(KaartZijde, KaartZijde));
            ++gezichten;
        }
    }
    // Only a deck with exit code 0 must have every face. With a warning or an error the number is
    // left open and just the size of the faces is tested.
    if (c.code == 0) {
        EXPECT_EQ(gezichten, DekKaarten);
    }
}

// The system's text for a missing file, with which the message about a picture that cannot be
// opened ends.
const QString Niet = QStringLiteral("No such file or directory.");
const QString EenKaart = QStringLiteral("staat op één kaart; die vindt nooit een partner, zo is "
                                        "het spel niet te winnen");
// Ends in the middle of a sentence on purpose: it is the whole tail of the finding, as the name of
// the picture stands before it.
const QString Beschadigd =
    QStringLiteral("is beschadigd of afgebroken: Tweelo toont er maar een deel van");

INSTANTIATE_TEST_SUITE_P(
    Dekken, Dekcontrole,
    testing::Values(
        DekCase{"voorbeelddek", [](const QDir&) {}, {}, 0},
        DekCase{"geen_kaartlijst",
                [](const QDir& dek) { QFile::remove(dek.filePath("plaatjes.txt")); },
                {"plaatjes.txt: fout: File not found."},
                2},
        DekCase{"kaartlijst_is_een_map",
                [](const QDir& dek) {
                    QFile::remove(dek.filePath("plaatjes.txt"));
                    dek.mkdir("plaatjes.txt");
                },
                {"plaatjes.txt:1: fout: File access denied."},
                2},
        DekCase{"23_regels",
                LijstVan([](QList<QByteArray> r) { return Lijst(r.mid(0, 23)); }),
                {"plaatjes.txt: waarschuwing: de lijst heeft 23 regels; Tweelo leest er 24: "
                 "twaalf kaarten, elk een regel met de naam en een regel met het plaatje",
                 "plaatjes.txt:24: fout: Unknown picture file extension (.)"},
                2},
        DekCase{"drie_regels_noemen_het_eerste_ontbrekende_pad_eenmaal",
                LijstVan([](QList<QByteArray> r) { return Lijst(r.mid(0, 3)); }),
                {"plaatjes.txt: waarschuwing: de lijst heeft 3 regels; Tweelo leest er 24: "
                 "twaalf kaarten, elk een regel met de naam en een regel met het plaatje",
                 "plaatjes.txt:1: waarschuwing: de naam \"Appel\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:3: waarschuwing: de naam \"Peer\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:4: fout: Unknown picture file extension (.)"},
                2},
        DekCase{"laatste_regel_zonder_einde",
                LijstVan([](QList<QByteArray> r) { return Lijst(r).chopped(1); }),
                {},
                0},
        DekCase{"een_dertiende_kaart",
                LijstVan([](QList<QByteArray> r) {
                    // Two lines after the 24 that are read, hence "25 tot en met 26". The picture
                    // they name need not exist: the only finding expected is that they are not
                    // read.
                    return Lijst(r) + "Druif\nplaatjes/druiven.jpg\n";
                }),
                {"plaatjes.txt:25: waarschuwing: regels 25 tot en met 26 worden niet gelezen: "
                 "Tweelo leest alleen de eerste 24 regels, twaalf kaarten"},
                1},
        DekCase{"lege_regels_na_de_laatste_kaart",
                LijstVan([](QList<QByteArray> r) { return Lijst(r) + "\n\n\x1a"; }),
                {},
                0},
        DekCase{"windows_regeleinden",
                LijstVan([](QList<QByteArray> r) { return Lijst(r, "\r\n"); }),
                {"plaatjes.txt: opmerking: Windows-regeleinden (CR LF); Tweelo leest ze goed"},
                0},
        DekCase{"bytevolgordeteken_scheidt_het_eerste_paar",
                LijstVan([](QList<QByteArray> r) { return "\xEF\xBB\xBF" + Lijst(r); }),
                {"plaatjes.txt:1: opmerking: het bestand begint met een byte-order mark (BOM); "
                 "Tweelo leest die drie bytes als het begin van de eerste naam",
                 "plaatjes.txt:1: waarschuwing: de naam \"[BOM]Appel\" staat op één kaart; die "
                 "vindt nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:15: waarschuwing: de naam \"Appel\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" hoort ook bij "
                 "\"[BOM]Appel\" (regel 1), maar de namen verschillen: voor Tweelo is dat geen "
                 "paar"},
                1},
        DekCase{"een_naam_op_drie_kaarten",
                Regel(3, "Appel"),
                {"plaatjes.txt:1: waarschuwing: de naam \"Appel\" staat op 3 kaarten (regels 1, 3 "
                 "en 15); een paar is twee kaarten, dus één blijft over en het spel is niet te "
                 "winnen",
                 "plaatjes.txt:23: waarschuwing: de naam \"Peer\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/peer.jpg\" hoort ook bij "
                 "\"Appel\" (regel 3), maar de namen verschillen: voor Tweelo is dat geen paar"},
                1},
        DekCase{"vier_kaarten_met_een_naam_winbaar_maar_met_andere_plaatjes_gepaard",
                En(Regel(3, "Appel"), Regel(23, "Appel")),
                {"plaatjes.txt:1: waarschuwing: de naam \"Appel\" staat op 4 kaarten (regels 1, "
                 "3, 15 en 23); elke twee daarvan vormen een paar, ook als hun plaatjes "
                 "verschillen"},
                1},
        DekCase{"namen_die_verschillen_in_hoofdletters_en_spaties",
                En(Regel(15, "appel"), Regel(23, "Peer ")),
                {"plaatjes.txt:1: waarschuwing: de naam \"Appel\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen (lijkt op \"appel\": "
                 "hoofdletters en spaties tellen mee)",
                 "plaatjes.txt:3: waarschuwing: de naam \"Peer\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen (lijkt op \"Peer \": "
                 "hoofdletters en spaties tellen mee)",
                 "plaatjes.txt:15: waarschuwing: de naam \"appel\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen (lijkt op \"Appel\": "
                 "hoofdletters en spaties tellen mee)",
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" hoort ook bij "
                 "\"Appel\" (regel 1), maar de namen verschillen: voor Tweelo is dat geen paar",
                 "plaatjes.txt:23: waarschuwing: de naam \"Peer \" begint of eindigt met een "
                 "spatie of tab; die telt mee als de namen van een paar vergeleken worden",
                 "plaatjes.txt:23: waarschuwing: de naam \"Peer \" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen (lijkt op \"Peer\": "
                 "hoofdletters en spaties tellen mee)",
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/peer.jpg\" hoort ook bij "
                 "\"Peer\" (regel 3), maar de namen verschillen: voor Tweelo is dat geen paar"},
                1},
        DekCase{"een_leeg_paar_namen",
                En(Regel(9, ""), Regel(21, "")),
                {"plaatjes.txt:9: waarschuwing: de naam is leeg; Tweelo accepteert dat, maar op "
                 "deze regel hoort de naam van kaart 5",
                 "plaatjes.txt:21: waarschuwing: de naam is leeg; Tweelo accepteert dat, maar op "
                 "deze regel hoort de naam van kaart 11"},
                1},
        DekCase{"pad_met_een_spatie_erachter",
                Regel(2, "plaatjes/appel.jpg "),
                {"plaatjes.txt:2: waarschuwing: het pad \"plaatjes/appel.jpg \" begint of eindigt "
                 "met een spatie of tab; Tweelo rekent die tot de bestandsnaam",
                 "plaatjes.txt:2: fout: Unknown picture file extension (.jpg )"},
                2},
        DekCase{"elk_ontbrekend_gezicht_tegelijk",
                En(Regel(4, "plaatjes/peren.jpg"), Regel(18, "plaatjes/bananen.bmp")),
                {"plaatjes.txt:4: fout: Cannot open file \"%1/plaatjes/peren.jpg\". " + Niet,
                 "plaatjes.txt:18: fout: Cannot open file \"%1/plaatjes/bananen.bmp\". " + Niet},
                2},
        DekCase{"een_extra_lege_regel_verwisselt_namen_en_paden",
                LijstVan([](QList<QByteArray> r) {
                    r.insert(4, QByteArray());
                    return Lijst(r);
                }),
                {"plaatjes.txt:1: waarschuwing: de naam \"Appel\" " + EenKaart,
                 "plaatjes.txt:3: waarschuwing: de naam \"Peer\" " + EenKaart,
                 "plaatjes.txt:5: waarschuwing: de naam is leeg; Tweelo accepteert dat, maar op "
                 "deze regel hoort de naam van kaart 3",
                 "plaatjes.txt:5: waarschuwing: de naam \"\" " + EenKaart,
                 "plaatjes.txt:6: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:8: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:10: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:11: waarschuwing: de naam \"plaatjes/citroen.wmf\" " + EenKaart,
                 "plaatjes.txt:12: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:14: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:16: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:17: waarschuwing: de naam \"plaatjes/appel.jpg\" " + EenKaart,
                 "plaatjes.txt:18: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:20: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:22: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:23: waarschuwing: de naam \"plaatjes/citroen.emf\" " + EenKaart,
                 "plaatjes.txt:24: fout: Unknown picture file extension (.)",
                 "plaatjes.txt:25: waarschuwing: regel 25 wordt niet gelezen: Tweelo leest "
                 "alleen de eerste 24 regels, twaalf kaarten"},
                2},
        DekCase{"een_bitmap_die_jpg_heet",
                Kopie("jpeg/bitmap-named-jpg.jpg", "plaatjes/peer.jpg"),
                {"plaatjes.txt:4: fout: JPEG error #53.", "plaatjes.txt:24: fout: JPEG error #53."},
                2},
        DekCase{"een_aritmetische_jpeg_faalt_pas_bij_omdraaien",
                Kopie("jpeg/arithmetic.jpg", "plaatjes/aardbei.jpg"),
                {"plaatjes.txt:12: fout: het plaatje laadt, maar als de kaart wordt omgedraaid "
                 "toont Tweelo: JPEG error #1.",
                 "plaatjes.txt:18: fout: het plaatje laadt, maar als de kaart wordt omgedraaid "
                 "toont Tweelo: JPEG error #1."},
                2},
        // The game loads this deck, so whether it can be won still counts.
        DekCase{"een_gezicht_dat_faalt_bij_omdraaien_en_een_naam_zonder_partner",
                En(Kopie("jpeg/zero-bytes.jpg", "plaatjes/peer.jpg"), Regel(23, "Peren")),
                {"plaatjes.txt:3: waarschuwing: de naam \"Peer\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:4: fout: het plaatje laadt, maar als de kaart wordt omgedraaid "
                 "toont Tweelo: JPEG error #42.",
                 "plaatjes.txt:23: waarschuwing: de naam \"Peren\" staat op één kaart; die vindt "
                 "nooit een partner, zo is het spel niet te winnen",
                 "plaatjes.txt:24: fout: het plaatje laadt, maar als de kaart wordt omgedraaid "
                 "toont Tweelo: JPEG error #42.",
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/peer.jpg\" hoort ook bij "
                 "\"Peer\" (regel 3), maar de namen verschillen: voor Tweelo is dat geen paar"},
                2},
        // The game stops at its first failure; the check names every name and picture at once.
        DekCase{"een_ontbrekend_gezicht_en_namen_zonder_partner",
                En(Regel(4, "plaatjes/peren.jpg"), En(Regel(15, "appelmoes"), Regel(23, "Peren"))),
                {"plaatjes.txt:1: waarschuwing: de naam \"Appel\" " + EenKaart,
                 "plaatjes.txt:3: waarschuwing: de naam \"Peer\" " + EenKaart,
                 "plaatjes.txt:4: fout: Cannot open file \"%1/plaatjes/peren.jpg\". " + Niet,
                 "plaatjes.txt:15: waarschuwing: de naam \"appelmoes\" " + EenKaart,
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" hoort ook bij "
                 "\"Appel\" (regel 1), maar de namen verschillen: voor Tweelo is dat geen paar",
                 "plaatjes.txt:23: waarschuwing: de naam \"Peren\" " + EenKaart},
                2},
        // Three different faces of 200 MB are more than the game holds: it says "Out of
        // memory." at the third, and so does the check, at every card of it.
        DekCase{"gezichten_boven_het_geheugen_van_het_spel",
                En(Grootte("plaatjes/appel.jpg", 200 << 20),
                   En(Grootte("plaatjes/peer.jpg", 200 << 20),
                      Grootte("plaatjes/aardbei.jpg", 200 << 20))),
                {"plaatjes.txt:12: fout: Out of memory.", "plaatjes.txt:18: fout: Out of memory."},
                2},
        // The game shows what the decoder could make of these, grey or smeared below.
        DekCase{"een_gezicht_afgebroken_in_zijn_eerste_rijen",
                Grootte("plaatjes/appel.jpg", 1500),
                {"plaatjes.txt:2: waarschuwing: het plaatje \"plaatjes/appel.jpg\" " + Beschadigd,
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" " + Beschadigd},
                1},
        DekCase{"een_gezicht_afgebroken_in_het_midden",
                Grootte("plaatjes/peer.jpg", 3000),
                {"plaatjes.txt:4: waarschuwing: het plaatje \"plaatjes/peer.jpg\" " + Beschadigd,
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/peer.jpg\" " + Beschadigd},
                1},
        DekCase{
            "een_gezicht_zonder_zijn_laatste_bytes",
            Grootte("plaatjes/aardbei.jpg", 6761 - 40),
            {"plaatjes.txt:12: waarschuwing: het plaatje \"plaatjes/aardbei.jpg\" " + Beschadigd,
             "plaatjes.txt:18: waarschuwing: het plaatje \"plaatjes/aardbei.jpg\" " + Beschadigd},
            1},
        DekCase{"een_gezicht_met_beschadigde_scangegevens",
                Verminkt("plaatjes/appel.jpg", 3000, QByteArray(64, '\x5A')),
                {"plaatjes.txt:2: waarschuwing: het plaatje \"plaatjes/appel.jpg\" " + Beschadigd,
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" " + Beschadigd},
                1},
        DekCase{"een_afgebroken_achterkant",
                Grootte("plaatjes/achterkant.jpg", 6000),
                {"plaatjes/achterkant.jpg: waarschuwing: het plaatje \"plaatjes/achterkant.jpg\" " +
                 Beschadigd},
                1},
        // A path that would clear the terminal or the list it is printed in.
        DekCase{"stuurtekens_in_een_pad_worden_getoond",
                Regel(2, "plaatjes/k00.jp\x1b[2Jg"),
                {"plaatjes.txt:2: fout: Unknown picture file extension (.jp\\x1B[2Jg)"},
                2},
        DekCase{"gezichten_van_de_verkeerde_maat",
                En(Kopie("jpeg/baseline-444.jpg", "plaatjes/appel.jpg"),
                   Kopie("jpeg/large-420.jpg", "plaatjes/peer.jpg")),
                {"plaatjes.txt:2: waarschuwing: het plaatje \"plaatjes/appel.jpg\" is 64×48 "
                 "pixels, een kaart 105×105: er blijft een stuk van de kaart leeg",
                 "plaatjes.txt:4: waarschuwing: het plaatje \"plaatjes/peer.jpg\" is 400×300 "
                 "pixels, een kaart 105×105: alleen het stuk linksboven is te zien",
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/appel.jpg\" is 64×48 "
                 "pixels, een kaart 105×105: er blijft een stuk van de kaart leeg",
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/peer.jpg\" is 400×300 "
                 "pixels, een kaart 105×105: alleen het stuk linksboven is te zien"},
                1},
        // A downloaded file keeps its "%2F": the message must not take it for a placeholder.
        DekCase{"een_procentteken_in_een_pad",
                En(Kopie("jpeg/baseline-444.jpg", "plaatjes/zon%2Fzee.jpg"),
                   En(Regel(2, "plaatjes/zon%2Fzee.jpg"), Regel(16, "plaatjes/zon%2Fzee.jpg"))),
                {"plaatjes.txt:2: waarschuwing: het plaatje \"plaatjes/zon%2Fzee.jpg\" is 64×48 "
                 "pixels, een kaart 105×105: er blijft een stuk van de kaart leeg",
                 "plaatjes.txt:16: waarschuwing: het plaatje \"plaatjes/zon%2Fzee.jpg\" is 64×48 "
                 "pixels, een kaart 105×105: er blijft een stuk van de kaart leeg"},
                1},
        DekCase{"een_plaatje_onder_twee_namen",
                En(Regel(4, "plaatjes/appel.jpg"), Regel(24, "plaatjes/appel.jpg")),
                {"plaatjes.txt:4: waarschuwing: het plaatje \"plaatjes/appel.jpg\" hoort ook bij "
                 "\"Appel\" (regel 1), maar de namen verschillen: voor Tweelo is dat geen paar",
                 "plaatjes.txt:24: waarschuwing: het plaatje \"plaatjes/appel.jpg\" hoort ook bij "
                 "\"Appel\" (regel 1), maar de namen verschillen: voor Tweelo is dat geen paar"},
                1},
        DekCase{"geen_achterkant",
                [](const QDir& dek) { QFile::remove(dek.filePath("plaatjes/achterkant.jpg")); },
                {"plaatjes/achterkant.jpg: fout: Cannot open file "
                 "\"%1/plaatjes/achterkant.jpg\". " +
                 Niet},
                2},
        DekCase{"een_achterkant_van_nul_bytes",
                Kopie("jpeg/zero-bytes.jpg", "plaatjes/achterkant.jpg"),
                {"plaatjes/achterkant.jpg: fout: het plaatje laadt, maar bij de start toont "
                 "Tweelo: JPEG error #42."},
                2}),
    [](const auto& info) { return std::string(info.param.naam); });

// The plain tests of this suite do not use the fixture, so no JPEG module is started for them.
// GoogleTest keeps them apart from the cases above, which run under the name Dekken/Dekcontrole.
TEST(Dekcontrole, EenMapDieErNietIs) {
    const TDekVerslag verslag = ControleerDek(QStringLiteral("/bestaat/niet"));
    // Stops the test on another number of findings, since front() may not be called on an empty
    // list. A missing folder gives this one finding and no further ones about the list or pictures
    // in it.
    ASSERT_EQ(verslag.Bevindingen.size(), 1);
    // The finding carries the name of the tool where others have a file of the deck, because there
    // is no file to point at.
    EXPECT_EQ(BevindingRegel(verslag.Bevindingen.front()),
              QStringLiteral("tweelo-kaarten: fout: de map \"/bestaat/niet\" bestaat niet"));
    EXPECT_EQ(verslag.AfsluitCode(), 2);
}

// The check reads JPEG faces as the game does whether or not the program started the JPEG
// module, and leaves the module as it found it.
TEST(Dekcontrole, LeestJPEGMetOfZonderDeModuleVanHetProgramma) {
    const QString fruit = QStringLiteral(TWEELO_DECKS "/fruit");
    // The round without the module comes first, while nothing has registered a class for "jpg"
    // yet.
    for (const bool gestart : {false, true}) {
        SCOPED_TRACE(gestart ? "module started" : "module not started");
        if (gestart)
            StartJPEGModule();
        const TDekVerslag verslag = ControleerDek(fruit);
        // value(0) gives an empty finding when the list has none, where front() would not be
        // allowed. The text is built only when the comparison fails.
        EXPECT_EQ(verslag.AfsluitCode(), 0)
            << BevindingRegel(verslag.Bevindingen.value(0)).toStdString();
        // Looked up after the check and before the module is stopped: a class that the check
        // registered for itself and left behind would show in the first round, and one it took
        // away from the program in the second.
        EXPECT_EQ(FindGraphicClass("jpg") != nullptr, gestart);
        StopJPEGModule();
    }
}

// A tool that changes its working directory into the deck and cannot change back leaves its
// later files and a crash's core file there. One that was removed cannot be changed back to.
TEST(Dekcontrole, LaatDeWerkmapZoals) {
    StartJPEGModule();
    // Asked for while the working directory still has a path; once the process stands in a removed
    // folder there is none to ask for.
    const QString oud = QDir::currentPath();
    QTemporaryDir tijdelijk;
    ASSERT_TRUE(tijdelijk.isValid());
    const QString map = QDir(tijdelijk.path()).canonicalPath();
    const QString dek = map + QStringLiteral("/dek");
    const QString weg = map + QStringLiteral("/weg");
    QDir().mkpath(dek);
    QDir().mkpath(weg);
    ASSERT_TRUE(QDir::setCurrent(weg));
    // Linux lets a folder be removed while a process stands in it. The process stays there, but no
    // path leads back to it, so a check that went into the deck and returned by path would end up
    // elsewhere.
    ASSERT_TRUE(QDir().rmdir(weg));
    struct stat voor {};
    // A removed folder can still be reached as "." and keeps its inode number while it is in use.
    // That number takes the place of the path when comparing where the process is before and
    // after.
    ASSERT_EQ(::stat(".", &voor), 0);

    // The deck folder is empty, so the check has to look for the list in it and report it missing.
    // That proves it did its work in spite of the removed working directory.
    const TDekVerslag verslag = ControleerDek(dek);
    struct stat na {};
    // Kept in a variable and tested further down, so that the working directory and the module are
    // put back first, whatever the outcome.
    const bool inDeWerkmap = ::stat(".", &na) == 0 && na.st_ino == voor.st_ino;
    // Must come before the assertions: a fatal one leaves the test at once, and the tests after it
    // would then run in a folder that no longer exists.
    QDir::setCurrent(oud);
    StopJPEGModule();
    EXPECT_TRUE(inDeWerkmap);
    ASSERT_FALSE(verslag.Bevindingen.isEmpty());
    // Only the first finding is compared, because an empty folder may give more of them, such as
    // one about the back of the cards.
    EXPECT_EQ(BevindingRegel(verslag.Bevindingen.front()),
              QStringLiteral("plaatjes.txt: fout: File not found."));
}

} // namespace
