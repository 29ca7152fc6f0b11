// The main window as the player uses it: real widgets, real clicks and keys, boxes stood in
// for so that their texts can be checked.
#include "form1.h"

#include "files/jpegmodule.h"
#include "files/picture.h"
#include "game/spel.h"
#include "pictures/icon.h"
#include "pictures/jpeg.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(TWEELO_TEST_DATA "/jpeg/") + QLatin1String(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Write(const QString& name, const QByteArray& contents) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The bytes of the JPEG a cell shows; empty when it shows nothing.
QByteArray Shows(const TImage* cell) {
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(cell->Picture()->Graphic());
    return jpeg ? jpeg->Data() : QByteArray();
}

// Largest difference of any channel, alpha included, of the two images premultiplied.
int MaxPremultipliedDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = reinterpret_cast<const QRgb*>(x.constScanLine(row))[col];
            const QRgb q = reinterpret_cast<const QRgb*>(y.constScanLine(row))[col];
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

class TstVenster : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_deck;
    QString m_home;
    QStringList m_messages;
    QStringList m_errors;
    QByteArray m_back;

    TImage* Cell(int k) const {
        return Form1->findChild<TImage*>(QStringLiteral("Image%1").arg(k + 1));
    }

    // A deck of six coloured pairs; `face` replaces every face when given.
    void MakeDeck(const QByteArray& face = {}) {
        QDir::setCurrent(m_deck.path());
        QDir().mkpath("plaatjes");
        m_back = Fixture("baseline-444.jpg");
        Write("plaatjes/achterkant.jpg", m_back);
        const char* faces[] = {"baseline-420.jpg", "progressive.jpg", "greyscale.jpg",
                               "cmyk.jpg",         "large-420.jpg",   "large-progressive.jpg"};
        QByteArray list;
        for (int k = 0; k < 12; ++k) {
            const QString file = QStringLiteral("k%1.jpg").arg(k % 6);
            Write(file, face.isEmpty() ? Fixture(faces[k % 6]) : face);
            list += "Kaart" + QByteArray::number(k % 6) + "\n" + file.toUtf8() + "\n";
        }
        Write("plaatjes.txt", list);
    }

    void Open() {
        Application->CreateForm(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    // The face-down card with this picture, other than `not_`; -1 when there is none.
    int Find(const QByteArray& picture, int not_ = -1) {
        for (int k = 0; k < 12; ++k) {
            const TKaart& card = Kaarten[k / 4][k % 4];
            if (k != not_ && !card.Omgedraaid &&
                dynamic_cast<const TJPEGImage*>(card.Plaatje->Graphic())->Data() == picture)
                return k;
        }
        return -1;
    }

private slots:
    void init() {
        m_home = QDir::currentPath();
        m_messages.clear();
        m_errors.clear();
        SetMessageBoxHandler([this](const QString& text) {
            m_messages << text;
            // A modal box lets the window repaint behind it.
            QCoreApplication::processEvents();
        });
        SetErrorBoxHandler([this](const QString& text) { m_errors << text; });
    }

    void cleanup() {
        Application->DestroyForms();
        Form1 = nullptr;
        SpelAfsluiten();
        SetMessageBoxHandler({});
        SetErrorBoxHandler({});
        QDir::setCurrent(m_home);
    }

    void opensWithTwelveBacksOverTheBackground() {
        MakeDeck();
        Open();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Tweelo ?"));
        QCOMPARE(Form1->size(), QSize(717, 446));
        for (int k = 0; k < 12; ++k)
            QCOMPARE(Shows(Cell(k)), m_back);
        QCOMPARE(Form1->Image14->Picture()->Width(), 717);
        // What the player sees: the back's top-left pixel at cell 7, the background elsewhere.
        const QImage shot = Form1->grab().toImage();
        const QImage back = DecodeJPEG(m_back, {});
        const QRgb seen = shot.pixel(440, 168);
        QVERIFY(qAbs(qRed(seen) - qRed(back.pixel(0, 0))) <= 2);
        QVERIFY(shot.pixel(130, 250) != shot.pixel(440, 168));
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        // The deal mixed the card list's order.
        bool mixed = false;
        for (int k = 0; k < 12; ++k)
            mixed |= Kaarten[k / 4][k % 4].Naam != "Kaart" + QByteArray::number(k % 6);
        QVERIFY(mixed);
    }

    // The window icon is decoded from the resource when the window system asks for an image.
    void theWindowIconGivesEachOfItsImages() {
        MakeDeck();
        Open();
        TPicture file;
        file.LoadFromResource(QStringLiteral(":/resources/venster.ico"));
        const auto* icon = dynamic_cast<const TIcon*>(file.Graphic());
        QVERIFY(icon);
        // The window system gets it after the first frame.
        QTRY_VERIFY(!Form1->windowIcon().isNull());
        const QIcon shown = Form1->windowIcon();
        const QList<QSize> sizes = shown.availableSizes();
        QCOMPARE(sizes, icon->Sizes());
        QCOMPARE(sizes.size(), 8);
        const QList<QImage> images = icon->Images();
        for (int i = 0; i < sizes.size(); ++i) {
            // A pixmap holds its image premultiplied: compare there, with a slack of 1 because
            // Qt's premultiplication rounds differently on different CPUs.
            const QImage drawn = shown.pixmap(sizes[i]).toImage();
            QCOMPARE(drawn.size(), sizes[i]);
            QVERIFY2(MaxPremultipliedDifference(drawn, images[i]) <= 1,
                     qPrintable(QStringLiteral("image %1").arg(i)));
        }
        // Between two sizes, the larger made smaller; beyond the largest, the largest.
        QCOMPARE(shown.pixmap(QSize(20, 20)).size(), QSize(20, 20));
        QCOMPARE(shown.actualSize(QSize(20, 20)), QSize(20, 20));
        QCOMPARE(shown.pixmap(QSize(256, 256)).size(), QSize(128, 128));
        QVERIFY(!shown.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
    }

    void withoutACardListShowsOneErrorAndEmptyCells() {
        QDir::setCurrent(m_deck.path());
        QFile::remove("plaatjes.txt");
        Open();
        QCOMPARE(m_errors, QStringList{QStringLiteral("File not found.")});
        for (int k = 0; k < 12; ++k)
            QVERIFY(Cell(k)->Picture()->Empty());
        QCOMPARE(Beurten, 0);
        QVERIFY(!EenOpen);
    }

    void stoppenAndTheCloseBoxEndTheEventLoop_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("Stoppen") << true;
        QTest::newRow("close box") << false;
    }

    void stoppenAndTheCloseBoxEndTheEventLoop() {
        QFETCH(bool, button);
        MakeDeck();
        Open();
        QTest::mouseClick(Cell(0), Qt::LeftButton); // in the middle of a turn: no question
        QTimer::singleShot(0, Form1, [button] {
            if (button)
                QTest::mouseClick(Form1->Button2, Qt::LeftButton);
            else
                Form1->close();
        });
        QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(m_messages.isEmpty());
    }

    void aDecodeErrorWhilePaintingIsShownOnce() {
        MakeDeck(Fixture("arithmetic.jpg"));
        Open();
        QTest::mouseClick(Cell(0), Qt::LeftButton);
        QTRY_COMPARE(m_errors, QStringList{QStringLiteral("JPEG error #1.")});
        Cell(0)->repaint();
        QTest::qWait(20);
        QCOMPARE(m_errors.size(), 1);
        // The window stays usable: the next card is a copy of its own and fails afresh.
        QTest::mouseClick(Cell(1), Qt::LeftButton);
        QTRY_COMPARE(m_errors.size(), 2);
        QCOMPARE(m_messages.size(), 1);
    }

    void aWholeGameWithPerfectMemoryTakesSixTurns() {
        MakeDeck();
        Open();
        for (int pair = 0; pair < 6; ++pair) {
            int a = -1;
            for (int k = 0; k < 12 && a < 0; ++k)
                if (!Kaarten[k / 4][k % 4].Omgedraaid)
                    a = k;
            QVERIFY(a >= 0);
            const QByteArray picture =
                dynamic_cast<const TJPEGImage*>(Kaarten[a / 4][a % 4].Plaatje->Graphic())->Data();
            const int b = Find(picture, a);
            QVERIFY(b >= 0);
            QTest::mouseClick(Cell(a), Qt::LeftButton);
            QCOMPARE(Shows(Cell(a)), picture);
            QTest::mouseClick(Cell(b), Qt::LeftButton);
        }
        QStringList expected(6, QStringLiteral("Oléééééé!"));
        expected << QStringLiteral("Goed zo, je geheugen heeft je niet in de steek gelaten!")
                 << QStringLiteral("In totaal heb je 6 beurten gebruikt");
        QCOMPARE(m_messages, expected);
        QCOMPARE(QApplication::focusWidget(), Form1->Button1); // clicks leave the focus
        // Enter on the focused "Deel Opnieuw" deals a new game.
        QTest::keyClick(Form1->Button1, Qt::Key_Return);
        for (int k = 0; k < 12; ++k)
            QCOMPARE(Shows(Cell(k)), m_back);
        QCOMPARE(Beurten, 0);
    }

    void aDoubleClickIsOneClick() {
        MakeDeck();
        Open();
        const int a = 0;
        const QByteArray name = Kaarten[0][0].Naam;
        int other = 1;
        while (Kaarten[other / 4][other % 4].Naam == name)
            ++other;
        QTest::mouseClick(Cell(a), Qt::LeftButton);
        // A second click would start a new turn with this card. What Qt delivers for a double
        // click: press, release, the second press, a double-click event, release.
        TImage* cell = Cell(other);
        const QPoint at = cell->rect().center();
        QTest::mouseClick(cell, Qt::LeftButton, {}, at);
        QTest::mousePress(cell, Qt::LeftButton, {}, at);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, cell->mapToGlobal(at),
                                Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(cell, &doubleClick);
        QTest::mouseRelease(cell, Qt::LeftButton, {}, at);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Jammer, maar helaas!")});
        QVERIFY(!EenOpen);
        QCOMPARE(Shows(Cell(other)), m_back);
    }

    void onlyALeftPressAndReleaseOnTheSameCellIsAClick_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("released on another cell") << 0;
        QTest::newRow("right button") << 1;
        QTest::newRow("middle button") << 2;
        QTest::newRow("background and icon") << 3;
    }

    void onlyALeftPressAndReleaseOnTheSameCellIsAClick() {
        QFETCH(int, kind);
        MakeDeck();
        Open();
        switch (kind) {
        case 0: {
            const QPoint elsewhere = Cell(0)->mapFrom(Form1, Cell(5)->geometry().center());
            QTest::mousePress(Cell(0), Qt::LeftButton);
            QTest::mouseRelease(Cell(0), Qt::LeftButton, {}, elsewhere);
            break;
        }
        case 1:
            QTest::mouseClick(Cell(0), Qt::RightButton);
            break;
        case 2:
            QTest::mouseClick(Cell(0), Qt::MiddleButton);
            break;
        case 3:
            QTest::mouseClick(Form1->Image14, Qt::LeftButton, {}, QPoint(130, 200));
            QTest::mouseClick(Form1->Image13, Qt::LeftButton);
            break;
        }
        for (int k = 0; k < 12; ++k)
            QCOMPARE(Shows(Cell(k)), m_back);
        QVERIFY(!EenOpen);
    }

    void theKeyboardMovesBetweenTheTwoButtonsOnly() {
        MakeDeck();
        Open();
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), Form1->Button2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(Form1->isVisible());
        // Space presses the focused button: a deal in the middle of a turn.
        QTest::mouseClick(Cell(3), Qt::LeftButton);
        QVERIFY(EenOpen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!EenOpen);
        QCOMPARE(Shows(Cell(3)), m_back);
    }

    // A held key: X sends its repeats as a release and a press with one time stamp.
    static void RepeatKey(QWidget* target, Qt::Key key, quint64 at, const QString& text = {}) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        release.setTimestamp(at);
        QApplication::sendEvent(target, &release);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        press.setTimestamp(at);
        QApplication::sendEvent(target, &press);
    }

    void aHeldKeyPressesAButtonOnce_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void aHeldKeyPressesAButtonOnce() {
        QFETCH(int, key);
        MakeDeck();
        Open();
        QTest::mouseClick(Cell(3), Qt::LeftButton);
        QVERIFY(EenOpen);
        // The repeats of a key held since before: no deal.
        RepeatKey(Form1->Button1, Qt::Key(key), 1000);
        RepeatKey(Form1->Button1, Qt::Key(key), 1033);
        QVERIFY(EenOpen);
        QTest::keyPress(Form1->Button1, Qt::Key(key));
        QVERIFY(!EenOpen);
        QTest::mouseClick(Cell(3), Qt::LeftButton);
        QTest::keyRelease(Form1->Button1, Qt::Key(key));
        QVERIFY(EenOpen); // a release presses nothing
    }

    // The real box, as the player gets it.
    void theBoxDisablesTheWindowAndTakesOnlyANewKeyPress() {
        MakeDeck();
        Open();
        SetMessageBoxHandler({});
        QString text = QStringLiteral("Cannot open file \"/") + QString(200, QLatin1Char('x')) +
                       QStringLiteral(".jpg\". No such file or directory.");
        bool checked = false;
        QTimer::singleShot(0, Form1, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            QVERIFY(!Form1->isEnabled());
            QVERIFY(!Form1->Button1->isEnabled());
            QCOMPARE(box->windowTitle(), Application->Title());
            const QRect screen = box->screen()->geometry();
            QVERIFY((box->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
            auto* ok = box->findChild<QPushButton*>();
            QVERIFY(ok);
            QVERIFY(qAbs(ok->geometry().center().x() - box->rect().center().x()) <= 1);
            auto* label = box->findChild<QLabel*>(QStringLiteral("text"));
            QVERIFY(label);
            QVERIFY(label->sizeHint().width() <= screen.width() / 2);
            QString shown = label->text();
            shown.remove(QLatin1Char('\n'));
            QString all = text;
            QCOMPARE(shown.remove(QLatin1Char(' ')), all.remove(QLatin1Char(' ')));
            // A screen reader gets the message as it was made, without the lines' breaks.
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
            QVERIFY(read);
            QCOMPARE(read->text(QAccessible::Name), text);
            // A repeat of a key held since before the box opened leaves it open.
            RepeatKey(ok, Qt::Key_Return, 5000);
            QVERIFY(box->isVisible());
            checked = true;
            QTest::keyPress(ok, Qt::Key_Return);
        });
        QTimer::singleShot(5000, qApp, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        ShowMessage(text);
        QVERIFY(checked);
        QVERIFY(Form1->isEnabled());
        QVERIFY(Form1->Button1->isEnabled());
        QCOMPARE(Form1->focusWidget(), Form1->Button1);
    }

    // A dialog opened by Return takes no repeat of that Return, but a key pressed in it, and
    // that key's own repeats.
    void aKeyHeldSinceBeforeADialogRepeatsIntoNothing() {
        QLineEdit field;
        field.show();
        const TFreshKeysOnly fresh;
        RepeatKey(&field, Qt::Key_A, 2000, QStringLiteral("a"));
        RepeatKey(&field, Qt::Key_A, 2033, QStringLiteral("a"));
        QCOMPARE(field.text(), QString());
        QTest::keyClick(&field, Qt::Key_B);
        RepeatKey(&field, Qt::Key_B, 3000, QStringLiteral("b"));
        QCOMPARE(field.text(), QStringLiteral("bb"));
    }

    void anotherSizeIsPutBack_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("likeAMaximize");
        QTest::newRow("larger") << QSize(760, 500) << false;
        QTest::newRow("larger than the screen") << QSize(1000, 900) << false;
        // The window manager says it maximized only after the new size; until then the size
        // stays, and it goes back when that is never said.
        QTest::newRow("the work area's") << QSize(800, 800) << true;
        QTest::newRow("nearly the work area's") << QSize(760, 740) << true;
        QTest::newRow("the work area's height") << QSize(717, 800) << true;
    }

    void anotherSizeIsPutBack() {
        QFETCH(QSize, size);
        QFETCH(bool, likeAMaximize);
        MakeDeck();
        Open();
        QCOMPARE(Form1->screen()->availableGeometry().size(), QSize(800, 800));
        Form1->resize(size);
        if (likeAMaximize) {
            QTest::qWait(100);
            QCOMPARE(Form1->size(), size);
        }
        QTRY_COMPARE(Form1->size(), QSize(717, 446));
    }

    void maximizedShowsTheWindowColourBesideTheBackground() {
        MakeDeck();
        Open();
        Form1->showMaximized();
        QTRY_VERIFY(Form1->width() > 717);
        const QImage shot = Form1->grab().toImage();
        QCOMPARE(QColor(shot.pixel(Form1->width() - 2, 5)), QColor(0xA6, 0xCA, 0xF0));
        QCOMPARE(Form1->Image14->size(), QSize(717, 446));
        Form1->showNormal();
        QTRY_COMPARE(Form1->size(), QSize(717, 446));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    StartJPEGModule();
    TstVenster test;
    const int result = QTest::qExec(&test, argc, argv);
    StopJPEGModule();
    return result;
}

#include "tst_venster.moc"
