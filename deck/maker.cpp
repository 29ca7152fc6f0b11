#include "maker.h"

#include "dek.h"
#include "heif.h"
#include "tekst.h"

#include "base/exception.h"
#include "files/picture.h"
#include "game/tekstbestand.h"
#include "pictures/errors.h"
#include "pictures/jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString EigenAchterkant = QStringLiteral(":/deck/achterkant.jpg");

QByteArray LeesResource(const QString& pad) {
    QFile bestand(pad);
    bestand.open(QIODevice::ReadOnly);
    return bestand.readAll();
}

QString Aangehaald(const QString& tekst) {
    return QLatin1Char('"') + tekst + QLatin1Char('"');
}

#ifndef Q_OS_WIN
struct TDescriptor {
    int fd;
    ~TDescriptor() { ::close(fd); }
};
#endif

void Schrijf(const QString& pad, const QByteArray& inhoud) {
    const auto fout = [&](const QString& reden) {
        return Exception(QStringLiteral("kan %1 niet schrijven: %2")
                             .arg(Aangehaald(QDir::toNativeSeparators(pad)), reden));
    };
#ifdef Q_OS_WIN
    QFile bestand(pad);
    if (!bestand.open(QIODevice::WriteOnly) || bestand.write(inhoud) != inhoud.size() ||
        !bestand.flush())
        throw fout(bestand.errorString());
#else
    // Written by the system's own calls, so that the reason is known by its number.
    const int fd =
        ::open(QFile::encodeName(pad).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw fout(SysteemReden(errno));
    const TDescriptor open{fd};
    for (qsizetype klaar = 0; klaar < inhoud.size();) {
        const ssize_t geschreven =
            ::write(fd, inhoud.constData() + klaar, size_t(inhoud.size() - klaar));
        if (geschreven < 0 && errno == EINTR)
            continue;
        if (geschreven <= 0)
            throw fout(SysteemReden(geschreven < 0 ? errno : ENOSPC));
        klaar += geschreven;
    }
    // On disk before the rename makes the deck visible: a crash then leaves old or new, whole.
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw fout(SysteemReden(errno));
#endif
}

// The second face of a pair that has two is "kaart3b.jpg" beside "kaart3.jpg".
QString GezichtBestand(int paar, bool tweede = false) {
    return QStringLiteral("plaatjes/kaart%1%2.jpg")
        .arg(paar + 1)
        .arg(tweede ? QStringLiteral("b") : QString());
}

QByteArray Kaartenlijst(const QList<TKaartOntwerp>& paren) {
    // Pairs far apart in the list: the game's shuffle moves every card, but not far from all.
    QByteArray lijst;
    for (int ronde = 0; ronde < 2; ++ronde)
        for (int paar = 0; paar < paren.size(); ++paar) {
            const bool tweede = ronde == 1 && !paren[paar].TweedeGezicht.isNull();
            lijst +=
                paren[paar].Naam.toUtf8() + '\n' + GezichtBestand(paar, tweede).toLatin1() + '\n';
        }
    return lijst;
}

// Why a photo could not be read, said of a photo.
QString SysteemFout(int fout) {
    switch (fout) {
    case ENOENT:
        return QStringLiteral("het bestand bestaat niet");
    case EACCES:
    case EPERM:
        return QStringLiteral("geen toestemming om het te lezen");
    default:
        return SysteemReden(fout);
    }
}

// Qt's readers say why in English; what a user can meet, by the reader's own code.
QString LeesReden(QImageReader::ImageReaderError fout) {
    switch (fout) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("geen soort plaatje die dit programma kent");
    case QImageReader::InvalidDataError:
        return QStringLiteral("het plaatje is beschadigd of onvolledig");
    case QImageReader::FileNotFoundError:
        return QStringLiteral("het bestand bestaat niet");
    case QImageReader::DeviceError:
        return QStringLiteral("het bestand is niet te lezen");
    case QImageReader::UnknownError:
    default:
        return QStringLiteral("het plaatje is beschadigd, onvolledig of te groot");
    }
}

#ifndef Q_OS_WIN
// libpng and other readers print their complaints on the error output themselves, past Qt's
// message handler: while a photo is read, the tool's own error output goes nowhere.
class TStilleFoutuitvoer {
public:
    TStilleFoutuitvoer() {
        std::fflush(stderr);
        m_bewaard = ::dup(STDERR_FILENO);
        const int niets = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_bewaard >= 0 && niets >= 0)
            ::dup2(niets, STDERR_FILENO);
        if (niets >= 0)
            ::close(niets);
    }
    ~TStilleFoutuitvoer() {
        if (m_bewaard < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_bewaard, STDERR_FILENO);
        ::close(m_bewaard);
    }
    TStilleFoutuitvoer(const TStilleFoutuitvoer&) = delete;
    TStilleFoutuitvoer& operator=(const TStilleFoutuitvoer&) = delete;

private:
    int m_bewaard;
};
#else
struct TStilleFoutuitvoer {};
#endif

// The whole file, read at once by the game's own reader. Only a regular file: a pipe or device
// would make the tool wait for ever, and is no photo.
QByteArray LeesBestand(const QString& pad) {
    const QString naam = Aangehaald(QDir::toNativeSeparators(pad));
    QByteArray bytes;
    switch (const int fout = ReadPictureFile(QFile::encodeName(pad), bytes)) {
    case 0:
        return bytes;
    case EISDIR:
        throw Exception(QStringLiteral("%1 is een map, geen foto").arg(naam));
    case ENODEV:
        throw Exception(
            QStringLiteral("%1 is geen gewoon bestand (maar een pipe of apparaat), dus geen foto")
                .arg(naam));
    case EFBIG:
        throw Exception(QStringLiteral("%1 is te groot voor een foto (meer dan %2 MB)")
                            .arg(naam)
                            .arg(MaxPictureFileSize / (1024 * 1024)));
    default:
        throw Exception(QStringLiteral("%1 is niet te lezen: %2").arg(naam, SysteemFout(fout)));
    }
}

// What a JPEG's decoder says of its data: a photo cut short or damaged on its way from a phone
// decodes without an error, with grey or smeared blocks where data is missing.
void WeigerBeschadigdeJPEG(const QString& pad, const QByteArray& bytes) {
    if (!bytes.startsWith("\xFF\xD8"))
        return;
    const QString naam = Aangehaald(QDir::toNativeSeparators(pad));
    bool beschadigd = false;
    try {
        beschadigd = JPEGDataDamaged(bytes);
    } catch (const EJPEG&) {
        throw Exception(QStringLiteral("%1 is niet als plaatje te lezen (de JPEG-gegevens zijn "
                                       "beschadigd of onvolledig)")
                            .arg(naam));
    }
    if (beschadigd)
        throw Exception(QStringLiteral("%1 is beschadigd: een deel van de foto ontbreekt of is "
                                       "onleesbaar, en de kaart zou grijs of vlekkerig worden")
                            .arg(naam));
}

// The first few of `bestanden`, quoted and made safe to show, and how many more there are.
QString Opsomming(const QStringList& bestanden) {
    constexpr qsizetype Getoond = 3;
    QStringList genoemd;
    for (qsizetype i = 0; i < std::min(Getoond, bestanden.size()); ++i)
        genoemd.append(Aangehaald(Zichtbaar(QDir::toNativeSeparators(bestanden[i]))));
    QString tekst = genoemd.join(QStringLiteral(", "));
    if (bestanden.size() > Getoond)
        tekst += QStringLiteral(" en nog %1").arg(bestanden.size() - Getoond);
    return tekst;
}

// The files the maker itself writes into a deck.
bool EigenBestand(const QString& relatief) {
    static const QRegularExpression patroon(
        QStringLiteral("^(plaatjes\\.txt|plaatjes/achterkant\\.jpg|plaatjes/kaart[1-6]b?\\.jpg)$"));
    return patroon.match(relatief).hasMatch();
}

// A folder of a run that was cut off holds a deck, whole or in part, and nothing else.
bool AlleenDekbestanden(const QString& map) {
    const QStringList vreemd = VreemdeBestanden(map);
    return std::all_of(vreemd.cbegin(), vreemd.cend(), EigenBestand);
}

void Hernoem(const QString& van, const QString& naar) {
#ifdef Q_OS_WIN
    const bool gelukt = QDir().rename(van, naar);
#else
    const bool gelukt =
        ::rename(QFile::encodeName(van).constData(), QFile::encodeName(naar).constData()) == 0;
#endif
    if (!gelukt)
        throw Exception(QStringLiteral("kan %1 niet hernoemen naar %2: %3")
                            .arg(Aangehaald(QDir::toNativeSeparators(van)),
                                 Aangehaald(QDir::toNativeSeparators(naar)), SysteemReden(errno)));
}

// Removes our own hidden folders that a run cut off (killed, or the power gone) left behind: beside
// `doel`, a new deck not yet in place or the old one not yet removed; inside an empty `doel`, a
// new deck not yet moved in. Recognised by their exact name and by holding nothing but deck
// files; anything else stays.
void RuimRestenOp(const QFileInfo& doel) {
    const QString naam = QRegularExpression::escape(doel.fileName());
    const QList<std::pair<QString, QRegularExpression>> plekken = {
        {doel.absolutePath(), QRegularExpression(QStringLiteral("^\\.") + naam +
                                                 QStringLiteral("-(nieuw|oud)-[A-Za-z0-9]{6}$"))},
        {doel.absoluteFilePath(),
         QRegularExpression(QStringLiteral("^\\.tweelo-(nieuw)-[A-Za-z0-9]{6}$"))},
    };
    for (const auto& [plek, patroon] : plekken) {
        const QFileInfoList mappen = QDir(plek).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& info : mappen) {
            const QRegularExpressionMatch gevonden = patroon.match(info.fileName());
            if (!gevonden.hasMatch())
                continue;
            QDir rest(info.absoluteFilePath());
            bool weg = false;
            if (gevonden.captured(1) == QStringLiteral("nieuw")) {
                weg = AlleenDekbestanden(rest.path());
            } else {
                // The old deck stepped aside into it under its own name. Where a system without
                // a swap was cut off before the new deck took its place, it goes back.
                const QStringList binnen = rest.entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
                const QFileInfo opzij(rest.filePath(doel.fileName()));
                const bool oudDek = binnen == QStringList{doel.fileName()} && opzij.isDir() &&
                                    !opzij.isSymLink() && AlleenDekbestanden(opzij.filePath());
                if (oudDek && !QFileInfo::exists(doel.absoluteFilePath()) &&
                    !QFileInfo(doel.absoluteFilePath()).isSymLink())
                    Hernoem(opzij.filePath(), doel.absoluteFilePath());
                weg = binnen.isEmpty() || oudDek;
            }
            if (weg)
                rest.removeRecursively();
        }
    }
}

// Swaps two folders in one step. False where the system cannot (another system, or a file
// system without it): the caller then takes two steps.
bool Verwissel(const QString& a, const QString& b) {
#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                    QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    throw Exception(QStringLiteral("kan %1 niet vervangen: %2")
                        .arg(Aangehaald(QDir::toNativeSeparators(b)), SysteemReden(errno)));
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return false;
#endif
}

// A folder of our own for the new deck, or the reason in Dutch: QTemporaryDir says it in
// English.
std::unique_ptr<QTemporaryDir> TijdelijkeMap(const QString& sjabloon, QString& reden) {
    errno = 0;
    auto map = std::make_unique<QTemporaryDir>(sjabloon);
    if (!map->isValid())
        reden = SysteemReden(errno);
    return map;
}

} // namespace

QImage LeesFoto(const QString& pad) {
    QByteArray bytes = LeesBestand(pad);
    if (IsHeif(bytes)) {
        try {
            return LeesHeif(bytes);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("%1 is niet als plaatje te lezen (%2)")
                                .arg(Aangehaald(QDir::toNativeSeparators(pad)), e.Message()));
        }
    }
    WeigerBeschadigdeJPEG(pad, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content decides the format: a photo saved under another extension still reads.
    QImageReader lezer(&buffer);
    lezer.setAutoTransform(true); // photos from a phone stand as they were taken
    const TStilleFoutuitvoer stil;
    // A card needs little of a photo: read a large one at a few times the card's size. Whole,
    // a 48-megapixel photo is beyond what Qt's readers allow, and all of it would be held.
    const QSize grootte = lezer.size();
    constexpr int Genoeg = 4 * KaartZijde;
    if (grootte.isValid() && std::min(grootte.width(), grootte.height()) > Genoeg)
        lezer.setScaledSize(grootte.scaled(Genoeg, Genoeg, Qt::KeepAspectRatioByExpanding));
    QImage foto = lezer.read();
    if (foto.isNull())
        throw Exception(
            QStringLiteral("%1 is niet als plaatje te lezen (%2)")
                .arg(Aangehaald(QDir::toNativeSeparators(pad)), LeesReden(lezer.error())));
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

namespace {

// DejaVu comes with every system the game's package runs on; a font file found here is used
// whatever the platform's font database says, so that the tools draw the same offscreen.
QString WoordLettertype() {
    static const QString familie = [] {
        const QStringList plekken = {
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
            QStringLiteral("/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"),
            QStringLiteral("/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"),
        };
        for (const QString& plek : plekken) {
            const int id = QFontDatabase::addApplicationFont(plek);
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).front();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return familie;
}

} // namespace

QImage WoordKaart(const QString& woord) {
    QString tekst = woord;
    tekst.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral(" "));
    tekst = tekst.simplified();
    if (tekst.isEmpty())
        throw Exception(QStringLiteral("een kaart met een woord heeft een woord nodig"));
    QImage kaart(KaartZijde, KaartZijde, QImage::Format_RGB888);
    kaart.fill(QColor(0xff, 0xf8, 0xe1)); // cream, as paper
    QPainter painter(&kaart);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A coloured edge tells the card from the game's white background.
    painter.setPen(QPen(QColor(0xe8, 0xa3, 0x17), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 2, KaartZijde - 4, KaartZijde - 4), 8, 8);

    const QRectF vlak(9, 9, KaartZijde - 18, KaartZijde - 18);
    QFont letter(WoordLettertype());
    letter.setBold(true);
    letter.setHintingPreference(QFont::PreferNoHinting);
    // Large for a child to read; smaller only as far as the longest word or the lines need.
    int vlaggen = Qt::AlignCenter | Qt::TextWordWrap;
    constexpr int Grootst = 40;
    constexpr int Kleinst = 9;
    int grootte = Grootst;
    for (;; --grootte) {
        letter.setPixelSize(grootte);
        const QRectF nodig = QFontMetricsF(letter).boundingRect(vlak, vlaggen, tekst);
        if (nodig.width() <= vlak.width() && nodig.height() <= vlak.height())
            break;
        if (grootte == Kleinst) {
            // What no size fits between words is broken anywhere, rather than cut off.
            vlaggen = Qt::AlignCenter | Qt::TextWrapAnywhere;
            break;
        }
    }
    painter.setFont(letter);
    painter.setPen(QColor(0x1a, 0x23, 0x5e)); // dark blue
    painter.drawText(vlak, vlaggen, tekst);
    return kaart;
}

QByteArray JPEGVan(const QImage& beeld, int kwaliteit) {
    try {
        return EncodeJPEG(beeld, kwaliteit);
    } catch (const EJPEG&) {
    } catch (const std::bad_alloc&) {
    }
    throw Exception(QStringLiteral("het plaatje is niet als JPEG te bewaren"));
}

QString NaamVanBestand(const QString& pad) {
    QString naam = QFileInfo(pad).completeBaseName();
    // No line ends or Ctrl-Z in a name: they would end its line in the card list.
    naam.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")), QStringLiteral(" "));
    return naam.simplified();
}

QString VrijeNaam(const QString& naam, const QStringList& bezet) {
    QString vrij = naam;
    for (int n = 2; vrij.isEmpty() || bezet.contains(vrij); ++n)
        vrij = (naam.isEmpty() ? QString() : naam + QLatin1Char(' ')) + QString::number(n);
    return vrij;
}

QStringList NamenVanBestanden(const QStringList& paden) {
    QStringList namen;
    for (const QString& pad : paden)
        namen.append(VrijeNaam(NaamVanBestand(pad), namen));
    return namen;
}

TDekParen ParenVan(const TDekVerslag& verslag) {
    TDekParen dek;
    dek.Achterkant = verslag.Achterkant;
    QList<QByteArray> namen;
    QHash<QByteArray, QByteArray> padVan;
    QHash<QByteArray, int> kaarten;
    bool elkGezicht = !verslag.Achterkant.isNull();
    for (const TDekKaart& kaart : verslag.Kaarten) {
        if (kaart.Gezicht.isNull())
            elkGezicht = false;
        ++kaarten[kaart.Naam];
        if (const qsizetype paar = namen.indexOf(kaart.Naam); paar >= 0) {
            // The second card of a pair on a face of its own: a picture and its word.
            if (paar < dek.Paren.size() && kaarten[kaart.Naam] == 2 &&
                padVan.value(kaart.Naam) != kaart.Pad)
                dek.Paren[paar].TweedeGezicht = kaart.Gezicht;
            continue;
        }
        padVan.insert(kaart.Naam, kaart.Pad);
        namen.append(kaart.Naam);
        if (dek.Paren.size() < DekParen)
            dek.Paren.append({TextFromBytes(kaart.Naam), kaart.Gezicht, {}});
    }
    dek.Volledig = elkGezicht && verslag.Kaarten.size() == DekKaarten && namen.size() == DekParen &&
                   std::all_of(kaarten.cbegin(), kaarten.cend(), [](int n) { return n == 2; });
    return dek;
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
            return QStringLiteral("paar %1 heeft geen naam").arg(i + 1);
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

QStringList VreemdeBestanden(const QString& map) {
    const QString basis = QDir(map).canonicalPath();
    if (basis.isEmpty())
        return {};
    // The game opens each path from the deck's folder, its working directory.
    QSet<QByteArray> genoemd = {KaartenlijstNaam, AchterkantPad};
    const QByteArray binnen = QFile::encodeName(basis) + '/';
    TTekstBestand lijst;
    try {
        lijst.Open(QFile::encodeName(QDir(basis).filePath(QString::fromLatin1(KaartenlijstNaam))));
        for (int regel = 1; regel <= DekRegels; ++regel) {
            const QByteArray tekst = lijst.LeesRegel();
            if (regel % 2 == 1 || tekst.isEmpty())
                continue;
            const QByteArray pad = AbsoluteFilePath(tekst.startsWith('/') ? tekst : binnen + tekst);
            if (pad.startsWith(binnen))
                genoemd.insert(pad.mid(binnen.size()));
        }
    } catch (const Exception&) {
        // The lines read so far name what they name; the rest names nothing.
    }
    QStringList vreemd;
    const QDir dir(basis);
    QDirIterator bestanden(basis,
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
    while (bestanden.hasNext()) {
        const QFileInfo info(bestanden.next());
        const QString relatief = dir.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            if (!info.isReadable() || !info.isExecutable())
                vreemd.append(relatief + QLatin1Char('/'));
            continue;
        }
        if (!genoemd.contains(QFile::encodeName(relatief)))
            vreemd.append(relatief);
    }
    vreemd.sort();
    return vreemd;
}

bool ControleerDoel(const QString& map, bool overschrijven, const QStringList& bronnen) {
    const QString doelPad = QDir::cleanPath(QDir(map).absolutePath());
    const QString getoond = Aangehaald(QDir::toNativeSeparators(doelPad));
    RuimRestenOp(QFileInfo(doelPad));
    // Looked at after the leftovers: an old deck may have come back.
    const QFileInfo doel(doelPad);
    const bool bestaat = doel.exists() || doel.isSymLink();
    if (!bestaat)
        return false;
    // Through a link a deck would be made beside the link and replace it, not the folder.
    if (doel.isSymLink())
        throw Exception(
            QStringLiteral("%1 is een koppeling (naar %2); een kaartspel wordt alleen "
                           "in een echte map geschreven: geef de map zelf of een "
                           "nieuwe")
                .arg(getoond, Aangehaald(QDir::toNativeSeparators(doel.symLinkTarget()))));
    if (!doel.isDir())
        throw Exception(QStringLiteral("%1 bestaat al en is geen map").arg(Aangehaald(doelPad)));
    if (QDir(doelPad).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot))
        return true;
    if (!IsDek(doelPad))
        throw Exception(QStringLiteral("de map %1 is niet leeg; kies een nieuwe of lege map voor "
                                       "het kaartspel")
                            .arg(getoond));
    if (!overschrijven)
        throw Exception(QStringLiteral("in %1 staat al een kaartspel; het wordt alleen "
                                       "vervangen als je dat vraagt")
                            .arg(getoond));
    // The new deck is made from its pictures, but they are the user's: a photo is never
    // replaced by a card made of it.
    const QString binnen = QDir(doelPad).canonicalPath() + QLatin1Char('/');
    QStringList bronnenBinnen;
    for (const QString& bron : bronnen)
        if (QFileInfo(bron).canonicalFilePath().startsWith(binnen))
            bronnenBinnen.append(bron);
    if (!bronnenBinnen.isEmpty())
        throw Exception(QStringLiteral("%1 %2 in de map van het kaartspel dat vervangen zou "
                                       "worden; kopieer de foto's eerst naar een andere map")
                            .arg(Opsomming(bronnenBinnen), bronnenBinnen.size() == 1
                                                               ? QStringLiteral("ligt")
                                                               : QStringLiteral("liggen")));
    if (const QStringList vreemd = VreemdeBestanden(doelPad); vreemd.size() == 1)
        throw Exception(QStringLiteral("de map %1 is niet leeg: %2 hoort niet bij het kaartspel "
                                       "en zou verloren gaan; haal het eruit of kies een andere "
                                       "map")
                            .arg(getoond, Opsomming(vreemd)));
    else if (!vreemd.isEmpty())
        throw Exception(QStringLiteral("de map %1 is niet leeg: %2 horen niet bij het kaartspel "
                                       "en zouden verloren gaan; haal ze eruit of kies een andere "
                                       "map")
                            .arg(getoond, Opsomming(vreemd)));
    return true;
}

namespace {

// Every card, the back and the card list, into the folder where the deck is made.
void SchrijfDek(const QDir& bouw, const TDekOpdracht& opdracht) {
    bouw.mkdir(QStringLiteral("plaatjes"));
    for (int paar = 0; paar < DekParen; ++paar) {
        const TKaartOntwerp& kaart = opdracht.Kaarten[paar];
        Schrijf(bouw.filePath(GezichtBestand(paar)), JPEGVan(KaartVan(kaart.Gezicht)));
        if (!kaart.TweedeGezicht.isNull())
            Schrijf(bouw.filePath(GezichtBestand(paar, true)),
                    JPEGVan(KaartVan(kaart.TweedeGezicht)));
    }
    Schrijf(bouw.filePath(QString::fromLatin1(AchterkantPad)),
            opdracht.Achterkant.isNull() ? LeesResource(EigenAchterkant)
                                         : JPEGVan(KaartVan(opdracht.Achterkant)));
    Schrijf(bouw.filePath(QString::fromLatin1(KaartenlijstNaam)), Kaartenlijst(opdracht.Kaarten));
}

// The deck made inside an empty folder moves up into it.
void ZetInLegeMap(const QDir& bouw, const QString& doelPad) {
    // The card list comes last: until it is there, the folder holds no deck.
    const QString plaatjes = QStringLiteral("plaatjes");
    Hernoem(bouw.filePath(plaatjes), QDir(doelPad).filePath(plaatjes));
    try {
        Hernoem(bouw.filePath(QString::fromLatin1(KaartenlijstNaam)),
                QDir(doelPad).filePath(QString::fromLatin1(KaartenlijstNaam)));
    } catch (...) {
        QDir().rename(QDir(doelPad).filePath(plaatjes), bouw.filePath(plaatjes));
        throw;
    }
}

// The deck made beside its place takes that place; an old deck there goes.
void ZetOpZijnPlaats(QTemporaryDir& nieuw, const QFileInfo& doel, bool bestaat) {
    const QString doelPad = doel.absoluteFilePath();
    const QString ouder = doel.absolutePath();
    QFile::setPermissions(nieuw.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);
    if (!bestaat) {
        Hernoem(nieuw.path(), doelPad);
    } else if (Verwissel(nieuw.path(), doelPad)) {
        // The old deck is where the new one was made, and goes with it.
        return;
    } else {
        // The old folder steps aside first and comes back if the new one cannot take its place.
        QString reden;
        const auto oud = TijdelijkeMap(QDir(ouder).filePath(QLatin1Char('.') + doel.fileName() +
                                                            QStringLiteral("-oud-XXXXXX")),
                                       reden);
        if (!oud->isValid())
            throw Exception(QStringLiteral("kan in %1 niet schrijven: %2")
                                .arg(Aangehaald(QDir::toNativeSeparators(ouder)), reden));
        const QString opzij = QDir(oud->path()).filePath(doel.fileName());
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

} // namespace

void MaakDek(const TDekOpdracht& opdracht) {
    QStringList namen;
    for (const TKaartOntwerp& kaart : opdracht.Kaarten)
        namen.append(kaart.Naam);
    if (const QString fout = NamenFout(namen); !fout.isEmpty())
        throw Exception(fout);

    const QFileInfo doel(QDir::cleanPath(QDir(opdracht.Map).absolutePath()));
    const QString doelPad = doel.absoluteFilePath();
    const bool bestaat = ControleerDoel(opdracht.Map, opdracht.Overschrijven, opdracht.Bronnen);
    const bool leeg = bestaat && !IsDek(doelPad);
    const QString ouder = doel.absolutePath();
    if (!QDir().mkpath(ouder))
        throw Exception(QStringLiteral("kan de map %1 niet maken")
                            .arg(Aangehaald(QDir::toNativeSeparators(ouder))));

    // Made beside its place, so that the rename stays on one file system. An empty folder
    // whose parent may not be written is made inside.
    QString reden;
    auto nieuw = TijdelijkeMap(
        QDir(ouder).filePath(QLatin1Char('.') + doel.fileName() + QStringLiteral("-nieuw-XXXXXX")),
        reden);
    const bool erin = !nieuw->isValid() && leeg;
    if (erin)
        nieuw =
            TijdelijkeMap(QDir(doelPad).filePath(QStringLiteral(".tweelo-nieuw-XXXXXX")), reden);
    if (!nieuw->isValid())
        throw Exception(QStringLiteral("kan in %1 niet schrijven: %2")
                            .arg(Aangehaald(QDir::toNativeSeparators(ouder)), reden));
    const QDir bouw(nieuw->path());
    SchrijfDek(bouw, opdracht);

    const TDekVerslag verslag = ControleerDek(nieuw->path());
    if (verslag.AfsluitCode() != 0) {
        QStringList regels;
        for (const TBevinding& b : verslag.Bevindingen)
            regels.append(BevindingRegel(b));
        throw Exception(QStringLiteral("het gemaakte kaartspel is niet in orde:\n") +
                        regels.join(QLatin1Char('\n')));
    }

    if (erin)
        ZetInLegeMap(bouw, doelPad);
    else
        ZetOpZijnPlaats(*nieuw, doel, bestaat);
}

QString MeldingVan(const std::exception_ptr& fout) {
    try {
        std::rethrow_exception(fout);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("er is niet genoeg geheugen om dit te doen; sluit andere "
                              "programma's of kies kleinere foto's en probeer het opnieuw");
    } catch (const std::exception& e) {
        return QStringLiteral("er ging iets mis (%1)").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("er ging iets mis");
    }
}
