// The Kaartenmaker window, driven as a player would: pictures dropped on the slots, names
// typed, "Bewaren" clicked; a deck opened.
#include "deck/dek.h"
#include "deck/maker.h"
#include "files/jpegmodule.h"
#include "kaartenmaker.h"
#include "tests/deck/kaartvelden.h"
#include "tests/support/files.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/process_memory.h"
#include "vertaling.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Runs `doe` while a timer looks for a modal window of kind T; `zie` gets each one it finds and
// must close it, or `doe` waits for ever.
template <class T>
void BijModaal(const std::function<void(T*)>& zie, const std::function<void()>& doe) {
    QTimer kijker;
    QObject::connect(&kijker, &QTimer::timeout, [&] {
        if (auto* venster = qobject_cast<T*>(QApplication::activeModalWidget()))
            zie(venster);
    });
    kijker.start(20);
    doe();
}

} // namespace

class TstKaartenmaker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void zesFotosWordenEenKaartspel();
    void eenOnleesbareFotoTussenAnderenBlijftGemeld();
    void weigertWatGeenKaartspelWordt_data();
    void weigertWatGeenKaartspelWordt();
    void eenBestaandKaartspelOpenen();
    void eenFotoDieNietTeLezenIs_data();
    void eenFotoDieNietTeLezenIs();
    void tweeFotosMetEenNaamZijnTweeParen();
    void geheugenDatOpRaaktWordtGemeld();
    void eenKaartspelBovenHetGeheugenVanHetSpel();
    void deDialogenSprekenNederlands();
    void eenPlaatjeEnZijnWoord();
    void sluitenVraagtOmTeBewaren_data();
    void sluitenVraagtOmTeBewaren();
    void deMapKiesJeMetEenMappenkiezer();
    void deUitlegInDeVeldenPastHeel();
    void hetVensterPastOpHetScherm();

private:
    QStringList Fotos(int aantal);
    static void Laat(TVak* vak, const QStringList& paden, QWidget* op = nullptr);
    static QString Beantwoord(QMessageBox::StandardButton antwoord,
                              const std::function<void()>& doe);

    QTemporaryDir m_map;
};

void TstKaartenmaker::initTestCase() {
    QVERIFY(m_map.isValid());
    StartJPEGModule();
}

void TstKaartenmaker::cleanupTestCase() {
    StopJPEGModule();
}

// Pictures of odd shapes, each a plain colour of its own.
QStringList TstKaartenmaker::Fotos(int aantal) {
    const QList<QColor> kleuren = {Qt::red,     Qt::green, Qt::blue,    Qt::yellow,
                                   Qt::magenta, Qt::cyan,  Qt::darkGray};
    QStringList paden;
    for (int i = 0; i < aantal; ++i) {
        QImage beeld(40 + 50 * i, 300 - 30 * i, QImage::Format_RGB32);
        beeld.fill(kleuren[i]);
        const QString pad =
            m_map.filePath(QStringLiteral("foto %1.%2")
                               .arg(i + 1)
                               .arg(i % 2 ? QStringLiteral("png") : QStringLiteral("jpg")));
        beeld.save(pad);
        paden.append(pad);
    }
    return paden;
}

// Drags files from a file manager onto a slot and lets go: on its middle, or on the middle of
// `op`, a part of it.
void TstKaartenmaker::Laat(TVak* vak, const QStringList& paden, QWidget* op) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& pad : paden)
        urls.append(QUrl::fromLocalFile(pad));
    data.setUrls(urls);
    const QPoint midden = op ? op->geometry().center() : vak->rect().center();
    QDragEnterEvent binnen(midden, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vak, &binnen);
    QVERIFY(binnen.isAccepted());
    QDropEvent los(QPointF(midden), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vak, &los);
    QVERIFY(los.isAccepted());
}

void TstKaartenmaker::zesFotosWordenEenKaartspel() {
    TKaartenmaker venster;
    venster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&venster));
    // Six pictures dropped at once fill the slots from the one they fall on.
    Laat(venster.Vak(0), Fotos(6));
    for (int vak = 0; vak < 6; ++vak) {
        QCOMPARE(venster.Vak(vak)->Gezicht().size(), QSize(KaartZijde, KaartZijde));
        QCOMPARE(venster.Vak(vak)->Naam()->text(), QStringLiteral("foto %1").arg(vak + 1));
    }
    // A face is the picture's middle: a plain colour all over. The picture was a JPEG, whose
    // rounding may move a channel by a few steps.
    const QRgb midden = venster.Vak(2)->Gezicht().pixel(52, 52);
    QVERIFY2(qRed(midden) <= 4 && qGreen(midden) <= 4 && qBlue(midden) >= 251,
             qPrintable(QColor(midden).name()));

    QLineEdit* naam = venster.Vak(4)->Naam();
    naam->selectAll();
    QTest::keyClicks(naam, QStringLiteral("Oma's kat"));
    // A new picture in a slot whose name was typed keeps the typed name.
    QVERIFY(venster.ZetFoto(4, Fotos(5).at(4)));
    QCOMPARE(naam->text(), QStringLiteral("Oma's kat"));

    const QString dek = m_map.filePath(QStringLiteral("ons kaartspel"));
    QTest::keyClicks(venster.MapVeld(), dek);
    QVERIFY(!QFileInfo::exists(dek));
    QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
    QCOMPARE(venster.Melding(), QStringLiteral("Bewaard in ") + dek);

    const TDekVerslag verslag = ControleerDek(dek);
    QCOMPARE(verslag.AfsluitCode(), 0);
    const QStringList namen = VanElkeKaart(verslag, &TDekKaart::Naam);
    QCOMPARE(namen.count(QStringLiteral("Oma's kat")), 2);
    QCOMPARE(namen.count(QStringLiteral("foto 1")), 2);
    // The check's verdict stands beside the slots: nothing found.
    QCOMPARE(venster.Bevindingen()->count(), 1);
    QCOMPARE(venster.Bevindingen()->item(0)->text(),
             QStringLiteral("Geen fouten, waarschuwingen of opmerkingen."));
}

// A file that is no picture among those dropped is skipped and named; the pictures after it
// still fill the next slots and do not wipe that message.
void TstKaartenmaker::eenOnleesbareFotoTussenAnderenBlijftGemeld() {
    TKaartenmaker venster;
    const QStringList fotos = Fotos(2);
    const QString onzin = m_map.filePath(QStringLiteral("onzin.jpg"));
    QCOMPARE(test_files::WriteError(onzin, "geen foto"), QString());
    Laat(venster.Vak(0), {fotos[0], onzin, fotos[1]});
    QCOMPARE(venster.Vak(0)->Naam()->text(), QStringLiteral("foto 1"));
    QCOMPARE(venster.Vak(1)->Naam()->text(), QStringLiteral("foto 2"));
    QVERIFY(venster.Vak(2)->Gezicht().isNull());
    QVERIFY2(venster.Melding().contains(QStringLiteral("onzin.jpg")) &&
                 venster.Melding().contains(QStringLiteral("is niet als plaatje te lezen")),
             qPrintable(venster.Melding()));
}

void TstKaartenmaker::weigertWatGeenKaartspelWordt_data() {
    QTest::addColumn<int>("fotos");
    QTest::addColumn<int>("leegVak");    // a slot whose name is emptied, or -1
    QTest::addColumn<QString>("dubbel"); // a name given to slots 1 and 2, or empty
    QTest::addColumn<QString>("melding");
    QTest::newRow("vijf foto's") << 5 << -1 << QString()
                                 << QStringLiteral("Paar 6 heeft nog geen foto.");
    QTest::newRow("een naam twee keer")
        << 6 << -1 << QStringLiteral("poes")
        << QStringLiteral("De naam \"poes\" staat twee keer in de "
                          "lijst; elk paar heeft een eigen naam nodig.");
    QTest::newRow("geen naam") << 6 << 3 << QString() << QStringLiteral("Paar 4 heeft geen naam.");
}

void TstKaartenmaker::weigertWatGeenKaartspelWordt() {
    QFETCH(int, fotos);
    QFETCH(int, leegVak);
    QFETCH(QString, dubbel);
    QFETCH(QString, melding);
    TKaartenmaker venster;
    venster.show();
    Laat(venster.Vak(0), Fotos(fotos));
    if (leegVak >= 0)
        venster.Vak(leegVak)->Naam()->clear();
    if (!dubbel.isEmpty()) {
        venster.Vak(0)->Naam()->setText(dubbel);
        venster.Vak(1)->Naam()->setText(dubbel);
    }
    const QString dek = m_map.filePath(QStringLiteral("niet gemaakt"));
    venster.MapVeld()->setText(dek);
    QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
    QCOMPARE(venster.Melding(), melding);
    QVERIFY(!QFileInfo::exists(dek));
}

namespace {

// A copy of the sample deck in `dek`.
bool KopieerFruit(const QString& dek) {
    QDirIterator fruit(QStringLiteral(TWEELO_DECKS "/fruit"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (fruit.hasNext()) {
        const QString bron = fruit.next();
        const QString doel = dek + bron.mid(qsizetype(strlen(TWEELO_DECKS "/fruit")));
        QDir().mkpath(QFileInfo(doel).path());
        if (!QFile::copy(bron, doel))
            return false;
    }
    return true;
}

} // namespace

void TstKaartenmaker::eenBestaandKaartspelOpenen() {
    // The sample deck with one card's picture gone.
    const QString dek = m_map.filePath(QStringLiteral("fruit"));
    QVERIFY(KopieerFruit(dek));
    QVERIFY(QFile::remove(dek + QStringLiteral("/plaatjes/peer.jpg")));

    TKaartenmaker venster;
    venster.show();
    // A folder without a card list opens nothing and leaves the slots as they are.
    QVERIFY(venster.ZetFoto(0, Fotos(1).at(0)));
    Laat(venster.Vak(3), {m_map.path()});
    QVERIFY(venster.Melding().endsWith(QStringLiteral("dat is geen kaartspel.")));
    QVERIFY(!venster.Vak(0)->Gezicht().isNull());
    Laat(venster.Vak(3), {dek});
    QCOMPARE(venster.MapVeld()->text(), QDir(dek).canonicalPath());
    const QStringList verwacht = {"Appel", "Peer", "Banaan", "Kers", "Citroen", "Aardbei"};
    for (int vak = 0; vak < 6; ++vak)
        QCOMPARE(venster.Vak(vak)->Naam()->text(), verwacht[vak]);
    QVERIFY(!venster.Vak(0)->Gezicht().isNull());
    QVERIFY(venster.Vak(1)->Gezicht().isNull()); // its picture is gone
    QCOMPARE(venster.Bevindingen()->count(), 2);
    QVERIFY(venster.Bevindingen()->item(0)->text().startsWith(
        QStringLiteral("plaatjes.txt:4: fout: Cannot open file")));

    // A picture of the deck itself in a slot: replacing the deck would take it away.
    const QString druiven = dek + QStringLiteral("/plaatjes/druiven.jpg");
    QVERIFY(venster.ZetFoto(1, druiven));
    QVERIFY(Beantwoord(QMessageBox::No, [&] {
                QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
            }).isEmpty());
    QVERIFY2(venster.Melding().contains(QStringLiteral("druiven.jpg\" ligt in de map van het "
                                                       "kaartspel dat vervangen zou worden")),
             qPrintable(venster.Melding()));
    QVERIFY(QFile::exists(druiven));

    // A new picture for the pair. druiven.jpg is on no card: the deck is not replaced, and
    // nothing is asked, until the player takes it out.
    QVERIFY(venster.ZetFoto(1, Fotos(2).at(1)));
    QCOMPARE(venster.Vak(1)->Naam()->text(), QStringLiteral("Peer"));
    QVERIFY(Beantwoord(QMessageBox::No, [&] {
                QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
            }).isEmpty());
    QVERIFY2(venster.Melding().contains(
                 QStringLiteral("\"plaatjes/druiven.jpg\" hoort niet bij het kaartspel")),
             qPrintable(venster.Melding()));
    QVERIFY(QFile::exists(druiven));
    QVERIFY(QFile::remove(druiven));

    // The deck did not open whole (Peer's picture was gone): saving over it is asked first, and
    // then its own files, Citroen's metafile among them, give way to the new deck's.
    const QString citroenEmf = dek + QStringLiteral("/plaatjes/citroen.emf");
    QString vraag = Beantwoord(QMessageBox::No,
                               [&] { QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton); });
    QVERIFY2(vraag.contains(QStringLiteral("gaan verloren")), qPrintable(vraag));
    QVERIFY(QFile::exists(citroenEmf));
    vraag = Beantwoord(QMessageBox::Yes,
                       [&] { QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton); });
    QVERIFY(!vraag.isEmpty());
    QCOMPARE(venster.Melding(), QStringLiteral("Bewaard in ") + QDir(dek).canonicalPath());
    QCOMPARE(ControleerDek(dek).AfsluitCode(), 0);
    QVERIFY(!QFile::exists(citroenEmf));

    // Saved again after a change, it is replaced without a question; so is a deck that the
    // window opens whole.
    venster.Vak(0)->Naam()->setText(QStringLiteral("Groene appel"));
    QVERIFY(Beantwoord(QMessageBox::No, [&] {
                QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
            }).isEmpty());
    TKaartenmaker opnieuw;
    opnieuw.show();
    Laat(opnieuw.Vak(0), {dek});
    opnieuw.Vak(0)->Naam()->setText(QStringLiteral("Rode appel"));
    QVERIFY(Beantwoord(QMessageBox::No, [&] {
                QTest::mouseClick(opnieuw.BewaarKnop(), Qt::LeftButton);
            }).isEmpty());
    QCOMPARE(opnieuw.Melding(), QStringLiteral("Bewaard in ") + QDir(dek).canonicalPath());
}

// A photo that would make a grey or smeared card, or a file that is no photo at all, fills no
// slot and is named; a pipe does not make the window wait for ever.
void TstKaartenmaker::eenFotoDieNietTeLezenIs_data() {
    QTest::addColumn<QString>("naam");
    QTest::addColumn<int>("lengte"); // of the photo that is written, or 0: whole; -1: a pipe
    QTest::addColumn<bool>("vlekken");
    QTest::addColumn<QString>("melding");
    QTest::newRow("afgebroken") << QStringLiteral("kort.jpg") << 2000 << false
                                << QStringLiteral("kort.jpg\" is beschadigd");
    QTest::newRow("beschadigde scangegevens") << QStringLiteral("vlekken.jpg") << 0 << true
                                              << QStringLiteral("vlekken.jpg\" is beschadigd");
    QTest::newRow("een pijp") << QStringLiteral("pijp.jpg") << -1 << false
                              << QStringLiteral("pijp.jpg\" is geen gewoon bestand");
    // Said in Dutch, not in the words of Qt's reader.
    QTest::newRow("een afgebroken png")
        << QStringLiteral("kort.png") << 3000 << false
        << QStringLiteral("kort.png\" is niet als plaatje te lezen (het plaatje is beschadigd "
                          "of onvolledig)");
}

void TstKaartenmaker::eenFotoDieNietTeLezenIs() {
    QFETCH(QString, naam);
    QFETCH(int, lengte);
    QFETCH(bool, vlekken);
    QFETCH(QString, melding);
    const QString pad = m_map.filePath(naam);
    if (lengte < 0) {
        QCOMPARE(::mkfifo(QFile::encodeName(pad).constData(), 0644), 0);
    } else {
        QImage beeld(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < beeld.height(); ++y)
            for (int x = 0; x < beeld.width(); ++x)
                beeld.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(beeld.save(&buffer, QFileInfo(naam).suffix().toUpper().toLatin1(), 95));
        QVERIFY(lengte < jpeg.size());
        if (lengte > 0)
            jpeg.truncate(lengte);
        if (vlekken)
            jpeg = WithStrayRestartMarker(jpeg);
        QCOMPARE(test_files::WriteError(pad, jpeg), QString());
    }
    TKaartenmaker venster;
    QVERIFY(!venster.ZetFoto(0, pad));
    QVERIFY(venster.Vak(0)->Gezicht().isNull());
    QVERIFY2(venster.Melding().contains(melding), qPrintable(venster.Melding()));
}

// As on the command line: the second picture of one file name is the pair "naam 2".
void TstKaartenmaker::tweeFotosMetEenNaamZijnTweeParen() {
    const QStringList fotos = Fotos(6);
    QTemporaryDir andere;
    const QString tweede = andere.filePath(QFileInfo(fotos[0]).fileName());
    QVERIFY(QFile::copy(fotos[1], tweede));
    TKaartenmaker venster;
    Laat(venster.Vak(0), {fotos[0], tweede});
    QCOMPARE(venster.Vak(0)->Naam()->text(), QStringLiteral("foto 1"));
    QCOMPARE(venster.Vak(1)->Naam()->text(), QStringLiteral("foto 1 2"));
    Laat(venster.Vak(2), fotos.mid(2));
    const QString dek = m_map.filePath(QStringLiteral("twee namen"));
    venster.MapVeld()->setText(dek);
    QVERIFY(venster.Bewaar());
    QCOMPARE(ControleerDek(dek).AfsluitCode(), 0);
}

// Memory that runs out while a picture is read is said in Dutch, in a box, not as the name of
// an exception.
void TstKaartenmaker::geheugenDatOpRaaktWordtGemeld() {
#ifdef TWEELO_TEST_ASAN
    QSKIP("the address sanitizer reserves more address space than any limit leaves");
#endif
    const QString groot = m_map.filePath(QStringLiteral("groot.jpg"));
    QVERIFY(QFile::copy(Fotos(1).at(0), groot));
    QVERIFY(QFile(groot).resize(250 * 1024 * 1024)); // sparse: nothing is written
    TKaartenmaker venster;
    venster.show();
    rlimit oud{};
    QCOMPARE(::getrlimit(RLIMIT_AS, &oud), 0);
    const qint64 inGebruik = test_memory::StatusKiB("VmSize");
    QVERIFY(inGebruik > 0);
    // Room for the box, not for the picture.
    rlimit krap = oud;
    krap.rlim_cur = rlim_t(inGebruik) * 1024 + 150 * 1024 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_AS, &krap), 0);
    const QString vraag = Beantwoord(QMessageBox::Ok, [&] { Laat(venster.Vak(0), {groot}); });
    QCOMPARE(::setrlimit(RLIMIT_AS, &oud), 0);
    QVERIFY2(vraag.startsWith(QStringLiteral("Er is niet genoeg geheugen")), qPrintable(vraag));
    QVERIFY(venster.Vak(0)->Gezicht().isNull());
}

// A deck whose faces are more than the game holds opens with the game's own verdict in the list,
// card by card, and no box.
void TstKaartenmaker::eenKaartspelBovenHetGeheugenVanHetSpel() {
    const QString dek = m_map.filePath(QStringLiteral("groot"));
    QVERIFY(KopieerFruit(dek));
    for (const char* gezicht : {"appel.jpg", "peer.jpg", "aardbei.jpg"}) // sparse files
        QVERIFY(QFile(dek + QStringLiteral("/plaatjes/") + QLatin1String(gezicht))
                    .resize(200 * 1024 * 1024));
    TKaartenmaker venster;
    venster.show();
    const QString box = Beantwoord(QMessageBox::Ok, [&] { Laat(venster.Vak(0), {dek}); });
    QCOMPARE(box, QString());
    QStringList geheugen;
    for (int i = 0; i < venster.Bevindingen()->count(); ++i)
        if (venster.Bevindingen()->item(i)->text().endsWith(
                QStringLiteral(": fout: Out of memory.")))
            geheugen.append(venster.Bevindingen()->item(i)->text());
    QCOMPARE(geheugen, (QStringList{"plaatjes.txt:12: fout: Out of memory.",
                                    "plaatjes.txt:18: fout: Out of memory."}));
    QCOMPARE(venster.MapVeld()->text(), QDir(dek).canonicalPath());
}

// Runs `doe`, answering a question box it opens with `antwoord`; the question, or nothing.
QString TstKaartenmaker::Beantwoord(QMessageBox::StandardButton antwoord,
                                    const std::function<void()>& doe) {
    QString vraag;
    BijModaal<QMessageBox>(
        [&](QMessageBox* box) {
            vraag = box->text();
            box->button(antwoord)->click();
        },
        doe);
    return vraag;
}

// The file dialog of a slot in the Dutch that the program loads, whatever the locale of the
// test. The translation is removed again at the end.
void TstKaartenmaker::deDialogenSprekenNederlands() {
    const std::unique_ptr<QTranslator> vertaling(LaadQtNederlands());
    QVERIFY2(vertaling, "Qt's Dutch translation (qt6-translations-l10n) is not installed");
    TKaartenmaker venster;
    venster.show();
    QString annuleren;
    BijModaal<QFileDialog>(
        [&](QFileDialog* dialoog) {
            auto* knoppen = dialoog->findChild<QDialogButtonBox*>();
            if (QPushButton* knop = knoppen ? knoppen->button(QDialogButtonBox::Cancel) : nullptr)
                annuleren = knop->text();
            dialoog->reject();
        },
        [&] { QTest::mouseClick(venster.Vak(0)->Knop(), Qt::LeftButton); });
    QCOMPARE(annuleren, QStringLiteral("Annuleren"));
}

// Beside each photo a second card: a word typed under it, another photo dropped on it, or
// nothing (the photo twice). Saved, the deck is in order; opened again, it shows both faces.
void TstKaartenmaker::eenPlaatjeEnZijnWoord() {
    TKaartenmaker venster;
    venster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&venster));
    const QStringList fotos = Fotos(7);
    Laat(venster.Vak(0), fotos.mid(0, 6));
    for (int vak = 0; vak < 6; ++vak)
        QVERIFY(venster.Vak(vak)->TweedeGezicht().isNull());

    TVak* koe = venster.Vak(0);
    QVERIFY(!koe->WisKnop()->isEnabled());
    // Accents come from the keyboard's input method, as one string.
    QInputMethodEvent invoer;
    invoer.setCommitString(QStringLiteral("één koe"));
    QApplication::sendEvent(koe->Woord(), &invoer);
    QCOMPARE(koe->TweedeGezicht().size(), QSize(KaartZijde, KaartZijde));
    QCOMPARE(koe->TweedeGezicht(), WoordKaart(QStringLiteral("één koe")));
    QVERIFY(koe->WisKnop()->isEnabled());
    QCOMPARE(koe->Naam()->text(), QStringLiteral("foto 1")); // the word is no name

    // A photo dropped on the second card is its face; the first stays.
    TVak* kalf = venster.Vak(1);
    Laat(kalf, {fotos[6]}, kalf->TweedeKnop());
    const QRgb grijs = kalf->TweedeGezicht().pixel(52, 52);
    QVERIFY2(qRed(grijs) > 60 && qRed(grijs) < 200 && qAbs(qRed(grijs) - qBlue(grijs)) < 8,
             qPrintable(QColor(grijs).name()));
    QCOMPARE(kalf->Naam()->text(), QStringLiteral("foto 2"));
    QCOMPARE(QColor(kalf->Gezicht().pixel(52, 52)).green() > 200, true);

    // A word typed and wiped out, or taken away with the button: one photo again.
    TVak* weg = venster.Vak(2);
    QTest::keyClicks(weg->Woord(), QStringLiteral("ja"));
    QVERIFY(!weg->TweedeGezicht().isNull());
    QTest::keyClick(weg->Woord(), Qt::Key_Backspace);
    QTest::keyClick(weg->Woord(), Qt::Key_Backspace);
    QVERIFY(weg->TweedeGezicht().isNull());
    Laat(venster.Vak(3), {fotos[6]}, venster.Vak(3)->TweedeKnop());
    QVERIFY(!venster.Vak(3)->TweedeGezicht().isNull());
    QTest::mouseClick(venster.Vak(3)->WisKnop(), Qt::LeftButton);
    QVERIFY(venster.Vak(3)->TweedeGezicht().isNull());
    QVERIFY(!venster.Vak(3)->WisKnop()->isEnabled());

    const QString dek = m_map.filePath(QStringLiteral("koe en kalf"));
    venster.MapVeld()->setText(dek);
    QTest::mouseClick(venster.BewaarKnop(), Qt::LeftButton);
    QCOMPARE(venster.Melding(), QStringLiteral("Bewaard in ") + dek);
    const TDekVerslag verslag = ControleerDek(dek);
    QCOMPARE(verslag.AfsluitCode(), 0);
    const QStringList paden = VanElkeKaart(verslag, &TDekKaart::Pad);
    QCOMPARE(paden.count(QStringLiteral("plaatjes/kaart1b.jpg")), 1);
    QCOMPARE(paden.count(QStringLiteral("plaatjes/kaart2b.jpg")), 1);
    QCOMPARE(paden.count(QStringLiteral("plaatjes/kaart3.jpg")), 2);
    QCOMPARE(paden.count(QStringLiteral("plaatjes/kaart4.jpg")), 2);

    // Opened again: both faces of each pair, and saved back without a question.
    TKaartenmaker opnieuw;
    opnieuw.show();
    opnieuw.OpenDek(dek);
    QVERIFY(!opnieuw.Vak(0)->TweedeGezicht().isNull());
    QVERIFY(!opnieuw.Vak(1)->TweedeGezicht().isNull());
    QVERIFY(opnieuw.Vak(2)->TweedeGezicht().isNull());
    QVERIFY(opnieuw.Vak(0)->WisKnop()->isEnabled());
    opnieuw.Vak(4)->Naam()->setText(QStringLiteral("vijf"));
    QVERIFY(Beantwoord(QMessageBox::No, [&] {
                QTest::mouseClick(opnieuw.BewaarKnop(), Qt::LeftButton);
            }).isEmpty());
    QCOMPARE(opnieuw.Melding(), QStringLiteral("Bewaard in ") + dek);
    QCOMPARE(ControleerDek(dek).AfsluitCode(), 0);
    QVERIFY(QFile::exists(dek + QStringLiteral("/plaatjes/kaart1b.jpg")));
}

// Closing with work not saved asks first, in the window's own Dutch; each answer does what it
// says. Nothing changed since the last save: no question.
void TstKaartenmaker::sluitenVraagtOmTeBewaren_data() {
    QTest::addColumn<int>("antwoord"); // a QMessageBox::StandardButton
    QTest::addColumn<bool>("dicht");
    QTest::addColumn<bool>("bewaard");
    QTest::newRow("bewaren") << int(QMessageBox::Save) << true << true;
    QTest::newRow("niet bewaren") << int(QMessageBox::Discard) << true << false;
    QTest::newRow("annuleren") << int(QMessageBox::Cancel) << false << false;
}

void TstKaartenmaker::sluitenVraagtOmTeBewaren() {
    QFETCH(int, antwoord);
    QFETCH(bool, dicht);
    QFETCH(bool, bewaard);
    const std::unique_ptr<QTranslator> vertaling(LaadQtNederlands());
    const QString dek =
        m_map.filePath(QStringLiteral("bij het sluiten ") + QTest::currentDataTag());
    TKaartenmaker venster;
    venster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&venster));
    Laat(venster.Vak(0), Fotos(6));
    QTest::keyClicks(venster.Vak(0)->Naam(), QStringLiteral(" en zo"));
    QTest::keyClicks(venster.MapVeld(), dek);
    QStringList knoppen;
    QString vraag;
    const std::function<void(QMessageBox*)> beantwoord = [&](QMessageBox* box) {
        vraag = box->text();
        for (QAbstractButton* knop : box->buttons())
            knoppen.append(knop->text());
        box->button(QMessageBox::StandardButton(antwoord))->click();
    };
    bool gesloten = false;
    BijModaal(beantwoord, [&] { gesloten = venster.close(); });
    QCOMPARE(gesloten, dicht);
    QVERIFY(vraag.contains(QStringLiteral("nog niet bewaard")));
    knoppen.sort();
    QCOMPARE(knoppen, (QStringList{"&Bewaren", "&Niet bewaren", "Annuleren"}));
    QCOMPARE(venster.isVisible(), !dicht);
    QCOMPARE(IsDek(dek), bewaard);
    if (bewaard) {
        QCOMPARE(ControleerDek(dek).AfsluitCode(), 0);
        // Saved, nothing is asked any more.
        venster.show();
        vraag.clear();
        BijModaal(beantwoord, [&] { gesloten = venster.close(); });
        QVERIFY(gesloten);
        QVERIFY(vraag.isEmpty());
    }
}

// "Kies…" beside the folder field chooses a folder, not a file, and can make a new one.
void TstKaartenmaker::deMapKiesJeMetEenMappenkiezer() {
    TKaartenmaker venster;
    venster.show();
    QPushButton* kies = nullptr;
    for (QPushButton* knop : venster.findChildren<QPushButton*>())
        if (knop->text() == QStringLiteral("&Kies…"))
            kies = knop;
    QVERIFY(kies);
    bool gezien = false;
    QFileDialog::FileMode soort = QFileDialog::AnyFile;
    QFileDialog::AcceptMode doel = QFileDialog::AcceptSave;
    bool nieuweMap = false;
    BijModaal<QFileDialog>(
        [&](QFileDialog* dialoog) {
            gezien = true;
            soort = dialoog->fileMode();
            doel = dialoog->acceptMode();
            auto* knop = dialoog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
            nieuweMap = knop && knop->isVisible() && knop->isEnabled();
            dialoog->reject();
        },
        [&] { QTest::mouseClick(kies, Qt::LeftButton); });
    QVERIFY(gezien);
    QCOMPARE(soort, QFileDialog::Directory);
    QCOMPARE(doel, QFileDialog::AcceptOpen);
    QVERIFY(nieuweMap);
    QVERIFY(venster.MapVeld()->text().isEmpty());
}

// The grey hint in an empty field is read whole, not cut to "naam van het p…".
void TstKaartenmaker::deUitlegInDeVeldenPastHeel() {
    TKaartenmaker venster;
    venster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&venster));
    for (int vak = 0; vak < 6; ++vak)
        for (QLineEdit* veld : {venster.Vak(vak)->Naam(), venster.Vak(vak)->Woord()}) {
            // The frame and the text margins of the style take a few pixels on each side.
            const int ruimte = veld->width() - 12;
            QVERIFY2(veld->fontMetrics().horizontalAdvance(veld->placeholderText()) <= ruimte,
                     qPrintable(veld->placeholderText()));
        }
}

QTEST_MAIN(TstKaartenmaker)
// On a screen smaller than all of the window (a small one, or twice the density) it fits, the
// slots scroll, and the folder field and the buttons stay in view.
void TstKaartenmaker::hetVensterPastOpHetScherm() {
    TKaartenmaker venster;
    venster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&venster));
    const QRect vrij = venster.screen()->availableGeometry();
    QVERIFY2(venster.width() <= vrij.width() && venster.height() <= vrij.height(),
             qPrintable(QStringLiteral("%1×%2 on %3×%4")
                            .arg(venster.width())
                            .arg(venster.height())
                            .arg(vrij.width())
                            .arg(vrij.height())));
    for (QWidget* deel : std::initializer_list<QWidget*>{venster.MapVeld(), venster.BewaarKnop(),
                                                         venster.SpeelKnop()})
        QVERIFY(venster.rect().contains(QRect(deel->mapTo(&venster, QPoint()), deel->size())));
}

#include "tst_kaartenmaker.moc"
