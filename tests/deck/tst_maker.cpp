// Making a deck: faces cut and scaled from pictures of every shape, the deck the tool writes
// checked by the deck check and loaded by the game's own loader, and a failure that changes
// nothing.
#include "base/exception.h"
#include "deck/dek.h"
#include "deck/maker.h"
#include "files/jpegmodule.h"
#include "files/picture.h"
#include "game/kaarten.h"
#include "kaartvelden.h"
#include "tests/support/files.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/memory.h"
#include "tests/support/picture_test.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// JPEG rounding and the smoothing at the border of two colours: samples are taken away from
// borders and may be this far off per channel.
constexpr int Speling = 12;

QImage Vlakken(QSize grootte, Qt::Orientation richting, std::initializer_list<QColor> kleuren) {
    QImage beeld(grootte, QImage::Format_ARGB32);
    QPainter painter(&beeld);
    const int n = int(kleuren.size());
    int i = 0;
    for (const QColor& kleur : kleuren) {
        const QRect vlak =
            richting == Qt::Horizontal
                ? QRect(grootte.width() * i / n, 0, grootte.width() / n + 1, grootte.height())
                : QRect(0, grootte.height() * i / n, grootte.width(), grootte.height() / n + 1);
        painter.fillRect(vlak, kleur);
        ++i;
    }
    return beeld;
}

::testing::AssertionResult Bijna(QRgb gezien, QColor verwacht) {
    return PictureTest::NearColour(gezien, verwacht, Speling);
}

struct FotoCase {
    const char* naam;
    const char* bestand; // the format follows the extension
    std::function<QImage()> maak;
    QColor boven; // the face's colour at the top and at the bottom, away from the edges
    QColor onder;
};

void PrintTo(const FotoCase& c, std::ostream* os) {
    *os << c.naam;
}

class Kaartgezicht : public testing::TestWithParam<FotoCase> {};

TEST_P(Kaartgezicht, IsHetMiddenVierkantVanHetPlaatjeOpKaartformaat) {
    const FotoCase& c = GetParam();
    QTemporaryDir map;
    const QString pad = map.filePath(QString::fromLatin1(c.bestand));
    ASSERT_TRUE(c.maak().save(pad)) << c.bestand;
    const QImage kaart = KaartVan(LeesFoto(pad));
    ASSERT_EQ(kaart.size(), QSize(KaartZijde, KaartZijde));
    EXPECT_FALSE(kaart.hasAlphaChannel());
    // Through the JPEG the deck stores, as the game will draw it.
    QImage gezicht;
    ASSERT_TRUE(gezicht.loadFromData(JPEGVan(kaart), "JPEG"));
    for (int x : {12, 52, 92}) {
        EXPECT_TRUE(Bijna(gezicht.pixel(x, 12), c.boven)) << "top, x " << x;
        EXPECT_TRUE(Bijna(gezicht.pixel(x, 92), c.onder)) << "bottom, x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fotos, Kaartgezicht,
    testing::Values(
        FotoCase{"brede_png_houdt_zijn_midden", "breed.png",
                 [] {
                     return Vlakken({600, 200}, Qt::Horizontal, {Qt::red, Qt::green, Qt::blue});
                 },
                 Qt::green, Qt::green},
        FotoCase{"hoge_bmp_houdt_zijn_midden", "hoog.bmp",
                 [] {
                     return Vlakken({90, 270}, Qt::Vertical, {Qt::red, Qt::yellow, Qt::blue});
                 },
                 Qt::yellow, Qt::yellow},
        FotoCase{"vierkante_jpeg_wordt_heel_verkleind", "vierkant.jpg",
                 [] {
                     return Vlakken({2000, 2000}, Qt::Vertical, {Qt::red, Qt::blue});
                 },
                 Qt::red, Qt::blue},
        FotoCase{"klein_plaatje_wordt_vergroot", "klein.png",
                 [] {
                     return Vlakken({4, 4}, Qt::Vertical, {Qt::magenta, Qt::cyan});
                 },
                 Qt::magenta, Qt::cyan},
        FotoCase{"een_pixel", "punt.png",
                 [] {
                     return Vlakken({1, 1}, Qt::Vertical, {Qt::darkGreen});
                 },
                 Qt::darkGreen, Qt::darkGreen},
        FotoCase{"doorzichtig_wordt_wit", "doorzichtig.png",
                 [] {
                     QImage beeld(120, 120, QImage::Format_ARGB32);
                     beeld.fill(Qt::transparent);
                     QPainter(&beeld).fillRect(0, 60, 120, 60, Qt::blue);
                     return beeld;
                 },
                 Qt::white, Qt::blue},
        FotoCase{"grijstinten", "grijs.png",
                 [] {
                     return Vlakken({100, 100}, Qt::Vertical, {Qt::black, Qt::white})
                         .convertToFormat(QImage::Format_Grayscale8);
                 },
                 Qt::black, Qt::white}),
    [](const auto& info) { return std::string(info.param.naam); });

// A JPEG as a phone stores it: left red, right blue, `width` x `height`, with an Exif block
// saying "turn a quarter clockwise to view" when `gedraaid`.
QByteArray TelefoonFoto(int width, int height, bool gedraaid) {
    QByteArray jpeg = WriteJpeg(width, height, 3, false, [&](int, JSAMPLE* rij) {
        for (int x = 0; x < width; ++x, rij += 3) {
            const bool links = x < width / 2;
            rij[0] = links ? 255 : 0;
            rij[1] = 0;
            rij[2] = links ? 0 : 255;
        }
    });
    return gedraaid ? WithExifOrientation(jpeg, 6) : jpeg;
}

QString Bewaar(const QTemporaryDir& map, const char* naam, const QByteArray& data) {
    const QString pad = map.filePath(QString::fromLatin1(naam));
    test_files::Write(pad, data);
    return pad;
}

TEST(Kaartgezicht, EenFotoStaatRechtopZoalsDeCameraHetBedoelde) {
    QTemporaryDir map;
    const QString pad = Bewaar(map, "gedraaid.jpg", TelefoonFoto(200, 200, true));
    // The file is stored sideways: read as it is stored, its left is red.
    QImageReader zoalsOpgeslagen(pad);
    zoalsOpgeslagen.setAutoTransform(false);
    ASSERT_TRUE(Bijna(zoalsOpgeslagen.read().pixel(20, 100), Qt::red));
    // Turned upright, red is on top.
    const QImage kaart = KaartVan(LeesFoto(pad));
    EXPECT_TRUE(Bijna(kaart.pixel(52, 12), Qt::red));
    EXPECT_TRUE(Bijna(kaart.pixel(52, 92), Qt::blue));
}

// Qt's readers refuse a picture beyond a memory limit (128 MB: a 48-megapixel photo). The
// limit is lowered here so that a small photo stands for a large one.
TEST(Kaartgezicht, EenFotoBovenDeGrensVanQtWordtTochEenKaart) {
    QTemporaryDir map;
    const QString pad = Bewaar(map, "groot.jpg", TelefoonFoto(4000, 3000, true));
    const int grens = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(16); // megabytes; the whole photo takes 48
    QImage foto;
    EXPECT_NO_THROW(foto = LeesFoto(pad));
    QImageReader::setAllocationLimit(grens);
    ASSERT_FALSE(foto.isNull());
    EXPECT_EQ(std::min(foto.width(), foto.height()), 4 * KaartZijde);
    EXPECT_EQ(foto.height(), 4000 * foto.width() / 3000); // upright, in its own proportions
    const QImage kaart = KaartVan(foto);
    EXPECT_TRUE(Bijna(kaart.pixel(52, 12), Qt::red));
    EXPECT_TRUE(Bijna(kaart.pixel(52, 92), Qt::blue));
}

TEST(Kaartgezicht, JPEGZonderSubsamplingEnBaseline) {
    const QByteArray jpeg = JPEGVan(Vlakken({KaartZijde, KaartZijde}, Qt::Vertical, {Qt::red}));
    // SOF0 (baseline) with three components, each sampled 1×1.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GE(sof, 0);
    EXPECT_EQ(jpeg.indexOf("\xFF\xC2"), -1); // not progressive
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[sof + i]); };
    ASSERT_EQ(byte(9), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(byte(11 + 3 * c), 0x11) << "component " << c;
}

// ---- A card that shows a word ----

// Where the letters are: dark in every channel, unlike the card and its coloured edge.
QRect Inkt(const QImage& kaart) {
    QRect inkt;
    for (int y = 0; y < kaart.height(); ++y)
        for (int x = 0; x < kaart.width(); ++x) {
            const QRgb p = kaart.pixel(x, y);
            if (qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 140)
                inkt |= QRect(x, y, 1, 1);
        }
    return inkt;
}

struct WoordCase {
    const char* naam;
    const char* woord;
    int minHoogte; // of the letters' box, in pixels
    int maxHoogte;
    int minBreedte;
    const char* zonderAccenten = nullptr; // the same letters bare: the accents must show
    const char* zoalsWoord = nullptr;     // a word whose card this one must be, pixel for pixel
};

void PrintTo(const WoordCase& c, std::ostream* os) {
    *os << c.naam;
}

class Woordkaart : public testing::TestWithParam<WoordCase> {};

// The letters stand inside the card's edge, never cut off, as large as the word allows.
TEST_P(Woordkaart, StaatGrootEnHeelOpDeKaart) {
    const WoordCase& c = GetParam();
    const QImage kaart = WoordKaart(QString::fromUtf8(c.woord));
    ASSERT_EQ(kaart.size(), QSize(KaartZijde, KaartZijde));
    // Through the JPEG the deck stores, as the game will draw it.
    QImage gezicht;
    ASSERT_TRUE(gezicht.loadFromData(JPEGVan(kaart), "JPEG"));
    const QRect inkt = Inkt(gezicht);
    ASSERT_FALSE(inkt.isEmpty()) << "nothing drawn";
    EXPECT_TRUE(QRect(6, 6, KaartZijde - 12, KaartZijde - 12).contains(inkt))
        << inkt.x() << "," << inkt.y() << " " << inkt.width() << "x" << inkt.height();
    EXPECT_GE(inkt.height(), c.minHoogte);
    EXPECT_LE(inkt.height(), c.maxHoogte);
    EXPECT_GE(inkt.width(), c.minBreedte);
    // Centred: as much room left as right, give or take rounding and a glyph's side bearing;
    // up and down it is the lines that are centred, so accents and tails lean the letters.
    EXPECT_LE(std::abs(inkt.left() - (KaartZijde - 1 - inkt.right())), 4);
    EXPECT_LE(std::abs(inkt.top() - (KaartZijde - 1 - inkt.bottom())), 10);
    if (c.zonderAccenten) {
        const QImage kaal = WoordKaart(QString::fromUtf8(c.zonderAccenten));
        int anders = 0;
        for (int y = 0; y < KaartZijde; ++y)
            for (int x = 0; x < KaartZijde; ++x)
                anders += kaart.pixel(x, y) != kaal.pixel(x, y);
        EXPECT_GE(anders, 30) << "the accents are missing";
    }
    if (c.zoalsWoord) {
        EXPECT_TRUE(kaart == WoordKaart(QString::fromUtf8(c.zoalsWoord)))
            << "not the card of \"" << c.zoalsWoord << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Woorden, Woordkaart,
    testing::Values(
        // One short word: large letters on one line.
        WoordCase{"kort_woord_is_groot", "kat", 22, 40, 60},
        WoordCase{"accenten_worden_getekend", "één", 28, 50, 60, "een"},
        WoordCase{"trema_en_accent_aigu", "ruïne café", 40, 90, 60, "ruine cafe"},
        // Too wide for one line at full size: two lines, each word whole.
        WoordCase{"enkele_woorden_lopen_over_regels", "de rode fiets", 45, 93, 50},
        // No size fits it on one line between words: small, in pieces, still all there.
        WoordCase{"lang_woord_krimpt", "Donaudampfschifffahrtsgesellschaftskapitän", 10, 60, 60},
        WoordCase{"een_som_en_zijn_antwoord", "3 + 4", 20, 93, 30},
        // A line feed or an escape from a command line is a space on the card.
        WoordCase{"stuurtekens_worden_spaties",
                  "koe\n\x1b"
                  "kalf",
                  20, 93, 40, nullptr, "koe kalf"}),
    [](const auto& info) { return std::string(info.param.naam); });

TEST(Woordkaart, EenLangWoordKrijgtKleinereLettersDanEenKort) {
    const QRect kort = Inkt(WoordKaart(QStringLiteral("kat")));
    const QRect lang = Inkt(WoordKaart(QStringLiteral("schildpaddenkastje")));
    EXPECT_LT(lang.height(), kort.height());
    EXPECT_GT(lang.width(), kort.width());
}

TEST(Woordkaart, ZonderWoordGeenKaart) {
    EXPECT_THROW(WoordKaart(QString()), Exception);
    EXPECT_THROW(WoordKaart(QStringLiteral(" \t ")), Exception);
}

// ---- The tool on the command line ----

struct Uitkomst {
    int code;
    QString uit;
    QString fout;
};

Uitkomst Gereedschap(const QStringList& argumenten, const QString& werkmap) {
    QProcess proces;
    proces.setWorkingDirectory(werkmap);
    proces.start(QStringLiteral(TWEELO_KAARTEN), argumenten);
    proces.waitForFinished(60000);
    return {proces.exitStatus() == QProcess::NormalExit ? proces.exitCode() : -1,
            QString::fromUtf8(proces.readAllStandardOutput()),
            QString::fromUtf8(proces.readAllStandardError())};
}

class Maker : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_map.isValid());
        const QList<std::pair<const char*, QImage>> fotos = {
            {"appel.png", Vlakken({400, 300}, Qt::Horizontal, {Qt::red, Qt::green})},
            {"peer.jpg", Vlakken({300, 400}, Qt::Vertical, {Qt::green, Qt::yellow})},
            {"kers.bmp", Vlakken({64, 64}, Qt::Vertical, {Qt::darkRed})},
            {"Banaan.PNG", Vlakken({1, 1}, Qt::Vertical, {Qt::yellow})},
            {"druif met spaties.jpg", Vlakken({900, 100}, Qt::Horizontal, {Qt::magenta})},
            {"citroen.png", Vlakken({105, 105}, Qt::Vertical, {Qt::yellow, Qt::white})},
        };
        for (const auto& [naam, beeld] : fotos) {
            const QString pad = m_map.filePath(QString::fromLatin1(naam));
            ASSERT_TRUE(beeld.save(pad, QFileInfo(pad).suffix().toLower().toLatin1()));
            m_fotos.append(pad);
        }
        ASSERT_TRUE(Vlakken({50, 80}, Qt::Vertical, {Qt::black}).save(m_map.filePath("rug.png")));
    }

    QString Pad(const QString& naam) const { return m_map.filePath(naam); }
    QStringList Maak(const QString& naar, const QStringList& meer = {}) const {
        return QStringList{QStringLiteral("maak")} + m_fotos +
               QStringList{QStringLiteral("--naar"), naar} + meer;
    }
    // Everything in the folder that holds the decks: a failure leaves no half-made folder.
    QStringList Inhoud() const {
        return QDir(m_map.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_map;
    QStringList m_fotos;
};

TEST_F(Maker, HetDekIsInOrdeEnHetSpelLaadtHet) {
    const Uitkomst maak = Gereedschap(Maak(QStringLiteral("dek"), {QStringLiteral("--achterkant"),
                                                                   Pad(QStringLiteral("rug.png"))}),
                                      m_map.path());
    ASSERT_EQ(maak.code, 0) << maak.fout.toStdString();

    const Uitkomst controle =
        Gereedschap({QStringLiteral("controleer"), QStringLiteral("dek")}, m_map.path());
    EXPECT_EQ(controle.code, 0) << controle.uit.toStdString();
    EXPECT_TRUE(controle.uit.endsWith(
        QStringLiteral("In orde: Tweelo laadt dit kaartspel en het is te winnen.\n")));

    // Every card twice, named after its picture's file, each line of the list ended.
    const QByteArray lijst = test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt")));
    ASSERT_TRUE(lijst.endsWith('\n'));
    ASSERT_EQ(lijst.count('\n'), DekRegels);
    StartJPEGModule();
    QStringList namen = VanElkeKaart(ControleerDek(Pad(QStringLiteral("dek"))), &TDekKaart::Naam);
    StopJPEGModule();
    ASSERT_EQ(namen.size(), DekKaarten);
    namen.sort();
    const QStringList verwacht = {"Banaan",
                                  "Banaan",
                                  "appel",
                                  "appel",
                                  "citroen",
                                  "citroen",
                                  "druif met spaties",
                                  "druif met spaties",
                                  "kers",
                                  "kers",
                                  "peer",
                                  "peer"};
    EXPECT_EQ(namen, verwacht);

    // The game's own loader, in the deck's folder as the game runs.
    StartJPEGModule();
    const QString oud = QDir::currentPath();
    QDir::setCurrent(Pad(QStringLiteral("dek")));
    QString melding;
    try {
        LeesKaarten();
    } catch (const Exception& e) {
        melding = e.Message();
    }
    QDir::setCurrent(oud);
    EXPECT_EQ(melding, QString());
    for (const auto& rij : Kaarten)
        for (const TKaart& kaart : rij) {
            ASSERT_TRUE(kaart.Plaatje && !kaart.Plaatje->Empty());
            EXPECT_EQ(kaart.Plaatje->Width(), KaartZijde);
            EXPECT_EQ(kaart.Plaatje->Height(), KaartZijde);
        }
    ASSERT_TRUE(Achterkant && !Achterkant->Empty());
    EXPECT_EQ(Achterkant->Width(), KaartZijde);
    SpelAfsluiten();
    StopJPEGModule();

    QImage rug;
    ASSERT_TRUE(rug.load(Pad(QStringLiteral("dek/plaatjes/achterkant.jpg"))));
    EXPECT_TRUE(Bijna(rug.pixel(52, 52), Qt::black));
    EXPECT_EQ(Inhoud(), (QStringList{"Banaan.PNG", "appel.png", "citroen.png", "dek",
                                     "druif met spaties.jpg", "kers.bmp", "peer.jpg", "rug.png"}));
}

// A picture and its word, and two pictures that belong together: each pair's cards on faces of
// their own, a deck like any other for the check and the game.
TEST_F(Maker, EenPlaatjeEnZijnWoordIsEenDekAlsElkAnder) {
    const Uitkomst maak = Gereedschap(
        Maak(QStringLiteral("dek"), {QStringLiteral("--woord"), QStringLiteral("1=één appel"),
                                     QStringLiteral("--tweede"), QStringLiteral("2=") + m_fotos[2],
                                     QStringLiteral("--woord"), QStringLiteral("6=café")}),
        m_map.path());
    ASSERT_EQ(maak.code, 0) << maak.fout.toStdString();
    EXPECT_TRUE(maak.uit.contains(QStringLiteral("appel  (") + m_fotos[0] +
                                  QStringLiteral(" + woord \"één appel\")")))
        << maak.uit.toStdString();

    const Uitkomst controle =
        Gereedschap({QStringLiteral("controleer"), QStringLiteral("dek")}, m_map.path());
    EXPECT_EQ(controle.code, 0) << controle.uit.toStdString();
    EXPECT_TRUE(controle.uit.endsWith(
        QStringLiteral("In orde: Tweelo laadt dit kaartspel en het is te winnen.\n")))
        << controle.uit.toStdString();

    // The first card of each pair shows its photo, the second its own face.
    const QByteArray lijst = test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt")));
    ASSERT_TRUE(lijst.endsWith('\n'));
    ASSERT_EQ(lijst.count('\n'), DekRegels);
    StartJPEGModule();
    const TDekVerslag verslag = ControleerDek(Pad(QStringLiteral("dek")));
    StopJPEGModule();
    ASSERT_EQ(verslag.Kaarten.size(), DekKaarten);
    QHash<QByteArray, QList<QByteArray>> gezichten;
    for (const TDekKaart& kaart : verslag.Kaarten)
        gezichten[kaart.Naam].append(kaart.Pad);
    EXPECT_EQ(gezichten["appel"],
              (QList<QByteArray>{"plaatjes/kaart1.jpg", "plaatjes/kaart1b.jpg"}));
    EXPECT_EQ(gezichten["peer"],
              (QList<QByteArray>{"plaatjes/kaart2.jpg", "plaatjes/kaart2b.jpg"}));
    EXPECT_EQ(gezichten["kers"], (QList<QByteArray>{"plaatjes/kaart3.jpg", "plaatjes/kaart3.jpg"}));
    QImage woord, kalf;
    ASSERT_TRUE(woord.load(Pad(QStringLiteral("dek/plaatjes/kaart1b.jpg"))));
    EXPECT_FALSE(Inkt(woord).isEmpty());
    ASSERT_TRUE(kalf.load(Pad(QStringLiteral("dek/plaatjes/kaart2b.jpg"))));
    EXPECT_TRUE(Bijna(kalf.pixel(52, 52), Qt::darkRed)); // kers.bmp, the third photo

    // Opened again, each pair holds both its faces, and writing them back loses nothing.
    const TDekParen dek = ParenVan(verslag);
    EXPECT_TRUE(dek.Volledig);
    ASSERT_EQ(dek.Paren.size(), DekParen);
    EXPECT_FALSE(dek.Paren[0].TweedeGezicht.isNull());
    EXPECT_FALSE(dek.Paren[1].TweedeGezicht.isNull());
    EXPECT_TRUE(dek.Paren[2].TweedeGezicht.isNull());
    EXPECT_FALSE(Inkt(dek.Paren[5].TweedeGezicht).isEmpty());
    EXPECT_TRUE(Inkt(dek.Paren[5].Gezicht).isEmpty());

    // Replaced by a deck of one photo per pair, the second faces go with the rest.
    const Uitkomst opnieuw =
        Gereedschap(Maak(QStringLiteral("dek"), {QStringLiteral("--overschrijven")}), m_map.path());
    ASSERT_EQ(opnieuw.code, 0) << opnieuw.fout.toStdString();
    EXPECT_FALSE(QFile::exists(Pad(QStringLiteral("dek/plaatjes/kaart1b.jpg"))));
}

// "--naar ." from the folder the deck goes to: the folder is named by its full path, also when
// the new deck has taken its place, and a second run in the folder that is gone says so.
TEST_F(Maker, InDeHuidigeMapNoemtHetDeMap) {
    const QString leeg = Pad(QStringLiteral("leeg"));
    ASSERT_TRUE(QDir().mkdir(leeg));
    const Uitkomst maak = Gereedschap(Maak(QStringLiteral(".")), leeg);
    ASSERT_EQ(maak.code, 0) << maak.fout.toStdString();
    EXPECT_TRUE(maak.uit.startsWith(QStringLiteral("Kaartspel gemaakt in ") + leeg + '\n'))
        << maak.uit.toStdString();
}

// Changes the six photos that are given; they are all still there afterwards.
using AndereFotos = std::function<void(const QDir& map, QStringList& fotos)>;

struct WeigerCase {
    const char* naam;
    std::function<void(const QDir&)> vooraf; // what stands in the folder beforehand
    QStringList extra;                       // more arguments
    AndereFotos andereFotos;                 // or none: the six good ones
    const char* melding;                     // a part of what the tool says
};

void PrintTo(const WeigerCase& c, std::ostream* os) {
    *os << c.naam;
}

class MakerWeigert : public Maker, public testing::WithParamInterface<WeigerCase> {};

TEST_P(MakerWeigert, EnLaatAllesZoalsHetWas) {
    const WeigerCase& c = GetParam();
    const QDir map(m_map.path());
    c.vooraf(map);
    QStringList fotos = m_fotos;
    if (c.andereFotos)
        c.andereFotos(map, fotos);
    const QStringList voor = Inhoud();
    const QByteArray lijstVoor = test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt")));
    QStringList argumenten = QStringList{QStringLiteral("maak")} + fotos +
                             QStringList{QStringLiteral("--naar"), QStringLiteral("dek")} + c.extra;
    const Uitkomst maak = Gereedschap(argumenten, m_map.path());
    EXPECT_EQ(maak.code, 2);
    EXPECT_TRUE(maak.fout.contains(QString::fromUtf8(c.melding))) << maak.fout.toStdString();
    EXPECT_EQ(Inhoud(), voor);
    EXPECT_EQ(test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt"))), lijstVoor);
    for (const QString& foto : fotos)
        EXPECT_TRUE(QFileInfo(foto).exists() || QFileInfo(foto).isSymLink()) << foto.toStdString();
}

void MaakDekMap(const QDir& map, const QByteArray& lijst) {
    map.mkpath(QStringLiteral("dek/plaatjes"));
    test_files::Write(map.filePath(QStringLiteral("dek/plaatjes.txt")), lijst);
}

// A deck with a note of the player's among its files.
std::function<void(const QDir&)> DekMet(const char* notitie) {
    return [notitie](const QDir& m) {
        MaakDekMap(m, "oud\nplaatjes/oud.jpg\n");
        test_files::Write(m.filePath(QStringLiteral("dek/plaatjes/oud.jpg")), "een kaart");
        test_files::Write(m.filePath(QStringLiteral("dek/") + QString::fromUtf8(notitie)),
                          "van mij");
    };
}

// A photo as a phone takes it: noise, so that it is large and every part of its data counts.
QByteArray Ruisfoto() {
    std::mt19937 toeval(7);
    return WriteJpeg(800, 600, 3, false, [&](int, JSAMPLE* rij) {
        for (int x = 0; x < 3 * 800; ++x)
            rij[x] = JSAMPLE(toeval());
    });
}

// The sixth photo becomes a file holding what `inhoud` makes of a whole photo.
AndereFotos Zesde(const char* naam, std::function<QByteArray(const QByteArray&)> inhoud) {
    return [naam, inhoud](const QDir& m, QStringList& fotos) {
        test_files::Write(m.filePath(QString::fromUtf8(naam)), inhoud(Ruisfoto()));
        fotos.last() = m.filePath(QString::fromUtf8(naam));
    };
}

// A sixth "photo" that is no picture at all.
const AndereFotos KapotPlaatje =
    Zesde("kapot.png", [](const QByteArray&) { return QByteArray("geen plaatje"); });

QByteArray Afgebroken(const QByteArray& foto, qsizetype lengte) {
    EXPECT_LT(lengte, foto.size());
    return foto.left(lengte);
}

INSTANTIATE_TEST_SUITE_P(
    Fouten, MakerWeigert,
    testing::Values(
        WeigerCase{"een_bestaand_dek",
                   [](const QDir& m) { MaakDekMap(m, "oud\n"); },
                   {},
                   nullptr,
                   "staat al een kaartspel"},
        WeigerCase{
            "een_map_met_meer_dan_een_dek_ook_met_overschrijven",
            [](const QDir& m) {
                MaakDekMap(m, "oud\n");
                QFile(m.filePath(QStringLiteral("dek/huiswerk.txt"))).open(QIODevice::WriteOnly);
            },
            {QStringLiteral("--overschrijven")},
            nullptr,
            "is niet leeg"},
        WeigerCase{"een_bestand_in_de_weg",
                   [](const QDir& m) {
                       QFile(m.filePath(QStringLiteral("dek"))).open(QIODevice::WriteOnly);
                   },
                   {},
                   nullptr,
                   "is geen map"},
        WeigerCase{"een_onleesbaar_plaatje",
                   [](const QDir&) {},
                   {},
                   KapotPlaatje,
                   "is niet als plaatje te lezen"},
        // refused before the pictures are read: the broken one is not what it says
        WeigerCase{"een_bestaand_dek_voor_een_kapot_plaatje",
                   [](const QDir& m) { MaakDekMap(m, "oud\n"); },
                   {},
                   KapotPlaatje,
                   "staat al een kaartspel"},
        WeigerCase{"een_kapot_plaatje_laat_het_oude_dek_heel",
                   [](const QDir& m) { MaakDekMap(m, "oud\n"); },
                   {QStringLiteral("--overschrijven")},
                   KapotPlaatje,
                   "is niet als plaatje te lezen"},
        WeigerCase{"twee_gelijke_namen",
                   [](const QDir&) {},
                   {QStringLiteral("--namen"), QStringLiteral("a,b,c,d,e,a")},
                   nullptr,
                   "staat twee keer"},
        WeigerCase{"vijf_namen",
                   [](const QDir&) {},
                   {QStringLiteral("--namen"), QStringLiteral("a,b,c,d,e")},
                   nullptr,
                   "heeft 6 namen nodig"},
        WeigerCase{"een_naam_met_een_spatie_erachter",
                   [](const QDir&) {},
                   {QStringLiteral("--namen"), QStringLiteral("a,b,c,d,e,f ")},
                   nullptr,
                   "eindigt met een spatie"},
        WeigerCase{"een_paar_zonder_naam",
                   [](const QDir&) {},
                   {QStringLiteral("--namen"), QStringLiteral("a,,c,d,e,f")},
                   nullptr,
                   "paar 2 heeft geen naam"},
        WeigerCase{"een_woord_voor_een_zevende_paar",
                   [](const QDir&) {},
                   {QStringLiteral("--woord"), QStringLiteral("7=zeven")},
                   nullptr,
                   "--woord heeft een paar van 1 tot 6 nodig"},
        WeigerCase{"een_tweede_foto_zonder_zijn_paar",
                   [](const QDir&) {},
                   {QStringLiteral("--tweede"), QStringLiteral("kalf.jpg")},
                   nullptr,
                   "bijvoorbeeld --tweede 2=kalf.jpg"},
        WeigerCase{"een_woord_zonder_letters",
                   [](const QDir&) {},
                   {QStringLiteral("--woord"), QStringLiteral("3= ")},
                   nullptr,
                   "een = en een woord"},
        WeigerCase{"een_woord_en_een_foto_voor_een_paar",
                   [](const QDir&) {},
                   {QStringLiteral("--woord"), QStringLiteral("2=koe"), QStringLiteral("--tweede"),
                    QStringLiteral("2=kalf.jpg")},
                   nullptr,
                   "paar 2 heeft al een tweede kaart"},
        WeigerCase{"een_onleesbare_tweede_foto",
                   [](const QDir& m) {
                       test_files::Write(m.filePath(QStringLiteral("kalf.jpg")), "geen foto");
                   },
                   {QStringLiteral("--tweede"), QStringLiteral("4=kalf.jpg")},
                   nullptr,
                   "kalf.jpg\" is niet als plaatje te lezen"},
        // The second photo is the player's too, and never replaced by the deck made of it.
        WeigerCase{"een_tweede_foto_in_het_dek_dat_vervangen_wordt",
                   [](const QDir& m) {
                       MaakDekMap(m, "oud\n");
                       test_files::Write(m.filePath(QStringLiteral("dek/kalf.jpg")), "een foto");
                   },
                   {QStringLiteral("--overschrijven"), QStringLiteral("--tweede"),
                    QStringLiteral("1=dek/kalf.jpg")},
                   nullptr,
                   "kalf.jpg\" ligt in de map van het kaartspel"},
        WeigerCase{"zeven_plaatjes",
                   [](const QDir&) {},
                   {QStringLiteral("extra.png")},
                   nullptr,
                   "heeft 6 plaatjes nodig"},
        // Cut short on its way from a phone, or damaged: the decoder fills in grey.
        WeigerCase{"een_foto_afgebroken_in_zijn_eerste_rijen",
                   [](const QDir&) {},
                   {},
                   Zesde("kort.jpg", [](const QByteArray& f) { return Afgebroken(f, 3000); }),
                   "kort.jpg\" is beschadigd"},
        WeigerCase{"een_foto_halverwege_afgebroken",
                   [](const QDir&) {},
                   {},
                   Zesde("half.jpg", [](const QByteArray& f) { return Afgebroken(f, 60000); }),
                   "half.jpg\" is beschadigd"},
        WeigerCase{"een_foto_zonder_einde",
                   [](const QDir&) {},
                   {},
                   Zesde("zonder-eind.jpg",
                         [](const QByteArray& f) { return Afgebroken(f, f.size() - 2); }),
                   "zonder-eind.jpg\" is beschadigd"},
        WeigerCase{
            "een_foto_met_beschadigde_scangegevens",
            [](const QDir&) {},
            {},
            Zesde("vlekken.jpg", [](const QByteArray& f) { return WithStrayRestartMarker(f); }),
            "vlekken.jpg\" is beschadigd"},
        // A pipe never ends: reading it would wait for ever.
        WeigerCase{"een_pijp_die_heet_als_een_foto",
                   [](const QDir&) {},
                   {},
                   [](const QDir& m, QStringList& fotos) {
                       const QString pijp = m.filePath(QStringLiteral("pijp.jpg"));
                       ASSERT_EQ(::mkfifo(QFile::encodeName(pijp).constData(), 0644), 0);
                       fotos.last() = pijp;
                   },
                   "pijp.jpg\" is geen gewoon bestand"},
        // Replacing a deck replaces it whole: what it holds of the player's stays.
        WeigerCase{"de_fotos_in_het_dek_dat_vervangen_wordt",
                   [](const QDir& m) { MaakDekMap(m, "oud\n"); },
                   {QStringLiteral("--overschrijven")},
                   [](const QDir& m, QStringList& fotos) {
                       for (QString& foto : fotos) {
                           const QString binnen = m.filePath(QStringLiteral("dek/plaatjes/") +
                                                             QFileInfo(foto).fileName());
                           ASSERT_TRUE(QFile::copy(foto, binnen));
                           foto = binnen;
                       }
                   },
                   "dek/plaatjes/kers.bmp\" en nog 3 liggen in de map van het kaartspel"},
        WeigerCase{"een_notitie_tussen_de_gezichten",
                   DekMet("plaatjes/notities.txt"),
                   {QStringLiteral("--overschrijven")},
                   nullptr,
                   "\"plaatjes/notities.txt\" hoort niet bij het kaartspel"},
        WeigerCase{"een_notitie_bovenin",
                   DekMet("LEESMIJ.txt"),
                   {QStringLiteral("--overschrijven")},
                   nullptr,
                   "\"LEESMIJ.txt\" hoort niet bij het kaartspel"},
        WeigerCase{"een_verborgen_bestand_diep_weg",
                   DekMet("plaatjes/oud/.verborgen"),
                   {QStringLiteral("--overschrijven")},
                   nullptr,
                   "\"plaatjes/oud/.verborgen\" hoort niet bij"},
        WeigerCase{"veel_bestanden_van_de_speler",
                   [](const QDir& m) {
                       DekMet("a.txt")(m);
                       for (const char* naam : {"b.txt", "c.txt", "d.txt", "e.txt"})
                           test_files::Write(
                               m.filePath(QStringLiteral("dek/") + QLatin1String(naam)), "x");
                   },
                   {QStringLiteral("--overschrijven")},
                   nullptr,
                   "\"a.txt\", \"b.txt\", \"c.txt\" en nog 2 horen niet bij het kaartspel"},
        // A file that names the face of a card through an escape sequence is shown harmless.
        WeigerCase{"een_bestandsnaam_met_een_escapereeks",
                   DekMet("plaatjes/k\x1b[2J.jpg"),
                   {QStringLiteral("--overschrijven")},
                   nullptr,
                   "\"plaatjes/k\\x1B[2J.jpg\" hoort niet bij"}),
    [](const auto& info) { return std::string(info.param.naam); });

struct VervangCase {
    const char* naam;
    std::function<void(const QDir&)> vooraf; // the deck in "dek" that is replaced
};

void PrintTo(const VervangCase& c, std::ostream* os) {
    *os << c.naam;
}

class MakerVervangt : public Maker, public testing::WithParamInterface<VervangCase> {};

// A deck of nothing but its own files goes as a whole, however its list names them; a folder
// without files loses nothing.
TEST_P(MakerVervangt, EenDekMetAlleenEigenBestanden) {
    GetParam().vooraf(QDir(m_map.path()));
    const Uitkomst maak = Gereedschap(
        Maak(QStringLiteral("dek"), {QStringLiteral("--overschrijven"), QStringLiteral("--namen"),
                                     QStringLiteral("een,twee,drie,vier,vijf,zes")}),
        m_map.path());
    ASSERT_EQ(maak.code, 0) << maak.fout.toStdString();
    EXPECT_TRUE(test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt"))).startsWith("een\n"));
    QStringList bestanden;
    QDirIterator dek(Pad(QStringLiteral("dek")), QDir::Files | QDir::Hidden,
                     QDirIterator::Subdirectories);
    while (dek.hasNext())
        bestanden.append(QDir(Pad(QStringLiteral("dek"))).relativeFilePath(dek.next()));
    bestanden.sort();
    EXPECT_EQ(bestanden,
              (QStringList{"plaatjes.txt", "plaatjes/achterkant.jpg", "plaatjes/kaart1.jpg",
                           "plaatjes/kaart2.jpg", "plaatjes/kaart3.jpg", "plaatjes/kaart4.jpg",
                           "plaatjes/kaart5.jpg", "plaatjes/kaart6.jpg"}));
    EXPECT_EQ(Inhoud().filter(QStringLiteral(".dek")), QStringList());
}

// A hand-made deck whose list names each of `paden` on two cards.
std::function<void(const QDir&)> Handgemaakt(QList<QByteArray> paden) {
    return [paden](const QDir& m) {
        QByteArray lijst;
        for (int ronde = 0; ronde < 2; ++ronde)
            for (const QByteArray& pad : paden)
                lijst += "kaart " + pad + '\n' + pad + '\n';
        MaakDekMap(m, lijst);
        for (const QByteArray& pad : paden)
            test_files::Write(
                m.filePath(QDir::cleanPath(QStringLiteral("dek/") + QString::fromUtf8(pad))),
                "een kaart");
        test_files::Write(m.filePath(QStringLiteral("dek/plaatjes/achterkant.jpg")), "een rug");
    };
}

INSTANTIATE_TEST_SUITE_P(
    Dekken, MakerVervangt,
    testing::Values(VervangCase{"gezichten_in_een_eigen_map",
                                Handgemaakt({"plaatjes/fruit/appel.jpg",
                                             "plaatjes/fruit/peer.jpg"})},
                    VervangCase{"een_gezicht_naast_de_lijst_via_een_omweg",
                                Handgemaakt({"./plaatjes/../appel.jpg", "plaatjes//peer.jpg"})},
                    VervangCase{"lege_mappen",
                                [](const QDir& m) {
                                    Handgemaakt({"plaatjes/appel.jpg"})(m);
                                    m.mkpath(QStringLiteral("dek/plaatjes/leeg/leger"));
                                    m.mkpath(QStringLiteral("dek/.verborgen"));
                                }}),
    [](const auto& info) { return std::string(info.param.naam); });

TEST_F(Maker, VervangtAlleenAlsHetGevraagdWordtEnDanHeel) {
    ASSERT_EQ(Gereedschap(Maak(QStringLiteral("dek")), m_map.path()).code, 0);
    const Uitkomst opnieuw = Gereedschap(
        Maak(QStringLiteral("dek"), {QStringLiteral("--overschrijven"), QStringLiteral("--namen"),
                                     QStringLiteral("een,twee,drie,vier,vijf,zes")}),
        m_map.path());
    ASSERT_EQ(opnieuw.code, 0) << opnieuw.fout.toStdString();
    const QByteArray lijst = test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt")));
    EXPECT_TRUE(lijst.startsWith("een\nplaatjes/kaart1.jpg\ntwee\n")) << lijst.toStdString();
    EXPECT_EQ(QDir(Pad(QStringLiteral("dek/plaatjes"))).entryList(QDir::Files).size(), 7);
    EXPECT_EQ(Inhoud().filter(QLatin1Char('.') + QStringLiteral("dek")).size(), 0);
}

struct OnderbrekingCase {
    const char* naam;
    const char* aanroep;       // the system call at which the tool is killed
    int keer;                  // at its n-th call
    bool zonderWissel = false; // as on a file system that cannot swap two folders in one step
};

void PrintTo(const OnderbrekingCase& c, std::ostream* os) {
    *os << c.naam;
}

class MakerOnderbroken : public Maker, public testing::WithParamInterface<OnderbrekingCase> {};

// Killed at any moment while it replaces a deck, the tool loses neither deck: where folders can
// be swapped in one step the old or the new one stands whole at every moment, elsewhere the
// next run puts the old one back; and the next run clears what was left behind.
TEST_P(MakerOnderbroken, LaatEenHeelDekAchter) {
    const OnderbrekingCase& c = GetParam();
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(Gereedschap(Maak(QStringLiteral("dek")), m_map.path()).code, 0);
    QStringList injecties = {QStringLiteral("-e"),
                             QStringLiteral("inject=%1:signal=SIGKILL:when=%2")
                                 .arg(QLatin1String(c.aanroep))
                                 .arg(c.keer)};
    if (c.zonderWissel)
        injecties += {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL")};
    QProcess proces;
    proces.setWorkingDirectory(m_map.path());
    proces.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-o"),
                                     QStringLiteral("/dev/null")} +
                             injecties + QStringList{QStringLiteral(TWEELO_KAARTEN)} +
                             Maak(QStringLiteral("dek"),
                                  {QStringLiteral("--overschrijven"), QStringLiteral("--namen"),
                                   QStringLiteral("een,twee,drie,vier,vijf,zes")}));
    ASSERT_TRUE(proces.waitForFinished(60000));
    const QByteArray fout = proces.readAllStandardError();
    if (fout.contains("ptrace"))
        GTEST_SKIP() << "strace may not trace here: " << fout.toStdString();
    EXPECT_EQ(proces.exitStatus(), QProcess::CrashExit) << "the tool was not killed";

    const auto isHeel = [&] {
        const Uitkomst controle =
            Gereedschap({QStringLiteral("controleer"), QStringLiteral("dek")}, m_map.path());
        EXPECT_EQ(controle.code, 0) << controle.uit.toStdString() << controle.fout.toStdString();
        const QByteArray lijst = test_files::Read(Pad(QStringLiteral("dek/plaatjes.txt")));
        EXPECT_TRUE(lijst.startsWith("appel\n") || lijst.startsWith("een\n"))
            << lijst.toStdString();
    };
    if (!c.zonderWissel)
        isHeel();
    // A run that may not replace the deck still puts back what a cut-off run left aside.
    const Uitkomst geweigerd = Gereedschap(Maak(QStringLiteral("dek")), m_map.path());
    EXPECT_EQ(geweigerd.code, 2) << geweigerd.fout.toStdString();
    EXPECT_TRUE(geweigerd.fout.contains(QStringLiteral("staat al een kaartspel")))
        << geweigerd.fout.toStdString();
    isHeel();

    const Uitkomst opnieuw =
        Gereedschap(Maak(QStringLiteral("dek"), {QStringLiteral("--overschrijven")}), m_map.path());
    EXPECT_EQ(opnieuw.code, 0) << opnieuw.fout.toStdString();
    EXPECT_EQ(Inhoud().filter(QStringLiteral(".dek")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Aanroepen, MakerOnderbroken,
    testing::Values(OnderbrekingCase{"de_verwisseling", "renameat2", 1},
                    OnderbrekingCase{"het_eerste_oude_bestand_weghalen", "unlink", 1},
                    OnderbrekingCase{"het_vierde_oude_bestand_weghalen", "unlink", 4},
                    OnderbrekingCase{"de_eerste_oude_map_weghalen", "rmdir", 1},
                    OnderbrekingCase{"zonder_verwisseling_oude_dek_opzij", "rename", 1, true},
                    OnderbrekingCase{"zonder_verwisseling_nieuwe_dek_erin", "rename", 2, true},
                    OnderbrekingCase{"zonder_verwisseling_oude_dek_weg", "unlink", 1, true}),
    [](const auto& info) { return std::string(info.param.naam); });

// ---- What the command line takes as an option, and what each exit code means ----

constexpr int KanNietControleren = 3;

struct OpdrachtCase {
    const char* naam;
    std::function<QStringList(const QDir& map, const QStringList& fotos)> argumenten;
    int code;
    const char* uitvoer;     // a part of what the tool prints on either stream
    bool alsNiemand = false; // run as a user without rights to the folder
    qint64 adresruimte = 0;  // bytes of address space the tool may take, or 0: no limit
    bool nederlands = false; // every word is the tool's own: no library's English
};

void PrintTo(const OpdrachtCase& c, std::ostream* os) {
    *os << c.naam;
}

class Opdrachtregel : public Maker, public testing::WithParamInterface<OpdrachtCase> {};

TEST_P(Opdrachtregel, ZegtWatHetDoetMetDeJuisteAfsluitcode) {
    const OpdrachtCase& c = GetParam();
    if (c.alsNiemand && ::geteuid() != 0)
        GTEST_SKIP() << "only root can run the tool as a user without rights to the folder";
    const QDir map(m_map.path());
    QStringList argumenten = c.argumenten(map, m_fotos);
    QString programma = QStringLiteral(TWEELO_KAARTEN);
    if (c.alsNiemand) {
        // Root may open any folder; nobody may not.
        QFile::setPermissions(m_map.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ExeOther);
        QFile::setPermissions(m_map.filePath(QStringLiteral("dek")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        argumenten =
            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), programma} +
            argumenten;
        programma = QStringLiteral("setpriv");
    }
    if (c.adresruimte) {
#ifdef TWEELO_TEST_ASAN
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
        argumenten =
            QStringList{QStringLiteral("--as=%1").arg(c.adresruimte), programma} + argumenten;
        programma = QStringLiteral("prlimit");
    }
    QProcess proces;
    proces.setWorkingDirectory(m_map.path());
    proces.start(programma, argumenten);
    ASSERT_TRUE(proces.waitForFinished(60000));
    const QString uit = QString::fromUtf8(proces.readAllStandardOutput());
    const QString fout = QString::fromUtf8(proces.readAllStandardError());
    EXPECT_EQ(proces.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proces.exitCode(), c.code) << uit.toStdString() << fout.toStdString();
    EXPECT_TRUE((uit + fout).contains(QString::fromUtf8(c.uitvoer)))
        << uit.toStdString() << fout.toStdString();
    const bool stuurteken = std::any_of(uit.cbegin(), uit.cend(), [](QChar t) {
        return t != QLatin1Char('\n') && (t.unicode() < 0x20 || t.unicode() == 0x7f);
    });
    EXPECT_FALSE(stuurteken) << "a control character reaches the terminal";
    if (c.nederlands) {
        for (const char* engels : {"libpng", "rror", "Unsupported", "denied", "not found",
                                   "No such", "No space", "Read"})
            EXPECT_FALSE((uit + fout).contains(QLatin1String(engels))) << fout.toStdString();
    }
    if (c.code == KanNietControleren) {
        EXPECT_FALSE((uit + fout).contains(QStringLiteral("Tweelo toont een foutmelding")));
    }
}

QStringList Controleer(const QString& map) {
    return {QStringLiteral("controleer"), map};
}

// A finished deck made by the tool itself, in "dek".
QStringList MaakEnDan(const QDir& map, const QStringList& fotos, const QStringList& daarna) {
    const Uitkomst maak =
        Gereedschap(QStringList{QStringLiteral("maak")} + fotos +
                        QStringList{QStringLiteral("--naar"), QStringLiteral("dek")},
                    map.path());
    if (maak.code != 0)
        ADD_FAILURE() << "the deck was not made: " << maak.fout.toStdString();
    return daarna;
}

INSTANTIATE_TEST_SUITE_P(
    Gevallen, Opdrachtregel,
    testing::Values(
        OpdrachtCase{"een_goed_dek",
                     [](const QDir& m, const QStringList& f) {
                         return MaakEnDan(m, f, Controleer(QStringLiteral("dek")));
                     },
                     0, "In orde"},
        OpdrachtCase{"een_dek_dat_het_spel_weigert",
                     [](const QDir& m, const QStringList&) {
                         MaakDekMap(m, "appel\nplaatjes/weg.jpg\n");
                         return Controleer(QStringLiteral("dek"));
                     },
                     2, "Tweelo toont een foutmelding"},
        OpdrachtCase{
            "een_ontbrekende_map",
            [](const QDir&, const QStringList&) { return Controleer(QStringLiteral("nergens")); },
            KanNietControleren, "bestaat niet"},
        OpdrachtCase{"een_bestand_als_map",
                     [](const QDir& m, const QStringList&) {
                         QFile(m.filePath(QStringLiteral("los.txt"))).open(QIODevice::WriteOnly);
                         return Controleer(QStringLiteral("los.txt"));
                     },
                     KanNietControleren, "is geen map"},
        OpdrachtCase{"een_map_zonder_toestemming",
                     [](const QDir& m, const QStringList& f) {
                         MaakEnDan(m, f, {});
                         return Controleer(m.filePath(QStringLiteral("dek")));
                     },
                     KanNietControleren, "niet te openen", true},
        OpdrachtCase{"hulp_na_controleer",
                     [](const QDir&, const QStringList&) {
                         return QStringList{QStringLiteral("controleer"), QStringLiteral("--help")};
                     },
                     0, "Gebruik:"},
        OpdrachtCase{
            "korte_hulp",
            [](const QDir&, const QStringList&) { return QStringList{QStringLiteral("-h")}; }, 0,
            "Gebruik:"},
        OpdrachtCase{"een_map_die_hulp_heet_na_het_dubbele_streepje",
                     [](const QDir& m, const QStringList&) {
                         m.mkdir(QStringLiteral("--help"));
                         return QStringList{QStringLiteral("controleer"), QStringLiteral("--"),
                                            QStringLiteral("--help")};
                     },
                     2, "File not found"},
        // A photo named as an option, reached by "maak * --naar ...": it never turns on replacing.
        OpdrachtCase{"een_foto_die_heet_als_de_optie_overschrijven",
                     [](const QDir& m, const QStringList& f) {
                         MaakEnDan(m, f, {});
                         QFile::copy(f[0], m.filePath(QStringLiteral("--overschrijven")));
                         return QStringList{QStringLiteral("maak"), QStringLiteral("--naar"),
                                            QStringLiteral("dek"), QStringLiteral("--")} +
                                f.mid(0, 5) + QStringList{QStringLiteral("--overschrijven")};
                     },
                     2, "staat al een kaartspel"},
        OpdrachtCase{"een_qt_optie_voor_het_dubbele_streepje",
                     [](const QDir&, const QStringList& f) {
                         return QStringList{QStringLiteral("maak"), QStringLiteral("-platform")} +
                                f + QStringList{QStringLiteral("--naar"), QStringLiteral("dek")};
                     },
                     2, "onbekende optie -platform"},
        OpdrachtCase{"fotos_die_heten_als_qt_opties",
                     [](const QDir& m, const QStringList& f) {
                         const QStringList namen = {"-platform", "-plugin", "-platformpluginpath",
                                                    "-reverse",  "-style",  "-qwindowtitle"};
                         QStringList fotos;
                         for (int i = 0; i < 6; ++i) {
                             QFile::copy(f[i], m.filePath(namen[i]));
                             fotos.append(namen[i]);
                         }
                         return QStringList{QStringLiteral("maak"), QStringLiteral("--naar"),
                                            QStringLiteral("dek"), QStringLiteral("--")} +
                                fotos;
                     },
                     0, "Kaartspel gemaakt"},
        OpdrachtCase{"een_escapereeks_in_een_pad",
                     [](const QDir& m, const QStringList&) {
                         MaakDekMap(m, "appel\nplaatjes/k00.jp\x1b[2Jg\n");
                         return Controleer(QStringLiteral("dek"));
                     },
                     2, "(.jp\\x1B[2Jg)"},
        OpdrachtCase{"een_lijst_bewaard_als_utf16",
                     [](const QDir& m, const QStringList&) {
                         // "a" and "b.bmp" on two lines, as UTF-16
                         MaakDekMap(m, QByteArray("\xff\xfe"
                                                  "a\0\n\0b\0.\0b\0m\0p\0\n\0",
                                                  18));
                         return Controleer(QStringLiteral("dek"));
                     },
                     2, "(.\\x00b\\x00m\\x00p\\x00)"},
        // "new or empty": an empty folder of the player's in a folder they may not write.
        OpdrachtCase{"een_lege_map_in_een_map_waarin_niemand_mag_schrijven",
                     [](const QDir& m, const QStringList& f) {
                         m.mkdir(QStringLiteral("leeg"));
                         QFile::setPermissions(m.filePath(QStringLiteral("leeg")),
                                               QFileDevice::Permissions(0x7777));
                         return QStringList{QStringLiteral("maak")} + f +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("leeg")};
                     },
                     0, "Kaartspel gemaakt", true},
        // The whole photo is read at once: a large one may not fit.
        OpdrachtCase{"geheugen_op",
                     [](const QDir& m, const QStringList& f) {
                         QFile groot(m.filePath(QStringLiteral("groot.jpg")));
                         QFile::copy(f[1], groot.fileName());
                         groot.resize(250 * 1024 * 1024); // sparse: nothing is written
                         return QStringList{QStringLiteral("maak"), groot.fileName()} + f.mid(1) +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("dek")};
                     },
                     2, "er is niet genoeg geheugen", false, 250'000'000},
        // The readers' and the system's reasons, in Dutch; libpng says nothing of its own.
        OpdrachtCase{"een_afgebroken_png",
                     [](const QDir& m, const QStringList& f) {
                         test_files::Write(m.filePath(QStringLiteral("kort.png")),
                                           test_files::Read(f[0]).left(200));
                         return QStringList{QStringLiteral("maak"), QStringLiteral("kort.png")} +
                                f.mid(1) +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("dek")};
                     },
                     2,
                     "\"kort.png\" is niet als plaatje te lezen (het plaatje is beschadigd of "
                     "onvolledig)",
                     false, 0, true},
        OpdrachtCase{"een_bestand_van_onbekende_soort",
                     [](const QDir& m, const QStringList& f) {
                         test_files::Write(m.filePath(QStringLiteral("tekst.jpg")), "geen foto");
                         return QStringList{QStringLiteral("maak"), QStringLiteral("tekst.jpg")} +
                                f.mid(1) +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("dek")};
                     },
                     2, "(geen soort plaatje die dit programma kent)", false, 0, true},
        OpdrachtCase{"een_jpeg_zonder_plaatje_erin",
                     [](const QDir& m, const QStringList& f) {
                         test_files::Write(m.filePath(QStringLiteral("leeg.jpg")),
                                           "\xFF\xD8\xFF\xD9");
                         return QStringList{QStringLiteral("maak"), QStringLiteral("leeg.jpg")} +
                                f.mid(1) +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("dek")};
                     },
                     2, "(de JPEG-gegevens zijn beschadigd of onvolledig)", false, 0, true},
        OpdrachtCase{"een_map_waarin_niemand_mag_schrijven",
                     [](const QDir& m, const QStringList& f) {
                         m.mkdir(QStringLiteral("dek"));
                         return QStringList{QStringLiteral("maak")} + f +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("nieuw")};
                     },
                     2, "niet schrijven: geen toestemming", true, 0, true},
        OpdrachtCase{"een_koppeling_naar_een_dek",
                     [](const QDir& m, const QStringList& f) {
                         MaakEnDan(m, f, {});
                         QFile::link(m.filePath(QStringLiteral("dek")),
                                     m.filePath(QStringLiteral("koppeling")));
                         return QStringList{QStringLiteral("maak")} + f +
                                QStringList{QStringLiteral("--naar"), QStringLiteral("koppeling"),
                                            QStringLiteral("--overschrijven")};
                     },
                     2, "koppeling\" is een koppeling (naar", false, 0, true}),
    [](const auto& info) { return std::string(info.param.naam); });

} // namespace
