// tweelo-kaarten: checks a deck folder, makes one from six pictures, or plays one.
#include "base/qt_arguments.h"
#include "deck/dek.h"
#include "deck/maker.h"
#include "deck/spelen.h"
#include "deck/tekst.h"
#include "files/jpegmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

constexpr int Gelukt = 0;
constexpr int Mislukt = 2;
// Not "the game shows an error": the folder could not be looked at at all.
constexpr int KanNietControleren = 3;

const char* const Gebruik =
    "Gebruik:\n"
    "  tweelo-kaarten controleer [MAP]\n"
    "      Zegt wat Tweelo van het kaartspel in MAP vindt (standaard: de huidige map):\n"
    "      elke fout die Tweelo bij het starten zou tonen en alles waar een speler op\n"
    "      vastloopt. Afsluitcode 0: in orde; 1: alleen waarschuwingen; 2: fouten;\n"
    "      3: de map is niet te controleren.\n"
    "  tweelo-kaarten maak FOTO1 ... FOTO6 --naar MAP [--namen N1,...,N6]\n"
    "                      [--tweede PAAR=FOTO] [--woord PAAR=WOORD]\n"
    "                      [--achterkant FOTO] [--overschrijven] [-- FOTO ...]\n"
    "      Maakt van zes plaatjes een kaartspel in MAP: elk plaatje wordt een vierkante\n"
    "      kaart van 105×105 pixels. De namen komen uit de bestandsnamen, tenzij --namen\n"
    "      ze geeft. Een bestaand kaartspel wordt alleen met --overschrijven vervangen.\n"
    "      Met --tweede of --woord krijgt de tweede kaart van paar PAAR (1 tot 6) een\n"
    "      eigen gezicht: een andere foto, of een woord dat groot op de kaart komt\n"
    "      (bijvoorbeeld --woord 3=kers of --tweede 2=kalf.jpg).\n"
    "  tweelo-kaarten speel MAP\n"
    "      Start Tweelo met het kaartspel in MAP.\n"
    "  tweelo-kaarten hulp | --help | -h     tweelo-kaarten --version\n"
    "\n"
    "Na -- is elk argument een foto of map, ook als het met - begint.\n";

// Every line goes out through Zichtbaar: names, paths and messages hold bytes from a deck or
// a command line, and an escape sequence among them would reach the terminal.
class TUitvoer {
public:
    explicit TUitvoer(FILE* bestand) : m_stroom(bestand) {}
    TUitvoer& operator<<(const QString& tekst) {
        m_stroom << Zichtbaar(tekst, true);
        return *this;
    }
    TUitvoer& operator<<(const char* tekst) { return *this << QString::fromUtf8(tekst); }
    TUitvoer& operator<<(char teken) { return *this << QString(QLatin1Char(teken)); }
    void flush() { m_stroom.flush(); }

private:
    QTextStream m_stroom;
};

TUitvoer& Uit() {
    static TUitvoer stroom(stdout);
    return stroom;
}
TUitvoer& Fout() {
    static TUitvoer stroom(stderr);
    return stroom;
}

// Says why the tool stops, on one line of its error output; returns `code`.
int Stop(const QString& waarom, int code = Mislukt) {
    Fout() << "tweelo-kaarten: " << waarom << '\n';
    Fout().flush();
    return code;
}

int GebruiksFout(const QString& tekst) {
    Fout() << "tweelo-kaarten: " << tekst << "\n\n" << Gebruik;
    Fout().flush();
    return Mislukt;
}

// Pictures are drawn to check them, and drawing text needs a font database: a GUI application
// on the offscreen platform, so that the tool never needs or touches a display.
std::unique_ptr<QGuiApplication> Toepassing(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes about the platform are no business of someone checking a deck.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& tekst) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            Fout() << tekst << '\n';
    });
    auto toepassing =
        std::make_unique<QGuiApplication>(ProgramNameOnly(argc, argv), ProgramNameOnlyArgv());
    StartJPEGModule();
    return toepassing;
}

int Controleer(const QStringList& argumenten) {
    QStringList mappen = argumenten;
    const qsizetype streep = mappen.indexOf(QStringLiteral("--"));
    if (streep >= 0)
        mappen.removeAt(streep);
    if (std::any_of(argumenten.cbegin(),
                    streep >= 0 ? argumenten.cbegin() + streep : argumenten.cend(), VraagtHulp)) {
        Uit() << Gebruik;
        return Gelukt;
    }
    for (qsizetype i = 0; i < (streep >= 0 ? streep : mappen.size()); ++i)
        if (mappen[i].startsWith(QLatin1Char('-')))
            return GebruiksFout(QStringLiteral("onbekende optie %1").arg(mappen[i]));
    if (mappen.size() > 1)
        return GebruiksFout(QStringLiteral("controleer neemt één map"));
    const QString map = mappen.isEmpty() ? QStringLiteral(".") : mappen.front();
    const TDekVerslag verslag = ControleerDek(map);
    // One line on stderr: there is no deck to say anything of.
    if (verslag.NietTeControleren)
        return Stop(verslag.Bevindingen.front().Tekst, KanNietControleren);
    Uit() << "Kaartspel in " << QDir::toNativeSeparators(verslag.Map) << '\n';
    for (const TBevinding& bevinding : verslag.Bevindingen)
        Uit() << BevindingRegel(bevinding) << '\n';
    Uit() << Samenvatting(verslag) << '\n';
    Uit().flush();
    return verslag.AfsluitCode();
}

// The second face of each pair, as given: a photo's path or a word, or neither.
struct TTweede {
    QString Foto;
    QString Woord;
    bool Gegeven() const { return !Foto.isEmpty() || !Woord.isEmpty(); }
};

// "3=kalf.jpg" for --tweede or --woord: the pair counted from 1, and what its second card shows.
QString LeesTweede(const QString& optie, const QString& waarde, QList<TTweede>& tweede) {
    const qsizetype is = waarde.indexOf(QLatin1Char('='));
    bool getal = false;
    const int paar = is > 0 ? waarde.left(is).toInt(&getal) : 0;
    const QString wat = is > 0 ? waarde.mid(is + 1) : QString();
    const bool woord = optie == QStringLiteral("--woord");
    if (!getal || paar < 1 || paar > DekParen || wat.trimmed().isEmpty())
        return QStringLiteral("%1 heeft een paar van 1 tot %2 nodig, een = en %3 (bijvoorbeeld "
                              "%1 %4)")
            .arg(optie)
            .arg(DekParen)
            .arg(woord ? QStringLiteral("een woord") : QStringLiteral("een foto"),
                 woord ? QStringLiteral("3=kers") : QStringLiteral("2=kalf.jpg"));
    TTweede& t = tweede[paar - 1];
    if (t.Gegeven())
        return QStringLiteral("paar %1 heeft al een tweede kaart; geef --tweede of --woord één "
                              "keer per paar")
            .arg(paar);
    (woord ? t.Woord : t.Foto) = wat;
    return {};
}

// What `maak` is given on its command line.
struct TMaakOpties {
    QStringList Fotos;
    QList<TTweede> Tweede = QList<TTweede>(DekParen);
    QString Namen;
    bool NamenGegeven = false;
    QString Achterkant;
    TDekOpdracht Opdracht; // the folder, and whether a deck there may be replaced
    bool Hulp = false;
};

// Reads the arguments of `maak` up to the first that asks for help: what is wrong with them,
// or nothing.
QString LeesMaakOpties(const QStringList& argumenten, TMaakOpties& opties) {
    bool optiesVoorbij = false;
    for (qsizetype i = 0; i < argumenten.size(); ++i) {
        const QString& a = argumenten[i];
        if (optiesVoorbij) {
            opties.Fotos.append(a);
            continue;
        }
        const auto waarde = [&](QString& naar) {
            if (i + 1 >= argumenten.size())
                return false;
            naar = argumenten[++i];
            return true;
        };
        if (a == QStringLiteral("--")) {
            optiesVoorbij = true;
        } else if (VraagtHulp(a)) {
            opties.Hulp = true;
            return {};
        } else if (a == QStringLiteral("--naar")) {
            if (!waarde(opties.Opdracht.Map))
                return QStringLiteral("--naar heeft een map nodig");
        } else if (a == QStringLiteral("--namen")) {
            if (!waarde(opties.Namen))
                return QStringLiteral("--namen heeft zes namen nodig");
            opties.NamenGegeven = true;
        } else if (a == QStringLiteral("--achterkant")) {
            if (!waarde(opties.Achterkant))
                return QStringLiteral("--achterkant heeft een plaatje nodig");
        } else if (a == QStringLiteral("--tweede") || a == QStringLiteral("--woord")) {
            QString w;
            if (!waarde(w))
                w.clear();
            if (const QString fout = LeesTweede(a, w, opties.Tweede); !fout.isEmpty())
                return fout;
        } else if (a == QStringLiteral("--overschrijven")) {
            opties.Opdracht.Overschrijven = true;
        } else if (a.startsWith(QLatin1Char('-')) && a != QStringLiteral("-")) {
            return QStringLiteral("onbekende optie %1 (een foto waarvan de naam met - begint komt "
                                  "na --)")
                .arg(a);
        } else {
            opties.Fotos.append(a);
        }
    }
    return {};
}

void ZegWatGemaaktIs(const QString& map, const QStringList& namen, const TMaakOpties& opties) {
    Uit() << "Kaartspel gemaakt in " << QDir::toNativeSeparators(map) << '\n';
    for (int i = 0; i < DekParen; ++i) {
        Uit() << "  " << namen[i] << "  (" << QDir::toNativeSeparators(opties.Fotos[i]);
        if (!opties.Tweede[i].Foto.isEmpty())
            Uit() << " + " << QDir::toNativeSeparators(opties.Tweede[i].Foto);
        else if (!opties.Tweede[i].Woord.isEmpty())
            Uit() << " + woord \"" << opties.Tweede[i].Woord << '"';
        Uit() << ")\n";
    }
    Uit().flush();
}

int Maak(const QStringList& argumenten) {
    TMaakOpties opties;
    if (const QString fout = LeesMaakOpties(argumenten, opties); !fout.isEmpty())
        return GebruiksFout(fout);
    if (opties.Hulp) {
        Uit() << Gebruik;
        return Gelukt;
    }
    const QStringList& fotos = opties.Fotos;
    const QList<TTweede>& tweede = opties.Tweede;
    TDekOpdracht& opdracht = opties.Opdracht;
    if (opdracht.Map.isEmpty())
        return GebruiksFout(QStringLiteral("zeg met --naar MAP waar het kaartspel komt"));
    if (fotos.size() != DekParen)
        return GebruiksFout(QStringLiteral("een kaartspel heeft %1 plaatjes nodig; je gaf er %2")
                                .arg(DekParen)
                                .arg(fotos.size()));
    const QStringList naamLijst =
        opties.NamenGegeven ? opties.Namen.split(QLatin1Char(',')) : NamenVanBestanden(fotos);
    if (const QString fout = NamenFout(naamLijst); !fout.isEmpty())
        return GebruiksFout(fout);
    opdracht.Bronnen = fotos;
    for (const TTweede& t : tweede)
        if (!t.Foto.isEmpty())
            opdracht.Bronnen.append(t.Foto);
    if (!opties.Achterkant.isEmpty())
        opdracht.Bronnen.append(opties.Achterkant);
    // A folder named from the working folder needs it: a deck made there before replaced it, and
    // a shell still in it stands in a folder that is gone.
    if (QDir::isRelativePath(opdracht.Map) && QDir::currentPath().isEmpty()) {
        return Stop(QStringLiteral("de map waarin je staat bestaat niet meer (een kaartspel dat "
                                   "er gemaakt is, heeft haar vervangen); ga er opnieuw heen, "
                                   "bijvoorbeeld met cd \"$PWD\", of geef een volledig pad"));
    }
    // Now: when the deck replaces the working folder, the working folder is gone afterwards.
    const QString gemaakt = QDir::cleanPath(QDir(opdracht.Map).absolutePath());
    try {
        // Before six photos are read: a large one takes a while, and the target may refuse.
        ControleerDoel(opdracht.Map, opdracht.Overschrijven, opdracht.Bronnen);
        for (int i = 0; i < DekParen; ++i)
            opdracht.Kaarten.append({naamLijst[i], LeesFoto(fotos[i]),
                                     !tweede[i].Foto.isEmpty()    ? LeesFoto(tweede[i].Foto)
                                     : !tweede[i].Woord.isEmpty() ? WoordKaart(tweede[i].Woord)
                                                                  : QImage()});
        if (!opties.Achterkant.isEmpty())
            opdracht.Achterkant = LeesFoto(opties.Achterkant);
        MaakDek(opdracht);
    } catch (...) {
        // Memory that runs out, or anything else, is a message like any other: never an abort.
        // The pictures go first, so that the message has room.
        opdracht.Kaarten.clear();
        opdracht.Achterkant = {};
        Fout() << "tweelo-kaarten: " << MeldingVan(std::current_exception()) << '\n';
        if (!opdracht.Overschrijven && IsDek(opdracht.Map))
            Fout() << "Met --overschrijven wordt het vervangen.\n";
        Fout() << "Er is niets gemaakt of veranderd.\n";
        Fout().flush();
        return Mislukt;
    }
    ZegWatGemaaktIs(gemaakt, naamLijst, opties);
    return Gelukt;
}

// The game reads its deck from its working directory: go there and become the game.
int Speel(QStringList argumenten) {
    if (!argumenten.isEmpty() && VraagtHulp(argumenten.front())) {
        Uit() << Gebruik;
        return Gelukt;
    }
    if (!argumenten.isEmpty() && argumenten.front() == QStringLiteral("--"))
        argumenten.removeFirst();
    if (argumenten.size() != 1)
        return GebruiksFout(QStringLiteral("speel neemt één map"));
    const QString map = argumenten.front();
    QString programma;
    if (const QString fout = KanNietSpelen(map, programma); !fout.isEmpty())
        return Stop(fout);
#ifdef Q_OS_WIN
    if (const QString fout = StartTweelo(map); !fout.isEmpty())
        return Stop(fout);
    return Gelukt;
#else
    const QByteArray pad = QFile::encodeName(programma);
    char* const argv[] = {const_cast<char*>(pad.constData()), nullptr};
    if (QDir::setCurrent(map))
        ::execv(pad.constData(), argv);
    return Stop(StartFout(programma));
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList argumenten;
    for (int i = 1; i < argc; ++i)
        argumenten.append(QString::fromLocal8Bit(argv[i]));
    if (argumenten.isEmpty())
        return GebruiksFout(QStringLiteral("zeg wat er moet gebeuren"));
    const QString opdracht = argumenten.takeFirst();
    if (VraagtHulp(opdracht)) {
        Uit() << Gebruik;
        return Gelukt;
    }
    if (opdracht == QStringLiteral("--version")) {
        Uit() << "tweelo-kaarten " << TWEELO_VERSION << '\n';
        return Gelukt;
    }
    if (opdracht == QStringLiteral("speel")) {
        QCoreApplication toepassing(ProgramNameOnly(argc, argv), ProgramNameOnlyArgv());
        return Speel(argumenten);
    }
    if (opdracht != QStringLiteral("controleer") && opdracht != QStringLiteral("maak"))
        return GebruiksFout(QStringLiteral("onbekende opdracht %1").arg(opdracht));
    const auto toepassing = Toepassing(argc, argv);
    return opdracht == QStringLiteral("controleer") ? Controleer(argumenten) : Maak(argumenten);
}
