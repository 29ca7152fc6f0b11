/*
 * Builds the window in which a player puts photos, names and an optional second card into the
 * pairs of a deck, chooses a card back, and then saves the deck or plays it. A TVak only shows
 * faces and emits signals for clicks and drops; TKaartenmaker turns those into images and keeps
 * the source paths and flags, indexed by slot number. Saving gathers the slots into a
 * TDekOpdracht, has MaakDek write it and shows what ControleerDek finds in the result; opening
 * goes the other way, from that same check back into the slots. The changed flag and the folder of
 * the current deck link these paths: they decide whether closing asks, whether playing saves first
 * and whether replacing a deck needs consent.
 */
#include "kaartenmaker.h"

#include "base/exception.h"
#include "deck/dek.h"
#include "deck/heif.h"
#include "deck/maker.h"
#include "deck/spelen.h"
#include "deck/tekst.h"
#include "toolkit/dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The pairs take slots 0 to DekParen - 1 and the card back comes right after them, so one index
// serves m_vakken, m_bronnen and the other lists per slot. Loops that stop before DekParen handle
// pairs only.
constexpr int AchterkantVak = DekParen;

// The caption of the Kaartenmaker's boxes: not the window's own, which a window manager would
// tell apart by a number ("Tweelo Kaartenmaker <2>").
QString DoosTitel() {
    return QStringLiteral("Kaartenmaker");
}

// Qt does not carry exceptions through its event loop: every handler ends here, memory that ran
// out included.
template <typename Handeling> void Bewaakt(TKaartenmaker* venster, Handeling&& handeling) {
    // The message is fetched while the catch block is still active, since std::current_exception()
    // gives nothing once it has been left. The caller's work simply stops at the throw; whatever
    // it had changed by then stays changed.
    try {
        handeling();
    } catch (...) {
        QMessageBox::warning(venster, DoosTitel(), AlsZin(MeldingVan(std::current_exception())));
    }
}

// Gives the paths of the local files and folders being dragged, in their order. Links to the web
// are left out, and a null or unsuitable data object gives an empty list, which the drag and drop
// handlers take as nothing to accept.
QStringList LokaleBestanden(const QMimeData* data) {
    QStringList paden;
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paden.append(url.toLocalFile());
    return paden;
}

// Qt's file dialogs read the patterns between the parentheses, separated by spaces, so the wording
// before them is free but that form is not.
QString Fotofilter() {
    return QStringLiteral("Foto's en plaatjes (%1)").arg(FotoPatronen().join(QLatin1Char(' ')));
}

// The slots and what the check finds scroll where the screen is too small for them (a small
// screen, or a high density); the folder, the message and the buttons stay in view.
class TSchuif : public QScrollArea {
public:
    // setWidget hands the content over to the scroll area, which deletes it with itself. Being
    // resizable, the content grows with the window and scrollbars appear only when it cannot
    // shrink any further.
    TSchuif(QWidget* inhoud, QWidget* parent) : QScrollArea(parent) {
        setWidget(inhoud);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    // All it holds where there is room: a scroll area would offer a small part of it.
    QSize sizeHint() const override { return widget()->sizeHint(); }
};

// The pictures location may name a folder that does not exist, hence the check before it is
// offered; the home folder stands in for it.
QString BeginMap() {
    const QString fotos = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(fotos).isDir() ? fotos : QDir::homePath();
}

} // namespace

// Lays out one slot. With metNaam false, as for the card back, it stops after the first button, so
// the name, the word field, the second card and its clear button do not exist and callers must
// test for them before use.
TVak::TVak(const QString& titel, bool metNaam, QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    auto* lijn = new QVBoxLayout(this);
    lijn->setContentsMargins(0, 0, 0, 0);
    auto* kop = new QLabel(titel, this);
    lijn->addWidget(kop);
    // The title's ampersand marks the shortcut key in the label, which passes focus to the name
    // field as its buddy. It is removed here because the accessible names would otherwise contain
    // it: "Paar &3" becomes "Paar 3".
    const QString naam = QString(titel).remove(QLatin1Char('&'));
    constexpr int Knop = KaartZijde + 12;
    constexpr int Tussen = 6;
    const auto maakKnop = [this] {
        auto* knop = new QToolButton(this);
        knop->setIconSize(QSize(KaartZijde, KaartZijde));
        knop->setFixedSize(Knop, Knop);
        return knop;
    };
    // Made in the order that Tab goes: a face, the pair's name, then the second card.
    m_knop = maakKnop();
    m_knop->setToolTip(QStringLiteral("Klik om een foto te kiezen, of sleep er een hierheen"));
    m_knop->setAccessibleName(naam);
    ZetGezicht({});
    connect(m_knop, &QToolButton::clicked, this, &TVak::Gekozen);
    if (!metNaam) {
        lijn->addWidget(m_knop);
        lijn->addStretch();
        return;
    }
    m_naam = new QLineEdit(this);
    m_naam->setPlaceholderText(QStringLiteral("naam van het paar"));
    m_naam->setAccessibleName(naam + QStringLiteral(": naam"));
    m_naam->setFixedWidth(2 * Knop + Tussen);
    kop->setBuddy(m_naam);
    m_tweedeKnop = maakKnop();
    m_tweedeKnop->setToolTip(
        QStringLiteral("De tweede kaart van het paar: klik om er een andere foto voor te kiezen, "
                       "sleep er een hierheen, of typ eronder een woord. Leeg laten: beide kaarten "
                       "tonen de eerste foto."));
    m_tweedeKnop->setAccessibleName(naam + QStringLiteral(": tweede kaart"));
    connect(m_tweedeKnop, &QToolButton::clicked, this, &TVak::TweedeGekozen);
    m_woord = new QLineEdit(this);
    m_woord->setPlaceholderText(QStringLiteral("of typ een woord"));
    m_woord->setToolTip(QStringLiteral("Een woord (of een paar) dat groot op de tweede kaart "
                                       "komt, bijvoorbeeld de naam van wat de foto toont"));
    m_woord->setAccessibleName(naam + QStringLiteral(": woord op de tweede kaart"));
    m_wis = new QToolButton(this);
    m_wis->setText(QStringLiteral("×"));
    m_wis->setToolTip(QStringLiteral("Tweede kaart weghalen: beide kaarten tonen de eerste foto"));
    m_wis->setAccessibleName(naam + QStringLiteral(": tweede kaart weghalen"));
    // Makes the word field, the gap and the clear button together as wide as the two cards above.
    // If Knop were 112 and the clear button 24 wide, the row would be 2 * 112 + 6 = 230 and the
    // field 230 - 24 - 6 = 200.
    m_woord->setFixedWidth(2 * Knop + Tussen - m_wis->sizeHint().width() - Tussen);
    ZetTweedeGezicht({});

    auto* kaarten = new QHBoxLayout;
    kaarten->setSpacing(Tussen);
    kaarten->addWidget(m_knop);
    kaarten->addWidget(m_tweedeKnop);
    kaarten->addStretch();
    lijn->addLayout(kaarten);
    lijn->addWidget(m_naam);
    auto* woordRij = new QHBoxLayout;
    woordRij->setSpacing(Tussen);
    woordRij->addWidget(m_woord);
    woordRij->addWidget(m_wis);
    woordRij->addStretch();
    lijn->addLayout(woordRij);
    lijn->addStretch();
}

// A null image means that the pair has no second card of its own: the button then shows its hint
// as text, and there is nothing to clear, so the clear button is disabled. The word field is left
// alone; callers keep it in step with the face.
void TVak::ZetTweedeGezicht(const QImage& gezicht) {
    m_tweedeGezicht = gezicht;
    m_wis->setEnabled(!gezicht.isNull());
    if (gezicht.isNull()) {
        m_tweedeKnop->setIcon({});
        m_tweedeKnop->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_tweedeKnop->setText(QStringLiteral("Tweede kaart:\nzoals de eerste,\nof klik voor\neen "
                                             "andere foto"));
        return;
    }
    m_tweedeKnop->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_tweedeKnop->setIcon(QIcon(QPixmap::fromImage(gezicht)));
}

// Keeps the face exactly as given, for saving, and builds a separate picture for the button. A
// null image marks the slot as empty, which Bewaar refuses for a pair.
void TVak::ZetGezicht(const QImage& gezicht) {
    m_gezicht = gezicht;
    if (gezicht.isNull()) {
        m_knop->setIcon({});
        m_knop->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_knop->setText(QStringLiteral("Sleep een\nfoto hierheen\nof klik"));
        return;
    }
    // Unscaled, as the game draws it into a card cell.
    QPixmap kaart(KaartZijde, KaartZijde);
    // A new QPixmap holds undefined pixels, so it is filled first; white then shows wherever the
    // face is transparent or smaller than the card.
    kaart.fill(Qt::white);
    QPainter(&kaart).drawImage(0, 0, gezicht);
    m_knop->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_knop->setIcon(QIcon(kaart));
}

// Accepting here is what makes Qt deliver the later drop, so a drag without local files is turned
// away at the edge of the slot.
void TVak::dragEnterEvent(QDragEnterEvent* event) {
    if (!LokaleBestanden(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TVak::dropEvent(QDropEvent* event) {
    const QStringList paden = LokaleBestanden(event->mimeData());
    if (paden.isEmpty())
        return;
    event->acceptProposedAction();
    // A drop on the second card's button is meant for that card; one elsewhere in the slot, on the
    // name field's surroundings for instance, goes to the first. The pointer is tested first
    // because the card back has no such button. The position and the button's geometry are both in
    // this widget's coordinates.
    if (m_tweedeKnop && m_tweedeKnop->isVisible() &&
        m_tweedeKnop->geometry().contains(event->position().toPoint()))
        emit TweedeGesleept(paden);
    else
        emit Gesleept(paden);
}

TKaartenmaker::TKaartenmaker(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tweelo Kaartenmaker"));
    auto* hoofd = new QVBoxLayout(this);
    auto* uitleg = new QLabel(
        QStringLiteral("Sleep zes foto's op de vakken of klik op een vak om er een te kiezen. "
                       "Elke foto wordt een paar kaarten; geef elk paar een naam. De tweede "
                       "kaart van een paar kan ook een andere foto of een woord tonen. Bewaar "
                       "het kaartspel in een map en speel het met Tweelo."),
        this);
    uitleg->setWordWrap(true);
    hoofd->addWidget(uitleg);

    auto* inhoud = new QWidget(this);
    // The widgets made by MaakVakken and MaakBevindingen start as children of the window. Adding
    // their layouts to this one moves them into inhoud, and that is what makes them scroll with
    // it.
    auto* midden = new QHBoxLayout(inhoud);
    midden->setContentsMargins(0, 0, 0, 0);
    midden->addLayout(MaakVakken());
    midden->addLayout(MaakBevindingen(), 1);
    hoofd->addWidget(new TSchuif(inhoud, this), 1);

    hoofd->addLayout(MaakMapRij());
    m_melding = new QLabel(this);
    m_melding->setWordWrap(true);
    hoofd->addWidget(m_melding);
    hoofd->addLayout(MaakKnoppen());
    // As large as all of it wants, within the screen's free area less a title bar.
    const QSize vrij = screen()->availableGeometry().size() - QSize(0, 3 * fontMetrics().height());
    // Done last, because the size hint counts only what is already in the layout. Width and height
    // are limited separately: a hint of 900 by 1100 on a free area of 1920 by 1000, with a font
    // height of 16, gives 900 by 952.
    resize(sizeHint().boundedTo(vrij));
}

// Makes the slots in index order and gives the lists that go with them one entry per slot. Pairs
// fill rows of three, so slot 4 lands in row 1, column 1 and is titled "Paar 5"; the card back
// stands in the fourth column beside both rows.
QLayout* TKaartenmaker::MaakVakken() {
    auto* rooster = new QGridLayout;
    for (int vak = 0; vak <= DekParen; ++vak) {
        const bool achterkant = vak == AchterkantVak;
        auto* v = new TVak(achterkant ? QStringLiteral("Achterkant")
                                      : QStringLiteral("Paar &%1").arg(vak + 1),
                           !achterkant, this);
        m_vakken.append(v);
        m_naamVanBestand.append(true);
        m_bronnen.append(QString());
        m_tweedeBronnen.append(QString());
        // Must come after the append, since VerbindVak looks the slot up in m_vakken by its index.
        VerbindVak(vak);
        if (achterkant)
            rooster->addWidget(v, 0, 3, 2, 1, Qt::AlignTop);
        else
            rooster->addWidget(v, vak / 3, vak % 3);
    }
    m_vakken[AchterkantVak]->ZetGezicht(StandaardAchterkant());
    auto* eigen = new QPushButton(QStringLiteral("Tweelo-achterkant"), this);
    eigen->setToolTip(QStringLiteral("De achterkant van Tweelo zelf"));
    connect(eigen, &QPushButton::clicked, this, [this] {
        m_vakken[AchterkantVak]->ZetGezicht(StandaardAchterkant());
        // With this flag set, Bewaar leaves the back out of the order instead of passing the image
        // shown, and OpenDek reads a deck without a back as this same choice. The source path goes
        // too, as the photo it named is no longer used.
        m_eigenAchterkant = true;
        m_bronnen[AchterkantVak].clear();
        Veranderd();
    });
    rooster->addWidget(eigen, 2, 3, Qt::AlignTop);
    return rooster;
}

// Ties a slot's signals to the handlers with its index captured. The tests for the second card's
// button and the name field skip what the card back does not have.
void TKaartenmaker::VerbindVak(int vak) {
    TVak* v = m_vakken[vak];
    connect(v, &TVak::Gekozen, this, [this, vak] { Bewaakt(this, [&] { Kies(vak); }); });
    if (v->TweedeKnop()) {
        connect(v, &TVak::TweedeGekozen, this,
                [this, vak] { Bewaakt(this, [&] { KiesTweede(vak); }); });
        connect(v, &TVak::TweedeGesleept, this, [this, vak](const QStringList& paden) {
            Bewaakt(this, [&] {
                if (paden.size() == 1 && QFileInfo(paden.front()).isDir())
                    OpenDek(paden.front());
                else
                    ZetTweedeFoto(vak, paden.front());
            });
        });
        // textEdited fires only for what the user types, not for setText or clear. The program can
        // therefore fill or empty these fields without setting off the handlers, which would drop
        // the second card's face or mark a name as typed.
        connect(v->Woord(), &QLineEdit::textEdited, this,
                [this, vak] { Bewaakt(this, [&] { WoordVeranderd(vak); }); });
        connect(v->WisKnop(), &QToolButton::clicked, this,
                [this, vak] { Bewaakt(this, [&] { WisTweede(vak); }); });
    }
    connect(v, &TVak::Gesleept, this,
            [this, vak](const QStringList& paden) { Bewaakt(this, [&] { Sleep(vak, paden); }); });
    if (v->Naam())
        connect(v->Naam(), &QLineEdit::textEdited, this, [this, vak] {
            // A name typed by hand is no longer taken from the file, so a later photo in this slot
            // leaves it alone unless the field has been emptied.
            m_naamVanBestand[vak] = false;
            Veranderd();
        });
}

QLayout* TKaartenmaker::MaakBevindingen() {
    auto* rechts = new QVBoxLayout;
    auto* kop = new QLabel(QStringLiteral("Wat Tweelo van het kaartspel vindt:"), this);
    rechts->addWidget(kop);
    m_bevindingen = new QListWidget(this);
    m_bevindingen->setWordWrap(true);
    m_bevindingen->setMinimumWidth(300);
    m_bevindingen->setAccessibleName(kop->text());
    rechts->addWidget(m_bevindingen, 1);
    m_samenvatting = new QLabel(this);
    m_samenvatting->setWordWrap(true);
    rechts->addWidget(m_samenvatting);
    return rechts;
}

QLayout* TKaartenmaker::MaakMapRij() {
    auto* maprij = new QHBoxLayout;
    auto* mapLabel = new QLabel(QStringLiteral("&Map:"), this);
    m_map = new QLineEdit(this);
    m_map->setPlaceholderText(QStringLiteral("de map waarin het kaartspel komt"));
    mapLabel->setBuddy(m_map);
    auto* kiesMap = new QPushButton(QStringLiteral("&Kies…"), this);
    maprij->addWidget(mapLabel);
    maprij->addWidget(m_map, 1);
    maprij->addWidget(kiesMap);
    // Another folder counts as a change, so playing saves the deck there first rather than
    // starting the one in the old folder.
    connect(m_map, &QLineEdit::textEdited, this, [this] { Veranderd(); });
    connect(kiesMap, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { KiesMap(); }); });
    return maprij;
}

QLayout* TKaartenmaker::MaakKnoppen() {
    auto* knoppen = new QHBoxLayout;
    auto* openen = new QPushButton(QStringLiteral("&Openen…"), this);
    openen->setToolTip(QStringLiteral("Een bestaand kaartspel openen"));
    m_bewaren = new QPushButton(QStringLiteral("&Bewaren"), this);
    m_spelen = new QPushButton(QStringLiteral("&Spelen"), this);
    m_spelen->setToolTip(QStringLiteral("Tweelo starten met dit kaartspel"));
    knoppen->addWidget(openen);
    knoppen->addStretch();
    knoppen->addWidget(m_bewaren);
    knoppen->addWidget(m_spelen);
    connect(openen, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Open(); }); });
    connect(m_bewaren, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Bewaar(); }); });
    connect(m_spelen, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Speel(); }); });
    m_bewaren->setDefault(true);
    return knoppen;
}

QString TKaartenmaker::Melding() const {
    return m_melding->text();
}

void TKaartenmaker::Meld(const QString& tekst, bool fout) {
    m_melding->setText(tekst);
    m_melding->setStyleSheet(fout ? QStringLiteral("color: #b00000") : QString());
}

// Called after changes to the slots or the folder. Only a completed save or the opening of a deck
// takes the flag back.
void TKaartenmaker::Veranderd() {
    m_veranderd = true;
}

void TKaartenmaker::closeEvent(QCloseEvent* event) {
    bool sluiten = false; // what went wrong while asking keeps the window and its work
    Bewaakt(this, [&] { sluiten = MagSluiten(); });
    if (sluiten)
        event->accept();
    else
        event->ignore();
}

// Says whether the window may close. Nothing is asked when all is saved; Escape counts as
// cancelling, and choosing to save closes the window only if Bewaar succeeds.
bool TKaartenmaker::MagSluiten() {
    if (!m_veranderd)
        return true;
    QMessageBox vraag(QMessageBox::Question, DoosTitel(),
                      QStringLiteral("Het kaartspel is veranderd en nog niet bewaard. Wil je het "
                                     "bewaren voordat de Kaartenmaker sluit?"),
                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    // Our own words, whatever Qt's translation calls them.
    vraag.button(QMessageBox::Save)->setText(QStringLiteral("&Bewaren"));
    vraag.button(QMessageBox::Discard)->setText(QStringLiteral("&Niet bewaren"));
    vraag.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuleren"));
    vraag.setDefaultButton(QMessageBox::Save);
    vraag.setEscapeButton(QMessageBox::Cancel);
    switch (vraag.exec()) {
    case QMessageBox::Save:
        return Bewaar(); // not saved (no folder chosen, or refused): the window stays
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

bool TKaartenmaker::ZetFoto(int vak, const QString& pad) {
    const QString fout = ZetFotoStil(vak, pad);
    Meld(AlsZin(fout), !fout.isEmpty());
    return fout.isEmpty();
}

// Puts a photo in a slot without touching the message line, so that Sleep can collect the errors
// of several photos; ZetFoto is the variant that reports at once. The result is empty on success.
// The photo is read before anything is changed, so a failure leaves the old face, name and source
// in place.
QString TKaartenmaker::ZetFotoStil(int vak, const QString& pad) {
    QImage kaart;
    try {
        kaart = KaartVan(LeesFoto(pad));
    } catch (const Exception& e) {
        return e.Message();
    }
    TVak* v = m_vakken[vak];
    v->ZetGezicht(kaart);
    m_bronnen[vak] = pad;
    if (vak == AchterkantVak)
        m_eigenAchterkant = false;
    else if (m_naamVanBestand[vak] || v->Naam()->text().isEmpty()) {
        // The new name is chosen against those of the other pairs only. Were this slot's own name
        // included, loading the same photo again would find its name already taken.
        QStringList anderen;
        for (int ander = 0; ander < DekParen; ++ander)
            if (ander != vak)
                anderen.append(m_vakken[ander]->Naam()->text());
        v->Naam()->setText(VrijeNaam(NaamVanBestand(pad), anderen));
        m_naamVanBestand[vak] = true;
    }
    Veranderd();
    return {};
}

bool TKaartenmaker::ZetTweedeFoto(int vak, const QString& pad) {
    QImage kaart;
    try {
        kaart = KaartVan(LeesFoto(pad));
    } catch (const Exception& e) {
        Meld(e.Message(), true);
        return false;
    }
    // A second card shows either a photo or a word, so the typed word goes once the photo has been
    // read; a photo that fails to load leaves both as they were.
    m_vakken[vak]->Woord()->clear();
    m_vakken[vak]->ZetTweedeGezicht(kaart);
    m_tweedeBronnen[vak] = pad;
    Meld({}, false);
    Veranderd();
    return true;
}

void TKaartenmaker::WoordVeranderd(int vak) {
    // The card follows the word as it is typed; no word, no card of its own.
    const QString woord = m_vakken[vak]->Woord()->text();
    m_vakken[vak]->ZetTweedeGezicht(woord.trimmed().isEmpty() ? QImage() : WoordKaart(woord));
    // The card is now drawn from the word, or absent, so an earlier photo file is no longer one of
    // the deck's sources.
    m_tweedeBronnen[vak].clear();
    Veranderd();
}

void TKaartenmaker::WisTweede(int vak) {
    m_vakken[vak]->Woord()->clear();
    m_vakken[vak]->ZetTweedeGezicht({});
    m_tweedeBronnen[vak].clear();
    Veranderd();
}

void TKaartenmaker::KiesTweede(int vak) {
    // Held in a named variable so that it lasts until the dialog has closed; an unnamed temporary
    // would be gone before the dialog opened.
    const TFreshKeysOnly vers;
    const QString pad = QFileDialog::getOpenFileName(
        this, QStringLiteral("Kies een foto voor de tweede kaart van paar %1").arg(vak + 1),
        BeginMap(), Fotofilter());
    if (!pad.isEmpty())
        ZetTweedeFoto(vak, pad);
}

void TKaartenmaker::Kies(int vak) {
    const TFreshKeysOnly vers;
    const QString pad = QFileDialog::getOpenFileName(
        this,
        vak == AchterkantVak ? QStringLiteral("Kies een foto voor de achterkant")
                             : QStringLiteral("Kies een foto voor paar %1").arg(vak + 1),
        BeginMap(), Fotofilter());
    if (!pad.isEmpty())
        ZetFoto(vak, pad);
}

void TKaartenmaker::Sleep(int vak, const QStringList& paden) {
    // A deck folder dropped anywhere opens; several pictures fill the slots from this one on.
    if (paden.size() == 1 && QFileInfo(paden.front()).isDir()) {
        OpenDek(paden.front());
        return;
    }
    // Each picture that cannot be read is named, whatever the others do.
    QStringList fouten;
    // Moves on only after a photo that could be read, so a bad file leaves no gap: the next one
    // tries the same slot.
    int volgende = vak;
    for (const QString& pad : paden) {
        // From a pair the photos run up to the last pair and never spill onto the card back; the
        // back itself takes one. With six pairs, four good photos dropped on slot 4 fill slots 4
        // and 5 and the other two are not used.
        if (volgende > (vak == AchterkantVak ? AchterkantVak : DekParen - 1))
            break;
        const QString fout = ZetFotoStil(volgende, pad);
        if (fout.isEmpty())
            ++volgende;
        else
            fouten.append(fout);
    }
    Meld(fouten.join(QLatin1Char('\n')), !fouten.isEmpty());
}

void TKaartenmaker::KiesMap() {
    // A folder chooser: a deck is a folder, and the chooser can make a new one.
    const TFreshKeysOnly vers;
    const QString map = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Kies een lege map voor het kaartspel, of maak een nieuwe"),
        BeginMap());
    if (!map.isEmpty()) {
        m_map->setText(QDir::toNativeSeparators(map));
        Veranderd();
    }
}

void TKaartenmaker::Open() {
    // Return held on "Openen…" would otherwise choose the folder the dialog shows first.
    const TFreshKeysOnly vers;
    const QString map = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Open een kaartspel (een map met plaatjes.txt)"), BeginMap());
    if (!map.isEmpty())
        OpenDek(map);
}

// Replaces everything in the window by the deck in this folder. Slots beyond the number of pairs
// found are emptied, so nothing of the previous deck lingers, and the state flags are set last,
// when the window matches the folder.
void TKaartenmaker::OpenDek(const QString& map) {
    // A folder of photos dropped by mistake leaves the slots as they are.
    if (!IsDek(map)) {
        Meld(QStringLiteral("In %1 staat geen %2: dat is geen kaartspel.")
                 .arg(QDir::toNativeSeparators(map), QString::fromLatin1(KaartenlijstNaam)),
             true);
        return;
    }
    const TDekVerslag verslag = ControleerDek(map);
    const TDekParen dek = ParenVan(verslag);
    for (int vak = 0; vak < DekParen; ++vak) {
        const bool gevuld = vak < dek.Paren.size();
        m_vakken[vak]->ZetGezicht(gevuld ? dek.Paren[vak].Gezicht : QImage());
        m_vakken[vak]->Naam()->setText(gevuld ? dek.Paren[vak].Naam : QString());
        m_vakken[vak]->Woord()->clear();
        m_vakken[vak]->ZetTweedeGezicht(gevuld ? dek.Paren[vak].TweedeGezicht : QImage());
        // Names that come from the deck are treated like typed ones and survive a change of photo;
        // a slot left empty takes its name from the first photo put in it.
        m_naamVanBestand[vak] = !gevuld;
    }
    m_eigenAchterkant = dek.Achterkant.isNull();
    m_vakken[AchterkantVak]->ZetGezicht(m_eigenAchterkant ? StandaardAchterkant() : dek.Achterkant);
    // Faces held in memory: no file of their own, so writing them back over the deck is fine.
    for (QString& bron : m_bronnen)
        bron.clear();
    for (QString& bron : m_tweedeBronnen)
        bron.clear();
    m_map->setText(QDir::toNativeSeparators(verslag.Map));
    ToonControle(verslag);
    Meld(QStringLiteral("Geopend: %1").arg(QDir::toNativeSeparators(verslag.Map)), false);
    m_dekMap = verslag.Map;
    // Volledig tells whether the window holds all of the deck. If it does not, saving over it
    // would lose pictures, and Bewaar asks first.
    m_vervangtZonderVragen = dek.Volledig;
    m_veranderd = false;
}

// Shows one line per finding with an icon for its severity, replacing the previous report. An
// empty result gets a line of its own, so that a deck without findings does not look like one that
// was not checked.
void TKaartenmaker::ToonControle(const TDekVerslag& verslag) {
    m_bevindingen->clear();
    for (const TBevinding& b : verslag.Bevindingen) {
        const QStyle::StandardPixmap teken = b.Ernst == TErnst::Fout ? QStyle::SP_MessageBoxCritical
                                             : b.Ernst == TErnst::Waarschuwing
                                                 ? QStyle::SP_MessageBoxWarning
                                                 : QStyle::SP_MessageBoxInformation;
        m_bevindingen->addItem(
            new QListWidgetItem(style()->standardIcon(teken), BevindingRegel(b), m_bevindingen));
    }
    if (verslag.Bevindingen.isEmpty())
        m_bevindingen->addItem(QStringLiteral("Geen fouten, waarschuwingen of opmerkingen."));
    m_samenvatting->setText(Samenvatting(verslag));
}

// Returns true only when the deck has been written. MagSluiten and Speel rely on that: on false,
// after an error or a cancelled question, the window stays open or the game does not start, and
// the changed flag keeps its value.
bool TKaartenmaker::Bewaar() {
    TDekOpdracht opdracht;
    QStringList namen;
    for (int vak = 0; vak < DekParen; ++vak) {
        if (m_vakken[vak]->Gezicht().isNull()) {
            Meld(QStringLiteral("Paar %1 heeft nog geen foto.").arg(vak + 1), true);
            return false;
        }
        const QString naam = m_vakken[vak]->Naam()->text();
        namen.append(naam);
        opdracht.Kaarten.append({naam, m_vakken[vak]->Gezicht(), m_vakken[vak]->TweedeGezicht()});
    }
    // The names are judged together, after the loop, so a missing photo is reported before a
    // problem with the names.
    if (const QString fout = NamenFout(namen); !fout.isEmpty()) {
        Meld(AlsZin(fout), true);
        return false;
    }
    if (m_map->text().trimmed().isEmpty())
        KiesMap();
    // Still empty means that the folder chooser was cancelled, which is a choice and not an error,
    // so no message appears.
    if (m_map->text().trimmed().isEmpty())
        return false;
    opdracht.Map = QDir::fromNativeSeparators(m_map->text().trimmed());
    // The absolute, tidied form of the folder is used for the checks and messages and is
    // remembered as the deck's place, so a relative path typed by the user is settled here.
    const QString doel = QDir::cleanPath(QDir(opdracht.Map).absolutePath());
    if (!m_eigenAchterkant)
        opdracht.Achterkant = m_vakken[AchterkantVak]->Gezicht();
    // Gathers the files that the faces were read from, for the check of the target folder. Faces
    // from an opened deck have no path and add nothing, and the back counts only when it is a
    // chosen photo.
    for (int vak = 0; vak <= AchterkantVak; ++vak)
        if (!m_bronnen[vak].isEmpty() && (vak != AchterkantVak || !m_eigenAchterkant))
            opdracht.Bronnen.append(m_bronnen[vak]);
    for (const QString& bron : m_tweedeBronnen)
        if (!bron.isEmpty())
            opdracht.Bronnen.append(bron);
    // What may not be replaced at all is said before anything is asked.
    try {
        ControleerDoel(doel, true, opdracht.Bronnen);
    } catch (const Exception& e) {
        Meld(AlsZin(e.Message()), true);
        return false;
    }
    // The deck saved here, or opened here and kept whole by saving, is replaced without
    // asking; another one only when the player says so.
    const bool ditDek = QDir(doel).canonicalPath() == QDir(m_dekMap).canonicalPath();
    if (IsDek(doel) && !(ditDek && m_vervangtZonderVragen)) {
        QString vraag =
            QStringLiteral("In %1 staat al een kaartspel.").arg(QDir::toNativeSeparators(doel));
        if (ditDek)
            vraag += QStringLiteral(" Het heeft plaatjes die hier niet te zien zijn; die gaan "
                                    "verloren.");
        if (QMessageBox::question(this, DoosTitel(),
                                  vraag + QStringLiteral(" Wil je het vervangen?")) !=
            QMessageBox::Yes)
            return false;
    }
    // Reached only when the folder holds no deck, or holds one that may be replaced, either
    // silently or after a Yes. Overwriting is thus requested only where there is a deck to
    // overwrite.
    opdracht.Overschrijven = IsDek(doel);
    try {
        MaakDek(opdracht);
    } catch (const Exception& e) {
        Meld(AlsZin(e.Message()), true);
        return false;
    }
    // Checks what now stands on disk rather than what was in the window, so the list shows the
    // findings on the deck as written.
    ToonControle(ControleerDek(doel));
    Meld(QStringLiteral("Bewaard in %1").arg(QDir::toNativeSeparators(doel)), false);
    m_dekMap = doel;
    // The folder now holds what the window shows, so saving there again loses nothing unseen and
    // needs no question.
    m_vervangtZonderVragen = true;
    m_veranderd = false;
    return true;
}

// Plays the deck as it stands in its folder, so unsaved changes, or a deck that has no folder yet,
// are saved first. If that save fails or is cancelled the game does not start, and the message
// Bewaar may have left stays in view.
void TKaartenmaker::Speel() {
    if ((m_veranderd || m_dekMap.isEmpty()) && !Bewaar())
        return;
    if (const QString fout = StartTweelo(m_dekMap); !fout.isEmpty())
        Meld(AlsZin(fout), true);
    else
        Meld(QStringLiteral("Tweelo speelt met %1").arg(QDir::toNativeSeparators(m_dekMap)), false);
}
