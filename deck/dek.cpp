#include "dek.h"

#include "base/exception.h"
#include "files/jpegmodule.h"
#include "files/picture.h"
#include "game/kaarten.h"
#include "game/tekstbestand.h"
#include "pictures/jpeg.h"
#include "tekst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>

#include <algorithm>

namespace {

// Beyond this a card list is not read a second time for the remarks on its bytes; the game's
// own reading of its first 24 lines is checked all the same.
constexpr qint64 MaxLijstVoorOpmerkingen = 16 * 1024 * 1024;

const QByteArray BOM = "\xEF\xBB\xBF";

// A name or path for a message. A byte-order mark is shown by name: as text it is invisible.
QString Aanhalen(const QByteArray& bytes) {
    if (bytes.startsWith(BOM))
        return QStringLiteral("\"[BOM]") + TextFromBytes(bytes.mid(BOM.size())) + QLatin1Char('"');
    return QLatin1Char('"') + TextFromBytes(bytes) + QLatin1Char('"');
}

bool IsWit(char c) {
    return c == ' ' || c == '\t';
}

bool WitAanDeRand(const QByteArray& regel) {
    return !regel.isEmpty() && (IsWit(regel.front()) || IsWit(regel.back()));
}

QByteArray Vereenvoudigd(const QByteArray& naam) {
    return naam.trimmed().toLower();
}

QString Regelnummers(const QList<int>& regels) {
    QStringList tekst;
    for (int regel : regels)
        tekst.append(QString::number(regel));
    if (tekst.size() == 1)
        return QStringLiteral("regel ") + tekst.front();
    const QString laatste = tekst.takeLast();
    return QStringLiteral("regels ") + tekst.join(QStringLiteral(", ")) + QStringLiteral(" en ") +
           laatste;
}

QString Aantal(qsizetype n, const char* een, const char* meer) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? een : meer);
}

class TControle {
public:
    TControle(TDekVerslag& verslag, qint64 geheugen) : m_verslag(verslag), m_geheugen(geheugen) {}

    void Voer() {
        // The game loads a deck within this budget: what it refuses, the check refuses too,
        // and the second card of a picture shares the first one's load.
        const TLoadBudget budget(m_geheugen);
        QList<QByteArray> regels;
        if (LeesLijst(regels)) {
            Probeer(QString::fromLatin1(KaartenlijstNaam), 0, QString(),
                    [&] { m_regelsInBestand = VergelijkMetDeBytes(regels.size()); });
            ControleerRegels(regels);
            // Every name read counts, whatever failed to load: the player mends it all at once.
            ControleerNamen();
            ControleerGedeeldePlaatjes();
        }
        ControleerAchterkant();
    }

private:
    void Meld(TErnst ernst, const QString& bestand, int regel, const QString& tekst) {
        m_verslag.Bevindingen.append({ernst, bestand, regel, tekst});
    }
    void MeldLijst(TErnst ernst, int regel, const QString& tekst) {
        Meld(ernst, QString::fromLatin1(KaartenlijstNaam), regel, tekst);
    }

    // The game's error box text for an error of any kind: running out of the game's memory
    // is "Out of memory.", as the player would read it.
    static QString Foutmelding(std::exception_ptr fout) { return ErrorBoxText(MessageOf(fout)); }

    // Runs one step of the check. Whatever a deck makes it throw is told with its line and
    // `voor` before it, and the check goes on. False when it threw.
    template <typename Stap>
    bool Probeer(const QString& bestand, int regel, const QString& voor, Stap&& stap) {
        try {
            stap();
            return true;
        } catch (...) {
            Meld(TErnst::Fout, bestand, regel, voor + Foutmelding(std::current_exception()));
            return false;
        }
    }

    // Reads the 24 lines the game reads. False when the list cannot be opened at all.
    bool LeesLijst(QList<QByteArray>& regels) {
        TTekstBestand lijst;
        const QString naam = QString::fromLatin1(KaartenlijstNaam);
        if (!Probeer(naam, 0, QString(), [&] { lijst.Open(KaartenlijstNaam); }))
            return false;
        try {
            while (regels.size() < DekRegels)
                regels.append(lijst.LeesRegel());
        } catch (...) {
            // The game stops here; the lines after it cannot be read either.
            MeldLijst(TErnst::Fout, int(regels.size()) + 1, Foutmelding(std::current_exception()));
        }
        return true;
    }

    // What the line reader passes over without a word: line ends, a byte-order mark, lines the
    // game never reads, a list that ends early. Returns how many lines the file holds, up to
    // the 24 the game reads, or -1 when its bytes were not looked at.
    qsizetype VergelijkMetDeBytes(qsizetype gelezen) {
        const QFileInfo info(QDir(m_verslag.Map).filePath(QString::fromLatin1(KaartenlijstNaam)));
        if (!info.isFile() || info.size() > MaxLijstVoorOpmerkingen)
            return -1;
        QFile bestand(info.filePath());
        if (!bestand.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = bestand.readAll();

        if (bytes.startsWith(BOM))
            MeldLijst(TErnst::Opmerking, 1,
                      QStringLiteral("het bestand begint met een byte-order mark (BOM); Tweelo "
                                     "leest die drie bytes als het begin van de eerste naam"));
        else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            MeldLijst(TErnst::Waarschuwing, 1,
                      QStringLiteral("het bestand is als UTF-16 bewaard; Tweelo leest het byte "
                                     "voor byte: bewaar het als UTF-8 of ANSI"));
        if (bytes.contains("\r\n"))
            MeldLijst(TErnst::Opmerking, 0,
                      QStringLiteral("Windows-regeleinden (CR LF); Tweelo leest ze goed"));

        // The reader ends a line at every line feed and at nothing else, whatever stands in it.
        qsizetype regelEinden = 0;
        qsizetype na24 = -1;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && ++regelEinden == DekRegels) {
                na24 = i + 1;
                break;
            }
        }
        if (na24 < 0) {
            const qsizetype aantal =
                regelEinden + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
            if (aantal < DekRegels && gelezen == DekRegels)
                MeldLijst(TErnst::Waarschuwing, 0,
                          QStringLiteral("de lijst heeft %1; Tweelo leest er 24: twaalf kaarten, "
                                         "elk een regel met de naam en een regel met het plaatje")
                              .arg(Aantal(aantal, "regel", "regels")));
            return aantal;
        }
        const QByteArray rest = bytes.mid(na24);
        TTekstBestand extra;
        extra.OpenInhoud(rest);
        const qsizetype extraRegels = rest.count('\n') + (rest.endsWith('\n') ? 0 : 1);
        qsizetype laatsteMetTekst = 0;
        for (qsizetype r = 1; r <= extraRegels; ++r)
            if (!extra.LeesRegel().isEmpty())
                laatsteMetTekst = r;
        if (laatsteMetTekst > 0) {
            const qsizetype tot = DekRegels + laatsteMetTekst;
            MeldLijst(TErnst::Waarschuwing, DekRegels + 1,
                      (tot == DekRegels + 1
                           ? QStringLiteral("regel 25 wordt")
                           : QStringLiteral("regels 25 tot en met %1 worden").arg(tot)) +
                          QStringLiteral(" niet gelezen: Tweelo leest alleen de eerste 24 regels, "
                                         "twaalf kaarten"));
        }
        return DekRegels;
    }

    // Lines past the end of the file read as empty; they are told once, not line by line.
    bool InBestand(int regel) const { return m_regelsInBestand < 0 || regel <= m_regelsInBestand; }

    void ControleerRegels(const QList<QByteArray>& regels) {
        for (int k = 0; k < DekKaarten; ++k) {
            const int naamRegel = 2 * k + 1;
            if (naamRegel > regels.size())
                return; // reading stopped with an error already told
            TDekKaart kaart;
            kaart.Naam = regels[naamRegel - 1];
            kaart.Regel = naamRegel;
            if (kaart.Naam.isEmpty() && InBestand(naamRegel))
                MeldLijst(TErnst::Waarschuwing, naamRegel,
                          QStringLiteral("de naam is leeg; Tweelo accepteert dat, maar op deze "
                                         "regel hoort de naam van kaart %1")
                              .arg(k + 1));
            else if (WitAanDeRand(kaart.Naam))
                MeldLijst(TErnst::Waarschuwing, naamRegel,
                          QStringLiteral("de naam %1 begint of eindigt met een spatie of tab; die "
                                         "telt mee als de namen van een paar vergeleken worden")
                              .arg(Aanhalen(kaart.Naam)));
            if (naamRegel + 1 > regels.size()) {
                Voeg(kaart, false);
                return;
            }
            kaart.Pad = regels[naamRegel];
            if (WitAanDeRand(kaart.Pad))
                MeldLijst(TErnst::Waarschuwing, naamRegel + 1,
                          QStringLiteral("het pad %1 begint of eindigt met een spatie of tab; "
                                         "Tweelo rekent die tot de bestandsnaam")
                              .arg(Aanhalen(kaart.Pad)));
            bool isEr = false;
            kaart.Gezicht =
                ControleerPlaatje(kaart.Pad, QString::fromLatin1(KaartenlijstNaam), naamRegel + 1,
                                  QStringLiteral("als de kaart wordt omgedraaid"), isEr);
            Voeg(kaart, isEr && InBestand(naamRegel + 1));
            if (!InBestand(naamRegel + 1))
                return; // the game stops here, and every later card would fail the same way
        }
    }

    void Voeg(const TDekKaart& kaart, bool plaatjeIsEr) {
        m_verslag.Kaarten.append(kaart);
        m_plaatjeIsEr.append(plaatjeIsEr);
    }

    // Loads a picture as the game does, then draws it into a card cell as the game does when
    // the card is turned: some faults only show then.
    // `wanneer` says when the game first draws the picture. `isEr` tells whether the path
    // names a picture file, even one that failed: once it loads, the player sees it.
    QImage ControleerPlaatje(const QByteArray& pad, const QString& bestand, int regel,
                             const QString& wanneer, bool& isEr) {
        TPicture plaatje;
        try {
            plaatje.LoadFromFile(pad);
        } catch (const EInOutError&) {
            Meld(TErnst::Fout, bestand, regel, Foutmelding(std::current_exception()));
            return {};
        } catch (...) {
            Meld(TErnst::Fout, bestand, regel, Foutmelding(std::current_exception()));
            isEr = FindGraphicClass(PictureFileExtension(pad).toLower()) != nullptr;
            return {};
        }
        isEr = true;
        QImage cel(KaartZijde, KaartZijde, QImage::Format_ARGB32_Premultiplied);
        cel.fill(Qt::transparent);
        if (!Probeer(bestand, regel,
                     QStringLiteral("het plaatje laadt, maar %1 toont Tweelo: ").arg(wanneer), [&] {
                         QPainter painter(&cel);
                         plaatje.Graphic()->Draw(painter, QPoint(0, 0), cel.size());
                     }))
            return {};
        const int b = plaatje.Width();
        const int h = plaatje.Height();
        if (b != KaartZijde || h != KaartZijde) {
            QString gevolg;
            if (b > KaartZijde || h > KaartZijde)
                gevolg = QStringLiteral("alleen het stuk linksboven is te zien");
            if (b < KaartZijde || h < KaartZijde)
                gevolg += (gevolg.isEmpty() ? QString() : QStringLiteral(" en ")) +
                          QStringLiteral("er blijft een stuk van de kaart leeg");
            Meld(TErnst::Waarschuwing, bestand, regel,
                 // One substitution: a "%2" in the path must stay as it is.
                 QStringLiteral("het plaatje %1 is %2×%3 pixels, een kaart %4×%4: %5")
                     .arg(Aanhalen(pad), QString::number(b), QString::number(h),
                          QString::number(KaartZijde), gevolg));
        }
        if (Beschadigd(plaatje))
            Meld(TErnst::Waarschuwing, bestand, regel,
                 QStringLiteral("het plaatje %1 is beschadigd of afgebroken: Tweelo toont er maar "
                                "een deel van")
                     .arg(Aanhalen(pad)));
        return cel;
    }

    // A JPEG cut short or with corrupt data draws without an error: the decoder fills in grey
    // or smears what it lost, and the player sees part of a face. The drawing read the whole
    // file, so it tells.
    static bool Beschadigd(const TPicture& plaatje) {
        const auto* jpeg = dynamic_cast<const TJPEGImage*>(plaatje.Graphic());
        return jpeg && jpeg->DataDamaged();
    }

    // Two cards make a pair when their names are equal byte for byte; a name on any other
    // number of cards than two leaves a card without a partner or pairs different pictures.
    void ControleerNamen() {
        QList<QByteArray> volgorde;
        QMap<QByteArray, QList<int>> regelsPerNaam;
        for (const TDekKaart& kaart : m_verslag.Kaarten) {
            if (!InBestand(kaart.Regel))
                continue; // past the end of the list: no name was read
            if (!regelsPerNaam.contains(kaart.Naam))
                volgorde.append(kaart.Naam);
            regelsPerNaam[kaart.Naam].append(kaart.Regel);
        }
        for (const QByteArray& naam : volgorde) {
            const QList<int>& regels = regelsPerNaam[naam];
            if (regels.size() == 2)
                continue;
            QString tekst;
            if (regels.size() == 1)
                tekst = QStringLiteral("de naam %1 staat op één kaart; die vindt nooit een "
                                       "partner, zo is het spel niet te winnen")
                            .arg(Aanhalen(naam));
            else if (regels.size() % 2 == 1)
                tekst =
                    QStringLiteral("de naam %1 staat op %2 kaarten (%3); een paar is twee "
                                   "kaarten, dus één blijft over en het spel is niet te "
                                   "winnen")
                        .arg(Aanhalen(naam), QString::number(regels.size()), Regelnummers(regels));
            else
                tekst =
                    QStringLiteral("de naam %1 staat op %2 kaarten (%3); elke twee daarvan "
                                   "vormen een paar, ook als hun plaatjes verschillen")
                        .arg(Aanhalen(naam), QString::number(regels.size()), Regelnummers(regels));
            for (const QByteArray& ander : volgorde) {
                if (ander != naam && Vereenvoudigd(ander) == Vereenvoudigd(naam)) {
                    tekst += QStringLiteral(" (lijkt op %1: hoofdletters en spaties tellen mee)")
                                 .arg(Aanhalen(ander));
                    break;
                }
            }
            MeldLijst(TErnst::Waarschuwing, regels.front(), tekst);
        }
    }

    // One picture under two names looks like a pair to the player, but is none to the game.
    void ControleerGedeeldePlaatjes() {
        QMap<QByteArray, QList<const TDekKaart*>> perPad;
        for (qsizetype k = 0; k < m_verslag.Kaarten.size(); ++k)
            if (m_plaatjeIsEr[k])
                perPad[m_verslag.Kaarten[k].Pad].append(&m_verslag.Kaarten[k]);
        for (const TDekKaart& kaart : m_verslag.Kaarten) {
            const auto gevonden = perPad.constFind(kaart.Pad);
            if (gevonden == perPad.cend() || gevonden->front() != &kaart)
                continue;
            for (const TDekKaart* ander : *gevonden) {
                if (ander->Naam != kaart.Naam) {
                    MeldLijst(TErnst::Waarschuwing, ander->Regel + 1,
                              QStringLiteral("het plaatje %1 hoort ook bij %2 (regel %3), maar "
                                             "de namen verschillen: voor Tweelo is dat geen paar")
                                  .arg(Aanhalen(kaart.Pad), Aanhalen(kaart.Naam),
                                       QString::number(kaart.Regel)));
                }
            }
        }
    }

    void ControleerAchterkant() {
        bool isEr = false;
        m_verslag.Achterkant = ControleerPlaatje(AchterkantPad, QString::fromLatin1(AchterkantPad),
                                                 0, QStringLiteral("bij de start"), isEr);
    }

    TDekVerslag& m_verslag;
    const qint64 m_geheugen;
    qsizetype m_regelsInBestand = -1;
    QList<bool> m_plaatjeIsEr; // for each card read
};

} // namespace

bool TDekVerslag::HeeftFouten() const {
    return std::any_of(Bevindingen.cbegin(), Bevindingen.cend(),
                       [](const TBevinding& b) { return b.Ernst == TErnst::Fout; });
}

int TDekVerslag::AfsluitCode() const {
    if (HeeftFouten())
        return 2;
    const bool waarschuwingen =
        std::any_of(Bevindingen.cbegin(), Bevindingen.cend(),
                    [](const TBevinding& b) { return b.Ernst == TErnst::Waarschuwing; });
    return waarschuwingen ? 1 : 0;
}

TDekVerslag ControleerDek(const QString& map, qint64 geheugen) {
    const TJPEGModuleScope jpeg;
    TDekVerslag verslag;
    verslag.Map = QDir(map).absolutePath();
    const auto nietTeControleren = [&](const QString& waarom) {
        verslag.NietTeControleren = true;
        verslag.Bevindingen.append({TErnst::Fout, QString(), 0, waarom});
        return verslag;
    };
    const QString naam = QLatin1Char('"') + verslag.Map + QLatin1Char('"');
    const QFileInfo info(map);
    if (!info.isDir())
        return nietTeControleren((info.exists() ? QStringLiteral("%1 is geen map")
                                                : QStringLiteral("de map %1 bestaat niet"))
                                     .arg(naam));
    // The game resolves every path of the card list against its working directory, and names
    // it in its messages; the check resolves them against the deck without changing its own.
    const TBaseFolder basis(map);
    if (basis.Error())
        return nietTeControleren(QStringLiteral("de map %1 is niet te openen: %2")
                                     .arg(naam, SysteemReden(basis.Error())));
    verslag.Map = QFile::decodeName(basis.Path());
    try {
        TControle(verslag, geheugen).Voer();
    } catch (...) {
        // Each step tells its own failures; this is only so that nothing ever escapes.
        verslag.Bevindingen.append(
            {TErnst::Fout, QString(), 0, ErrorBoxText(MessageOf(std::current_exception()))});
    }
    // Sorted by file and line, as the player would go through the list; a stable sort keeps the
    // order in which each line's findings were found.
    std::stable_sort(verslag.Bevindingen.begin(), verslag.Bevindingen.end(),
                     [](const TBevinding& a, const TBevinding& b) {
                         const bool aLijst = a.Bestand == QString::fromLatin1(KaartenlijstNaam);
                         const bool bLijst = b.Bestand == QString::fromLatin1(KaartenlijstNaam);
                         if (aLijst != bLijst)
                             return aLijst;
                         return a.Regel < b.Regel;
                     });
    return verslag;
}

QString BevindingRegel(const TBevinding& bevinding) {
    // A deck's names and paths may hold control characters that clear a terminal or hide text.
    QString plaats =
        bevinding.Bestand.isEmpty() ? QStringLiteral("tweelo-kaarten") : bevinding.Bestand;
    if (bevinding.Regel > 0)
        plaats += QLatin1Char(':') + QString::number(bevinding.Regel);
    const char* ernst = bevinding.Ernst == TErnst::Fout           ? "fout"
                        : bevinding.Ernst == TErnst::Waarschuwing ? "waarschuwing"
                                                                  : "opmerking";
    return Zichtbaar(plaats + QStringLiteral(": ") + QLatin1String(ernst) + QStringLiteral(": ") +
                     bevinding.Tekst);
}

QString Samenvatting(const TDekVerslag& verslag) {
    qsizetype fouten = 0;
    qsizetype waarschuwingen = 0;
    for (const TBevinding& b : verslag.Bevindingen) {
        fouten += b.Ernst == TErnst::Fout ? 1 : 0;
        waarschuwingen += b.Ernst == TErnst::Waarschuwing ? 1 : 0;
    }
    switch (verslag.AfsluitCode()) {
    case 0:
        return QStringLiteral("In orde: Tweelo laadt dit kaartspel en het is te winnen.");
    case 1:
        return Aantal(waarschuwingen, "waarschuwing", "waarschuwingen") +
               QStringLiteral(": Tweelo laadt dit kaartspel, maar kijk de waarschuwingen na.");
    default:
        return Aantal(fouten, "fout", "fouten") +
               (waarschuwingen ? QStringLiteral(" en ") +
                                     Aantal(waarschuwingen, "waarschuwing", "waarschuwingen")
                               : QString()) +
               QStringLiteral(": Tweelo toont een foutmelding met dit kaartspel.");
    }
}
