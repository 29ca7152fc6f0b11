#pragma once

// Tweelo Kaartenmaker: a deck from six pictures without a terminal. Six slots to drop or choose
// pictures on, each showing its face as the card will, with the pair's name under it; a back;
// the folder the deck goes to; what the deck check says of the deck; "Bewaren" and "Spelen".

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
struct TDekVerslag;

// One slot: a face to drop or choose a picture on, and a name (or, for the back, none). A
// pair's slot has a second face beside it, for its second card: empty (the first face twice),
// another picture, or a word typed under it.
class TVak : public QWidget {
    Q_OBJECT
public:
    TVak(const QString& titel, bool metNaam, QWidget* parent = nullptr);

    QToolButton* Knop() const { return m_knop; }
    QLineEdit* Naam() const { return m_naam; }
    const QImage& Gezicht() const { return m_gezicht; }
    void ZetGezicht(const QImage& gezicht);

    // Null for the back.
    QToolButton* TweedeKnop() const { return m_tweedeKnop; }
    QLineEdit* Woord() const { return m_woord; }
    QToolButton* WisKnop() const { return m_wis; }
    const QImage& TweedeGezicht() const { return m_tweedeGezicht; }
    void ZetTweedeGezicht(const QImage& gezicht);

signals:
    void Gekozen();                          // the face was clicked
    void Gesleept(const QStringList& paden); // pictures or a folder were dropped on it
    void TweedeGekozen();
    void TweedeGesleept(const QStringList& paden);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QToolButton* m_knop;
    QLineEdit* m_naam = nullptr;
    QImage m_gezicht;
    QToolButton* m_tweedeKnop = nullptr;
    QLineEdit* m_woord = nullptr;
    QToolButton* m_wis = nullptr;
    QImage m_tweedeGezicht;
};

class TKaartenmaker : public QWidget {
    Q_OBJECT
public:
    explicit TKaartenmaker(QWidget* parent = nullptr);

    // Puts the picture at `pad` in slot `vak` (0–5; 6 is the back). False when it cannot be read;
    // the window then says why.
    bool ZetFoto(int vak, const QString& pad);
    // The same for the second card of pair `vak` (0–5).
    bool ZetTweedeFoto(int vak, const QString& pad);
    // Makes pair `vak` one picture again: both its cards show the first face.
    void WisTweede(int vak);
    // Shows the deck in `map`: its cards in the slots and what the check finds.
    void OpenDek(const QString& map);
    // Writes the deck to the folder in the folder field. True when it was written.
    bool Bewaar();

    TVak* Vak(int vak) const { return m_vakken[vak]; }
    QLineEdit* MapVeld() const { return m_map; }
    QPushButton* BewaarKnop() const { return m_bewaren; }
    QPushButton* SpeelKnop() const { return m_spelen; }
    QListWidget* Bevindingen() const { return m_bevindingen; }
    QString Melding() const;

protected:
    // With changes since the deck was last opened or saved, asks whether to save them first.
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's parts, each made in the order that Tab goes through it.
    QLayout* MaakVakken();
    void VerbindVak(int vak);
    QLayout* MaakBevindingen();
    QLayout* MaakMapRij();
    QLayout* MaakKnoppen();

    bool MagSluiten();
    void Kies(int vak);
    void KiesTweede(int vak);
    void WoordVeranderd(int vak);
    void Sleep(int vak, const QStringList& paden);
    void KiesMap();
    void Open();
    void Speel();
    void Veranderd();
    void ToonControle(const TDekVerslag& verslag);
    void Meld(const QString& tekst, bool fout);
    // ZetFoto without a word: the reason it fails, or nothing.
    QString ZetFotoStil(int vak, const QString& pad);

    QList<TVak*> m_vakken; // six faces, then the back
    QList<bool> m_naamVanBestand;
    QStringList m_bronnen;       // the file each slot's picture came from, or empty
    QStringList m_tweedeBronnen; // the same for the second faces
    bool m_eigenAchterkant = true;
    QLineEdit* m_map;
    QListWidget* m_bevindingen;
    QLabel* m_samenvatting;
    QLabel* m_melding;
    QPushButton* m_bewaren;
    QPushButton* m_spelen;
    QString m_dekMap;                    // the deck that was last opened or saved here
    bool m_vervangtZonderVragen = false; // saving over m_dekMap loses nothing of it
    bool m_veranderd = false; // changed since the window opened, or that deck was opened or saved
};
