#include "maker.h"

#include "dek.h"

#include "pictures/exception.h"
#include "pictures/jpeg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

const QString EigenAchterkant = QStringLiteral(":/deck/achterkant.jpg");

QByteArray LeesResource(const QString& pad) {
    QFile bestand(pad);
    bestand.open(QIODevice::ReadOnly);
    return bestand.readAll();
}

struct JPEGFouten {
    jpeg_error_mgr pub;
    std::jmp_buf sprong;
};

[[noreturn]] void FoutUitgang(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JPEGFouten*>(cinfo->err)->sprong, 1);
}

void Stil(j_common_ptr) {}

// Everything libjpeg may leave by longjmp stays in this function, with nothing in scope that
// has a destructor. Returns false when the library gave up.
bool Comprimeer(const QImage& rgb, int kwaliteit, unsigned char** uit, unsigned long* grootte) {
    jpeg_compress_struct cinfo{};
    JPEGFouten fouten{};
    cinfo.err = jpeg_std_error(&fouten.pub);
    fouten.pub.error_exit = FoutUitgang;
    fouten.pub.output_message = Stil;
    if (setjmp(fouten.sprong)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, uit, grootte);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kwaliteit, TRUE);
    // Full resolution for every component (4:4:4); optimised Huffman tables are still baseline.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rij = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &rij, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

QString Aangehaald(const QString& tekst) {
    return QLatin1Char('"') + tekst + QLatin1Char('"');
}

void Schrijf(const QString& pad, const QByteArray& inhoud) {
    QFile bestand(pad);
    if (!bestand.open(QIODevice::WriteOnly) || bestand.write(inhoud) != inhoud.size() ||
        !bestand.flush())
        throw Exception(QStringLiteral("kan %1 niet schrijven: %2")
                            .arg(Aangehaald(QDir::toNativeSeparators(pad)), bestand.errorString()));
#ifndef Q_OS_WIN
    // On disk before the rename makes the deck visible: a crash then leaves old or new, whole.
    ::fsync(bestand.handle());
#endif
}

// A folder that holds a deck and nothing else, so that replacing it as a whole loses nothing.
bool AlleenEenDek(const QString& map) {
    const QDir dir(map);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.fileName() == QString::fromLatin1(KaartenlijstNaam) && info.isFile())
            continue;
        if (info.fileName() == QStringLiteral("plaatjes") && info.isDir() && !info.isSymLink()) {
            const QFileInfoList binnen = QDir(info.filePath())
                                             .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::System | QDir::NoDotAndDotDot);
            if (std::all_of(binnen.cbegin(), binnen.cend(),
                            [](const QFileInfo& f) { return f.isFile() && !f.isSymLink(); }))
                continue;
        }
        return false;
    }
    return true;
}

QString FaceBestand(int paar) {
    return QStringLiteral("plaatjes/kaart%1.jpg").arg(paar + 1);
}

QByteArray Kaartenlijst(const QStringList& namen) {
    // Pairs far apart in the list: the game's shuffle moves every card, but not far from all.
    QByteArray lijst;
    for (int ronde = 0; ronde < 2; ++ronde)
        for (int paar = 0; paar < namen.size(); ++paar)
            lijst += namen[paar].toUtf8() + '\n' + FaceBestand(paar).toLatin1() + '\n';
    return lijst;
}

void Hernoem(const QString& van, const QString& naar) {
    if (!QDir().rename(van, naar))
        throw Exception(QStringLiteral("kan %1 niet hernoemen naar %2")
                            .arg(Aangehaald(QDir::toNativeSeparators(van)),
                                 Aangehaald(QDir::toNativeSeparators(naar))));
}

} // namespace

QImage LeesFoto(const QString& pad) {
    QImageReader lezer(pad);
    lezer.setAutoTransform(true); // photos from a phone stand as they were taken
    // A card needs little of a photo: read a large one at a few times the card's size. Whole,
    // a 48-megapixel photo is beyond what Qt's readers allow, and all of it would be held.
    const QSize grootte = lezer.size();
    constexpr int Genoeg = 4 * KaartZijde;
    if (grootte.isValid() && std::min(grootte.width(), grootte.height()) > Genoeg)
        lezer.setScaledSize(grootte.scaled(Genoeg, Genoeg, Qt::KeepAspectRatioByExpanding));
    QImage foto = lezer.read();
    if (foto.isNull())
        throw Exception(QStringLiteral("%1 is niet als plaatje te lezen (%2)")
                            .arg(Aangehaald(QDir::toNativeSeparators(pad)), lezer.errorString()));
    return foto;
}

QImage KaartVan(const QImage& foto) {
    if (foto.isNull() || foto.width() < 1 || foto.height() < 1)
        throw Exception(QStringLiteral("een leeg plaatje geeft geen kaart"));
    const int zijde = std::min(foto.width(), foto.height());
    const QRect vierkant((foto.width() - zijde) / 2, (foto.height() - zijde) / 2, zijde, zijde);
    const QImage geschaald =
        foto.copy(vierkant)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(KaartZijde, KaartZijde, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage kaart(KaartZijde, KaartZijde, QImage::Format_RGB888);
    kaart.fill(Qt::white);
    QPainter painter(&kaart);
    painter.drawImage(0, 0, geschaald);
    return kaart;
}

QByteArray JPEGVan(const QImage& beeld, int kwaliteit) {
    const QImage rgb = beeld.convertToFormat(QImage::Format_RGB888);
    unsigned char* uit = nullptr;
    unsigned long grootte = 0;
    const bool gelukt = Comprimeer(rgb, kwaliteit, &uit, &grootte);
    QByteArray data;
    if (gelukt)
        data = QByteArray(reinterpret_cast<const char*>(uit), qsizetype(grootte));
    std::free(uit);
    if (!gelukt)
        throw Exception(QStringLiteral("het plaatje is niet als JPEG te bewaren"));
    return data;
}

QString NaamVanBestand(const QString& pad) {
    QString naam = QFileInfo(pad).completeBaseName();
    // No line ends or Ctrl-Z in a name: they would end its line in the card list.
    naam.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")), QStringLiteral(" "));
    return naam.simplified();
}

QImage StandaardAchterkant() {
    return DecodeJPEG(LeesResource(EigenAchterkant), TJPEGDecodeOptions{});
}

QString NamenFout(const QStringList& namen) {
    if (namen.size() != DekParen)
        return QStringLiteral("een kaartspel heeft %1 namen nodig, één per paar; er zijn er %2")
            .arg(DekParen)
            .arg(namen.size());
    for (int i = 0; i < namen.size(); ++i) {
        const QString& naam = namen[i];
        if (naam.trimmed().isEmpty())
            return QStringLiteral("kaart %1 heeft geen naam").arg(i + 1);
        if (naam != naam.trimmed())
            return QStringLiteral("de naam %1 begint of eindigt met een spatie")
                .arg(Aangehaald(naam));
        if (naam.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
            return QStringLiteral("de naam %1 bevat een regeleinde of ander stuurteken")
                .arg(Aangehaald(naam));
        for (int j = 0; j < i; ++j)
            if (namen[j] == naam)
                return QStringLiteral("de naam %1 staat twee keer in de lijst; elk paar heeft "
                                      "een eigen naam nodig")
                    .arg(Aangehaald(naam));
    }
    return {};
}

bool IsDek(const QString& map) {
    return QFileInfo(QDir(map).filePath(QString::fromLatin1(KaartenlijstNaam))).exists();
}

bool ControleerDoel(const QString& map, bool overschrijven) {
    const QFileInfo doel(QDir::cleanPath(QDir(map).absolutePath()));
    const QString doelPad = doel.absoluteFilePath();
    const bool bestaat = doel.exists() || doel.isSymLink();
    if (bestaat) {
        if (!doel.isDir() || doel.isSymLink())
            throw Exception(
                QStringLiteral("%1 bestaat al en is geen map").arg(Aangehaald(doelPad)));
        if (!QDir(doelPad).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot)) {
            if (!AlleenEenDek(doelPad) || !IsDek(doelPad))
                throw Exception(QStringLiteral("de map %1 is niet leeg; kies een nieuwe of lege "
                                               "map voor het kaartspel")
                                    .arg(Aangehaald(QDir::toNativeSeparators(doelPad))));
            if (!overschrijven)
                throw Exception(QStringLiteral("in %1 staat al een kaartspel; het wordt alleen "
                                               "vervangen als je dat vraagt")
                                    .arg(Aangehaald(QDir::toNativeSeparators(doelPad))));
        }
    }
    return bestaat;
}

void MaakDek(const TDekOpdracht& opdracht) {
    QStringList namen;
    for (const TKaartOntwerp& kaart : opdracht.Kaarten)
        namen.append(kaart.Naam);
    if (const QString fout = NamenFout(namen); !fout.isEmpty())
        throw Exception(fout);

    const QFileInfo doel(QDir::cleanPath(QDir(opdracht.Map).absolutePath()));
    const QString doelPad = doel.absoluteFilePath();
    const bool bestaat = ControleerDoel(opdracht.Map, opdracht.Overschrijven);
    const QString ouder = doel.absolutePath();
    if (!QDir().mkpath(ouder))
        throw Exception(QStringLiteral("kan de map %1 niet maken")
                            .arg(Aangehaald(QDir::toNativeSeparators(ouder))));

    // Made beside its place, so that the rename stays on one file system.
    QTemporaryDir nieuw(
        QDir(ouder).filePath(QLatin1Char('.') + doel.fileName() + QStringLiteral("-nieuw-XXXXXX")));
    if (!nieuw.isValid())
        throw Exception(QStringLiteral("kan in %1 niet schrijven: %2")
                            .arg(Aangehaald(QDir::toNativeSeparators(ouder)), nieuw.errorString()));
    QDir(nieuw.path()).mkdir(QStringLiteral("plaatjes"));
    for (int paar = 0; paar < DekParen; ++paar)
        Schrijf(QDir(nieuw.path()).filePath(FaceBestand(paar)),
                JPEGVan(KaartVan(opdracht.Kaarten[paar].Gezicht)));
    Schrijf(QDir(nieuw.path()).filePath(QString::fromLatin1(AchterkantPad)),
            opdracht.Achterkant.isNull() ? LeesResource(EigenAchterkant)
                                         : JPEGVan(KaartVan(opdracht.Achterkant)));
    Schrijf(QDir(nieuw.path()).filePath(QString::fromLatin1(KaartenlijstNaam)),
            Kaartenlijst(namen));

    const TDekVerslag verslag = ControleerDek(nieuw.path());
    if (verslag.AfsluitCode() != 0) {
        QStringList regels;
        for (const TBevinding& b : verslag.Bevindingen)
            regels.append(BevindingRegel(b));
        throw Exception(QStringLiteral("het gemaakte kaartspel is niet in orde:\n") +
                        regels.join(QLatin1Char('\n')));
    }
    QFile::setPermissions(nieuw.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);

    if (!bestaat) {
        Hernoem(nieuw.path(), doelPad);
    } else {
        // The old folder steps aside first and comes back if the new one cannot take its place.
        QTemporaryDir oud(QDir(ouder).filePath(QLatin1Char('.') + doel.fileName() +
                                               QStringLiteral("-oud-XXXXXX")));
        if (!oud.isValid())
            throw Exception(
                QStringLiteral("kan in %1 niet schrijven: %2")
                    .arg(Aangehaald(QDir::toNativeSeparators(ouder)), oud.errorString()));
        const QString opzij = QDir(oud.path()).filePath(doel.fileName());
        Hernoem(doelPad, opzij);
        try {
            Hernoem(nieuw.path(), doelPad);
        } catch (...) {
            QDir().rename(opzij, doelPad);
            throw;
        }
    }
    nieuw.setAutoRemove(false); // it is the deck now
}
