#pragma once

// What the deck check found on each card, for the tests of the tools that make decks.

#include "deck/dek.h"

#include <QStringList>

// One field of every card, Naam or Pad, in the order of the list.
inline QStringList VanElkeKaart(const TDekVerslag& verslag, QByteArray TDekKaart::*veld) {
    QStringList velden;
    for (const TDekKaart& kaart : verslag.Kaarten)
        velden.append(QString::fromUtf8(kaart.*veld));
    return velden;
}
