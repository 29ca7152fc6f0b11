#pragma once

#include "application.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QFontMetrics;

#include <functional>

// The game's message box: the text, one "OK" button, no icon, the application title as
// caption; returns when the player has dismissed it.
void ShowMessage(const QString& text);

// The error box: like the message box, with the stop icon.
void ShowErrorBox(const QString& text);

// Tests stand in for the boxes: a handler receives the text instead of a box being shown.
// An empty handler restores the real box. Returns the handler that was in force.
using TBoxHandler = std::function<void(const QString& text)>;
TBoxHandler SetMessageBoxHandler(TBoxHandler handler);
TBoxHandler SetErrorBoxHandler(TBoxHandler handler);

// The box's text in lines no wider than `width`: tabs expanded, broken at spaces where it can
// be and inside a word only where the word alone is wider.
QStringList WrapText(const QString& text, const QFontMetrics& metrics, int width);

// While it lives, a key press that only repeats a key held down since before it was made counts
// for nothing anywhere in the program: a dialog opened by Return is not answered by the same
// Return held a moment too long. X sends a held key's repeats as a release and a press with
// one time stamp, which Qt does not always mark as repeats.
class TFreshKeysOnly : public QObject {
public:
    TFreshKeysOnly();
    ~TFreshKeysOnly() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<int> m_fresh; // keys pressed anew since
    TKeyRepeats m_keys;
};
