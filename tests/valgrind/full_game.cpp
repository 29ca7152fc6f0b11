// A whole game in one process, started and shut down as app/main.cpp does, for memory checkers
// (valgrind memcheck, or LeakSanitizer in the sanitize build): the deck given on the command
// line is copied to a temporary folder, every pair is found by clicks with one miss on the way,
// the cards are dealt again and half played, and "Stoppen" ends the event loop. The boxes are
// recorded instead of shown. Exits non-zero when the game did not go as a player sees it.
#include "form1.h"

#include "files/jpegmodule.h"
#include "game/spel.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

QStringList Messages;
QStringList Errors;
bool Failed = false;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "full_game: %s\n", what);
        Failed = true;
    }
}

bool CopyDeck(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// Cards count row by row from 0, as the cells Image1 to Image12 do from 1.
TImage* Cell(int card) {
    return Form1->findChild<TImage*>(QStringLiteral("Image%1").arg(card + 1));
}

void Click(int card) {
    QTest::mouseClick(Cell(card), Qt::LeftButton);
    QCoreApplication::processEvents(); // paints the face: the picture is decoded now
}

const TKaart& Card(int card) {
    return Kaarten[card / Kolommen][card % Kolommen];
}

// The face-down partner of `card`; -1 when there is none.
int Partner(int card) {
    for (int other = 0; other < Rijen * Kolommen; ++other)
        if (other != card && !Card(other).Omgedraaid && Card(other).Naam == Card(card).Naam)
            return other;
    return -1;
}

// Turns over `pairs` pairs, first missing once when a pair is still to be found.
void PlayPairs(int pairs) {
    bool missed = false;
    for (int card = 0; card < Rijen * Kolommen && pairs > 0; ++card) {
        if (Card(card).Omgedraaid)
            continue;
        const int partner = Partner(card);
        Check(partner >= 0, "a card without a partner");
        if (partner < 0)
            return;
        if (!missed) {
            for (int other = 0; other < Rijen * Kolommen; ++other) {
                if (!Card(other).Omgedraaid && Card(other).Naam != Card(card).Naam) {
                    Click(card);
                    Click(other);
                    missed = true;
                    break;
                }
            }
        }
        Click(card);
        Click(partner);
        --pairs;
    }
}

void Script() {
    Check(QTest::qWaitForWindowExposed(Form1), "the window was not shown");
    PlayPairs(6);
    Check(AllesOmgedraaid(), "not every card is face up after six pairs");
    Check(Messages.contains(QStringLiteral("Jammer, maar helaas!")), "no miss was reported");
    Check(Messages.count(QStringLiteral("Oléééééé!")) == 6, "not six pairs reported");
    Check(Messages.contains(QStringLiteral("In totaal heb je 7 beurten gebruikt")),
          "the turns were not counted");

    QTest::mouseClick(Form1->Button1, Qt::LeftButton); // "Deel Opnieuw"
    QCoreApplication::processEvents();
    Check(!AllesOmgedraaid() && Beurten == 0, "dealing again did not start afresh");
    PlayPairs(3);

    QTest::mouseClick(Form1->Button2, Qt::LeftButton); // "Stoppen" ends the event loop
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: full_game DECK-FOLDER\n");
        return 2;
    }
    const QString deckSource = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    int appArgc = 1;
    TApplication application(appArgc, argv);

    QTemporaryDir deck;
    if (!deck.isValid() || !CopyDeck(deckSource, deck.path())) {
        std::fprintf(stderr, "full_game: cannot copy the deck %s\n", argv[1]);
        return 2;
    }
    QDir::setCurrent(deck.path());

    SetMessageBoxHandler([](const QString& text) {
        Messages << text;
        QCoreApplication::processEvents(); // a modal box lets the window repaint behind it
    });
    SetErrorBoxHandler([](const QString& text) { Errors << text; });

    StartJPEGModule();
    application.CreateForm(Form1);
    QTimer::singleShot(0, Form1, Script);
    QTimer::singleShot(120000, &application, [] {
        Check(false, "the game did not end within two minutes");
        QCoreApplication::exit(1);
    });
    application.Run();

    application.DestroyForms();
    Form1 = nullptr;
    SpelAfsluiten();
    StopJPEGModule();

    for (const QString& error : Errors)
        std::fprintf(stderr, "full_game: error box: %s\n", qPrintable(error));
    Check(Errors.isEmpty(), "the game showed errors");
    return Failed ? 1 : 0;
}
