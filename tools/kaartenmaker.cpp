#include "kaartenmaker.h"

#include "deck/dek.h"
#include "deck/maker.h"
#include "deck/spelen.h"
#include "pictures/exception.h"
#include "toolkit/dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int AchterkantVak = DekParen;

// The caption of the Kaartenmaker's boxes: not the window's own, which a window manager would
// tell apart by a number ("Tweelo Kaartenmaker <2>").
QString DoosTitel() {
    return QStringLiteral("Kaartenmaker");
}

// Qt does not carry exceptions through its event loop: every handler ends here.
template <typename Handeling> void Bewaakt(TKaartenmaker* venster, Handeling&& handeling) {
    try {
        handeling();
    } catch (const Exception& e) {
        QMessageBox::warning(venster, DoosTitel(), e.Message());
    } catch (const std::exception& e) {
        QMessageBox::warning(venster, DoosTitel(), QString::fromLocal8Bit(e.what()));
    }
}

QStringList LokaleBestanden(const QMimeData* data) {
    QStringList paden;
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paden.append(url.toLocalFile());
    return paden;
}

QString Fotofilter() {
    QStringList patronen;
    for (const QByteArray& formaat : QImageReader::supportedImageFormats())
        patronen.append(QStringLiteral("*.") + QString::fromLatin1(formaat));
    return QStringLiteral("Foto's en plaatjes (%1)").arg(patronen.join(QLatin1Char(' ')));
}

// Whether saving what the window shows of this deck keeps every picture it has: six names on
// two cards each, both of one picture that loaded, and no file in the folder that the list does
// not name. Saving another deck would lose a picture (a pair of two pictures keeps one).
bool BewaartAlles(const TDekVerslag& verslag) {
    if (verslag.Kaarten.size() != 2 * DekParen || verslag.Achterkant.isNull())
        return false;
    QSet<QString> genoemd = {QString::fromLatin1(AchterkantPad),
                             QString::fromLatin1(KaartenlijstNaam)};
    QHash<QByteArray, QByteArray> padVan;
    QHash<QByteArray, int> aantal;
    for (const TDekKaart& kaart : verslag.Kaarten) {
        if (kaart.Gezicht.isNull() || padVan.value(kaart.Naam, kaart.Pad) != kaart.Pad)
            return false;
        padVan.insert(kaart.Naam, kaart.Pad);
        ++aantal[kaart.Naam];
        genoemd.insert(QDir::cleanPath(QFile::decodeName(kaart.Pad)));
    }
    if (aantal.size() != DekParen)
        return false;
    for (int n : std::as_const(aantal))
        if (n != 2)
            return false;
    const QDir map(verslag.Map);
    QDirIterator bestanden(verslag.Map, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
    while (bestanden.hasNext())
        if (!genoemd.contains(map.relativeFilePath(bestanden.next())))
            return false;
    return true;
}

QString BeginMap() {
    const QString fotos = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(fotos).isDir() ? fotos : QDir::homePath();
}

} // namespace

TVak::TVak(const QString& titel, bool metNaam, QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    auto* lijn = new QVBoxLayout(this);
    lijn->setContentsMargins(0, 0, 0, 0);
    auto* kop = new QLabel(titel, this);
    lijn->addWidget(kop);
    m_knop = new QToolButton(this);
    m_knop->setIconSize(QSize(KaartZijde, KaartZijde));
    m_knop->setFixedSize(KaartZijde + 12, KaartZijde + 12);
    m_knop->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_knop->setToolTip(QStringLiteral("Klik om een foto te kiezen, of sleep er een hierheen"));
    m_knop->setAccessibleName(QString(titel).remove(QLatin1Char('&')));
    ZetGezicht({});
    lijn->addWidget(m_knop);
    connect(m_knop, &QToolButton::clicked, this, &TVak::Gekozen);
    if (metNaam) {
        m_naam = new QLineEdit(this);
        m_naam->setPlaceholderText(QStringLiteral("naam van het paar"));
        m_naam->setAccessibleName(m_knop->accessibleName() + QStringLiteral(": naam"));
        m_naam->setFixedWidth(KaartZijde + 12);
        kop->setBuddy(m_naam);
        lijn->addWidget(m_naam);
    }
    lijn->addStretch();
}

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
    kaart.fill(Qt::white);
    QPainter(&kaart).drawImage(0, 0, gezicht);
    m_knop->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_knop->setIcon(QIcon(kaart));
}

void TVak::dragEnterEvent(QDragEnterEvent* event) {
    if (!LokaleBestanden(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TVak::dropEvent(QDropEvent* event) {
    const QStringList paden = LokaleBestanden(event->mimeData());
    if (paden.isEmpty())
        return;
    event->acceptProposedAction();
    emit Gesleept(paden);
}

TKaartenmaker::TKaartenmaker(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tweelo Kaartenmaker"));
    auto* hoofd = new QVBoxLayout(this);
    auto* uitleg = new QLabel(
        QStringLiteral("Sleep zes foto's op de vakken of klik op een vak om er een te kiezen. "
                       "Elke foto wordt een paar kaarten; geef elk paar een naam. Bewaar het "
                       "kaartspel in een map en speel het met Tweelo."),
        this);
    uitleg->setWordWrap(true);
    hoofd->addWidget(uitleg);

    auto* midden = new QHBoxLayout;
    auto* rooster = new QGridLayout;
    for (int vak = 0; vak <= DekParen; ++vak) {
        const bool achterkant = vak == AchterkantVak;
        auto* v = new TVak(achterkant ? QStringLiteral("Achterkant")
                                      : QStringLiteral("Paar &%1").arg(vak + 1),
                           !achterkant, this);
        m_vakken.append(v);
        m_naamVanBestand.append(true);
        connect(v, &TVak::Gekozen, this, [this, vak] { Bewaakt(this, [&] { Kies(vak); }); });
        connect(v, &TVak::Gesleept, this, [this, vak](const QStringList& paden) {
            Bewaakt(this, [&] { Sleep(vak, paden); });
        });
        if (v->Naam())
            connect(v->Naam(), &QLineEdit::textEdited, this, [this, vak] {
                m_naamVanBestand[vak] = false;
                Veranderd();
            });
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
        m_eigenAchterkant = true;
        Veranderd();
    });
    rooster->addWidget(eigen, 2, 3, Qt::AlignTop);
    midden->addLayout(rooster);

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
    midden->addLayout(rechts, 1);
    hoofd->addLayout(midden, 1);

    auto* maprij = new QHBoxLayout;
    auto* mapLabel = new QLabel(QStringLiteral("&Map:"), this);
    m_map = new QLineEdit(this);
    m_map->setPlaceholderText(QStringLiteral("de map waarin het kaartspel komt"));
    mapLabel->setBuddy(m_map);
    auto* kiesMap = new QPushButton(QStringLiteral("&Kies…"), this);
    maprij->addWidget(mapLabel);
    maprij->addWidget(m_map, 1);
    maprij->addWidget(kiesMap);
    hoofd->addLayout(maprij);
    connect(m_map, &QLineEdit::textEdited, this, [this] { Veranderd(); });
    connect(kiesMap, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { KiesMap(); }); });

    m_melding = new QLabel(this);
    m_melding->setWordWrap(true);
    hoofd->addWidget(m_melding);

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
    hoofd->addLayout(knoppen);
    connect(openen, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Open(); }); });
    connect(m_bewaren, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Bewaar(); }); });
    connect(m_spelen, &QPushButton::clicked, this, [this] { Bewaakt(this, [&] { Speel(); }); });
    m_bewaren->setDefault(true);
}

QString TKaartenmaker::Melding() const {
    return m_melding->text();
}

void TKaartenmaker::Meld(const QString& tekst, bool fout) {
    m_melding->setText(tekst);
    m_melding->setStyleSheet(fout ? QStringLiteral("color: #b00000") : QString());
}

void TKaartenmaker::Veranderd() {
    m_veranderd = true;
}

bool TKaartenmaker::ZetFoto(int vak, const QString& pad) {
    const QString fout = ZetFotoStil(vak, pad);
    Meld(fout, !fout.isEmpty());
    return fout.isEmpty();
}

QString TKaartenmaker::ZetFotoStil(int vak, const QString& pad) {
    QImage kaart;
    try {
        kaart = KaartVan(LeesFoto(pad));
    } catch (const Exception& e) {
        return e.Message();
    }
    TVak* v = m_vakken[vak];
    v->ZetGezicht(kaart);
    if (vak == AchterkantVak)
        m_eigenAchterkant = false;
    else if (m_naamVanBestand[vak] || v->Naam()->text().isEmpty()) {
        v->Naam()->setText(NaamVanBestand(pad));
        m_naamVanBestand[vak] = true;
    }
    Veranderd();
    return {};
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
    int volgende = vak;
    for (const QString& pad : paden) {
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
    const TFreshKeysOnly vers;
    const QString map =
        QFileDialog::getSaveFileName(this, QStringLiteral("Waar komt het kaartspel?"),
                                     QDir(BeginMap()).filePath(QStringLiteral("Mijn kaartspel")),
                                     {}, nullptr, QFileDialog::ShowDirsOnly);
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

void TKaartenmaker::OpenDek(const QString& map) {
    // A folder of photos dropped by mistake leaves the slots as they are.
    if (!IsDek(map)) {
        Meld(QStringLiteral("In %1 staat geen %2: dat is geen kaartspel.")
                 .arg(QDir::toNativeSeparators(map), QString::fromLatin1(KaartenlijstNaam)),
             true);
        return;
    }
    const TDekVerslag verslag = ControleerDek(map);
    // One slot per name, in the order of the list, with the face of its first card.
    QList<QByteArray> namen;
    for (const TDekKaart& kaart : verslag.Kaarten) {
        if (namen.contains(kaart.Naam) || namen.size() == DekParen)
            continue;
        namen.append(kaart.Naam);
        const int vak = int(namen.size()) - 1;
        m_vakken[vak]->ZetGezicht(kaart.Gezicht);
        m_vakken[vak]->Naam()->setText(TextFromBytes(kaart.Naam));
        m_naamVanBestand[vak] = false;
    }
    for (qsizetype vak = namen.size(); vak < DekParen; ++vak) {
        m_vakken[vak]->ZetGezicht({});
        m_vakken[vak]->Naam()->clear();
        m_naamVanBestand[vak] = true;
    }
    m_eigenAchterkant = verslag.Achterkant.isNull();
    m_vakken[AchterkantVak]->ZetGezicht(m_eigenAchterkant ? StandaardAchterkant()
                                                          : verslag.Achterkant);
    m_map->setText(QDir::toNativeSeparators(verslag.Map));
    ToonControle(verslag);
    Meld(QStringLiteral("Geopend: %1").arg(QDir::toNativeSeparators(verslag.Map)), false);
    m_dekMap = verslag.Map;
    m_vervangtZonderVragen = BewaartAlles(verslag);
    m_veranderd = false;
}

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
        opdracht.Kaarten.append({naam, m_vakken[vak]->Gezicht()});
    }
    if (const QString fout = NamenFout(namen); !fout.isEmpty()) {
        Meld(fout.left(1).toUpper() + fout.mid(1) + QLatin1Char('.'), true);
        return false;
    }
    if (m_map->text().trimmed().isEmpty())
        KiesMap();
    if (m_map->text().trimmed().isEmpty())
        return false;
    opdracht.Map = QDir::fromNativeSeparators(m_map->text().trimmed());
    const QString doel = QDir::cleanPath(QDir(opdracht.Map).absolutePath());
    if (!m_eigenAchterkant)
        opdracht.Achterkant = m_vakken[AchterkantVak]->Gezicht();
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
    opdracht.Overschrijven = IsDek(doel);
    try {
        MaakDek(opdracht);
    } catch (const Exception& e) {
        Meld(e.Message().left(1).toUpper() + e.Message().mid(1) + QLatin1Char('.'), true);
        return false;
    }
    ToonControle(ControleerDek(doel));
    Meld(QStringLiteral("Bewaard in %1").arg(QDir::toNativeSeparators(doel)), false);
    m_dekMap = doel;
    m_vervangtZonderVragen = true;
    m_veranderd = false;
    return true;
}

void TKaartenmaker::Speel() {
    if ((m_veranderd || m_dekMap.isEmpty()) && !Bewaar())
        return;
    if (const QString fout = StartTweelo(m_dekMap); !fout.isEmpty())
        Meld(fout.left(1).toUpper() + fout.mid(1) + QLatin1Char('.'), true);
    else
        Meld(QStringLiteral("Tweelo speelt met %1").arg(QDir::toNativeSeparators(m_dekMap)), false);
}
