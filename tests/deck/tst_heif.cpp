// HEIF photos as phones take them: made at test time by heif-enc from a JPEG or PNG, or through
// libheif itself where heif-enc cannot write what a phone writes (a rotation).
#include "base/exception.h"
#include "deck/heif.h"
#include "deck/maker.h"
#include "tests/support/files.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/picture_test.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <libheif/heif.h>

namespace {

// HEVC's rounding and its colour at half resolution: samples are taken away from the border of
// two colours and may be this far off per channel.
constexpr int Speling = 16;

// Left red, right blue: which way a picture stands shows at a glance.
QImage RoodBlauw(QSize grootte, QImage::Format formaat = QImage::Format_RGB32) {
    QImage beeld(grootte, formaat);
    beeld.fill(Qt::blue);
    QPainter(&beeld).fillRect(0, 0, grootte.width() / 2, grootte.height(), Qt::red);
    return beeld;
}

// `bron` saved under `naam` (its format by the extension) and made into a HEIC by heif-enc.
QByteArray HeifEnc(const QByteArray& bron, const char* naam) {
    QTemporaryDir map;
    const QString invoer = map.filePath(QString::fromLatin1(naam));
    const QString uitvoer = map.filePath(QStringLiteral("foto.heic"));
    test_files::Write(invoer, bron);
    QProcess heifEnc;
    heifEnc.start(QStringLiteral(TWEELO_HEIF_ENC), {QStringLiteral("-q"), QStringLiteral("95"),
                                                    invoer, QStringLiteral("-o"), uitvoer});
    EXPECT_TRUE(heifEnc.waitForFinished(60000))
        << "heif-enc (libheif-examples) did not run: " << TWEELO_HEIF_ENC;
    EXPECT_EQ(heifEnc.exitCode(), 0) << heifEnc.readAllStandardError().toStdString();
    return test_files::Read(uitvoer);
}

QByteArray Bestand(const QImage& beeld, const char* formaat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(beeld.save(&buffer, formaat));
    return bytes;
}

// heif-enc keeps an Exif orientation as metadata only, and has no option for a rotation: a
// HEIC stored sideways with its turn in an irot box, as phones write them, is encoded here.
QByteArray GedraaideHeic(const QImage& opgeslagen, heif_orientation stand) {
    const QImage rgb = opgeslagen.convertToFormat(QImage::Format_RGB888);
    // libheif's encoders are there between heif_init and heif_deinit.
    struct TLibheif {
        TLibheif() { heif_init(nullptr); }
        ~TLibheif() { heif_deinit(); }
    } const libheif;
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                        heif_context_free);
    heif_image* beeld = nullptr;
    EXPECT_EQ(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                                heif_chroma_interleaved_RGB, &beeld)
                  .code,
              heif_error_Ok);
    std::unique_ptr<heif_image, decltype(&heif_image_release)> houder(beeld, heif_image_release);
    heif_image_add_plane(beeld, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int regel = 0;
    uint8_t* pixels = heif_image_get_plane(beeld, heif_channel_interleaved, &regel);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels + y * regel, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(
        heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code,
        heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options* opties = heif_encoding_options_alloc();
    opties->image_orientation = stand;
    EXPECT_EQ(heif_context_encode_image(context.get(), beeld, encoder, opties, nullptr).code,
              heif_error_Ok);
    heif_encoding_options_free(opties);
    heif_encoder_release(encoder);
    QByteArray bytes;
    heif_writer schrijver{1, [](heif_context*, const void* data, size_t size, void* doel) {
                              static_cast<QByteArray*>(doel)->append(static_cast<const char*>(data),
                                                                     qsizetype(size));
                              return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                          }};
    EXPECT_EQ(heif_context_write(context.get(), &schrijver, &bytes).code, heif_error_Ok);
    // The rotation is in the file, not in its pixels.
    EXPECT_TRUE(bytes.contains("irot"));
    return bytes;
}

struct Monster {
    QPoint plek;
    QColor kleur; // alpha 0: transparent, whatever its colour
};

struct LeesCase {
    const char* naam;
    std::function<QByteArray()> maak;
    QSize grootte;
    std::vector<Monster> monsters;
};

void PrintTo(const LeesCase& c, std::ostream* os) {
    *os << c.naam;
}

::testing::AssertionResult Bijna(QRgb gezien, QColor verwacht) {
    return PictureTest::NearColour(gezien, verwacht, Speling, true);
}

class HeifFoto : public testing::TestWithParam<LeesCase> {};

TEST_P(HeifFoto, StaatZoalsHetBestandZegt) {
    const LeesCase& c = GetParam();
    const QByteArray heic = c.maak();
    ASSERT_TRUE(IsHeif(heic));
    // As the library reads it, and as a photo chosen in the tools is read from its file.
    QTemporaryDir map;
    const QString pad = map.filePath(QStringLiteral("IMG_0001.HEIC"));
    ASSERT_TRUE(test_files::Write(pad, heic));
    for (const QImage& foto : {LeesHeif(heic), LeesFoto(pad)}) {
        ASSERT_EQ(foto.size(), c.grootte);
        for (const Monster& monster : c.monsters)
            EXPECT_TRUE(Bijna(foto.pixel(monster.plek), monster.kleur))
                << "at " << monster.plek.x() << "," << monster.plek.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fotos, HeifFoto,
    testing::Values(
        LeesCase{"van_een_jpeg",
                 [] {
                     return HeifEnc(Bestand(RoodBlauw({40, 20}), "JPEG"), "foto.jpg");
                 },
                 {40, 20},
                 {{{8, 10}, Qt::red}, {{32, 10}, Qt::blue}}},
        // HEVC codes even sizes: an odd one is cropped from a larger picture in the file.
        LeesCase{"oneven_maat",
                 [] {
                     return HeifEnc(Bestand(RoodBlauw({41, 23}), "PNG"), "foto.png");
                 },
                 {41, 23},
                 {{{8, 11}, Qt::red}, {{33, 11}, Qt::blue}, {{40, 22}, Qt::blue}}},
        // From 16 bits per channel heif-enc makes 10, as newer phones store their photos.
        LeesCase{"tien_bits_per_kanaal",
                 [] {
                     return HeifEnc(Bestand(RoodBlauw({40, 20}, QImage::Format_RGBX64), "PNG"),
                                    "foto.png");
                 },
                 {40, 20},
                 {{{8, 10}, Qt::red}, {{32, 10}, Qt::blue}}},
        LeesCase{"doorzichtig_blijft_doorzichtig",
                 [] {
                     QImage beeld = RoodBlauw({40, 20}, QImage::Format_ARGB32);
                     QPainter schilder(&beeld);
                     schilder.setCompositionMode(QPainter::CompositionMode_Source);
                     schilder.fillRect(20, 0, 20, 20, Qt::transparent);
                     schilder.end();
                     return HeifEnc(Bestand(beeld, "PNG"), "foto.png");
                 },
                 {40, 20},
                 {{{8, 10}, Qt::red}, {{32, 10}, Qt::transparent}}},
        // Stored sideways with left red: a quarter turn clockwise puts red on top.
        LeesCase{"gedraaid_door_zijn_draaiing",
                 [] {
                     return GedraaideHeic(RoodBlauw({40, 20}), heif_orientation_rotate_90_cw);
                 },
                 {20, 40},
                 {{{10, 8}, Qt::red}, {{10, 32}, Qt::blue}}},
        LeesCase{"gespiegeld_en_gedraaid",
                 [] {
                     return GedraaideHeic(RoodBlauw({40, 20}),
                                          heif_orientation_rotate_90_cw_then_flip_vertically);
                 },
                 {20, 40},
                 {{{10, 8}, Qt::blue}, {{10, 32}, Qt::red}}},
        // Phones write the turn twice, in the file and in its Exif: HEIF's own counts, and the
        // Exif orientation is not applied on top of it.
        LeesCase{"exif_stand_niet_nog_eens_toegepast",
                 [] {
                     return HeifEnc(WithExifOrientation(Bestand(RoodBlauw({40, 20}), "JPEG"), 6),
                                    "foto.jpg");
                 },
                 {40, 20},
                 {{{8, 10}, Qt::red}, {{32, 10}, Qt::blue}}}),
    [](const auto& info) { return std::string(info.param.naam); });

struct FoutCase {
    const char* naam;
    std::function<QByteArray()> maak;
    const char* melding;
};

void PrintTo(const FoutCase& c, std::ostream* os) {
    *os << c.naam;
}

QByteArray GoedeHeic() {
    static const QByteArray heic = HeifEnc(Bestand(RoodBlauw({40, 20}), "PNG"), "foto.png");
    return heic;
}

// Every ispe box (the size of a picture) of a good HEIC made to say `breedte` x `hoogte`.
QByteArray MetGrootte(quint32 breedte, quint32 hoogte) {
    QByteArray heic = GoedeHeic();
    for (qsizetype plek = heic.indexOf("ispe"); plek >= 0; plek = heic.indexOf("ispe", plek + 1))
        for (int i = 0; i < 4; ++i) {
            heic[plek + 8 + i] = char(breedte >> (24 - 8 * i));
            heic[plek + 12 + i] = char(hoogte >> (24 - 8 * i));
        }
    return heic;
}

class HeifWeigert : public testing::TestWithParam<FoutCase> {};

TEST_P(HeifWeigert, MetEenNederlandseReden) {
    const FoutCase& c = GetParam();
    try {
        LeesHeif(c.maak());
        FAIL() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().toStdString(), c.melding);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fouten, HeifWeigert,
    testing::Values(FoutCase{"leeg", [] { return QByteArray(); },
                             "de HEIF-foto is beschadigd of onvolledig"},
                    FoutCase{"afgebroken", [] { return GoedeHeic().first(GoedeHeic().size() / 2); },
                             "de HEIF-foto is beschadigd of onvolledig"},
                    FoutCase{"alleen_een_bestandstypedoos",
                             [] { return GoedeHeic().first(qsizetype(quint8(GoedeHeic()[3]))); },
                             "de HEIF-foto is beschadigd of onvolledig"},
                    // Refused by the size it states, before a byte of it is decoded.
                    FoutCase{"groter_dan_elke_foto", [] { return MetGrootte(20000, 10000); },
                             "de HEIF-foto is te groot (20000 × 10000 beeldpunten)"},
                    FoutCase{"een_maat_van_niets", [] { return MetGrootte(0, 20); },
                             "de HEIF-foto is beschadigd of onvolledig"}),
    [](const auto& info) { return std::string(info.param.naam); });

// A file type box: its main brand, minor version and compatible brands as they stand.
QByteArray Ftyp(const char* hoofdmerk, const char* versie, std::vector<const char*> merken) {
    QByteArray box(4, '\0');
    box += "ftyp";
    box += QByteArray(hoofdmerk, 4);
    box += QByteArray(versie, 4);
    for (const char* merk : merken)
        box += QByteArray(merk, 4);
    box[3] = char(box.size());
    return box;
}

struct MerkCase {
    const char* naam;
    std::function<QByteArray()> maak;
    bool heif;
};

void PrintTo(const MerkCase& c, std::ostream* os) {
    *os << c.naam;
}

class IsHeifBestand : public testing::TestWithParam<MerkCase> {};

TEST_P(IsHeifBestand, NaarZijnMerken) {
    EXPECT_EQ(IsHeif(GetParam().maak()), GetParam().heif);
}

INSTANTIATE_TEST_SUITE_P(
    Merken, IsHeifBestand,
    testing::Values(MerkCase{"gemaakt_door_heif_enc", [] { return GoedeHeic(); }, true},
                    MerkCase{"algemeen_hoofdmerk",
                             [] {
                                 return Ftyp("mif1", "\0\0\0\0", {"mif1", "miaf"});
                             },
                             true},
                    MerkCase{"hevc_tussen_de_verwante_merken",
                             [] {
                                 return Ftyp("MiHE", "\0\0\0\0", {"MiHE", "miaf", "heic"});
                             },
                             true},
                    MerkCase{"avif",
                             [] {
                                 return Ftyp("avif", "\0\0\0\0", {"avif", "mif1", "miaf"});
                             },
                             false},
                    MerkCase{"ondernummer_dat_leest_als_een_merk",
                             [] {
                                 return Ftyp("isom", "heic", {"isom", "mp41"});
                             },
                             false},
                    MerkCase{"merk_na_de_doos",
                             [] { return Ftyp("isom", "\0\0\0\0", {"isom"}) + "heic"; }, false},
                    MerkCase{"afgebroken_in_het_hoofdmerk",
                             [] { return Ftyp("heic", "\0\0\0\0", {"mif1"}).first(10); }, false},
                    MerkCase{"jpeg",
                             [] {
                                 return Bestand(RoodBlauw({8, 8}), "JPEG");
                             },
                             false},
                    MerkCase{"leeg", [] { return QByteArray(); }, false}),
    [](const auto& info) { return std::string(info.param.naam); });

TEST(FotoPatronen, NoemenHeifEnQtsFormatenInBeideSchrijfwijzen) {
    const QStringList patronen = FotoPatronen();
    for (const char* patroon : {"*.heic", "*.HEIC", "*.heif", "*.HEIF", "*.jpg", "*.JPG", "*.jpeg",
                                "*.JPEG", "*.png", "*.PNG", "*.bmp", "*.BMP"})
        EXPECT_TRUE(patronen.contains(QLatin1String(patroon))) << patroon;
    EXPECT_EQ(patronen.size(), QSet<QString>(patronen.begin(), patronen.end()).size())
        << patronen.join(QLatin1Char(' ')).toStdString();
}

} // namespace
