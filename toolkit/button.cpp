#include "button.h"

#include "application.h"

#include <QKeyEvent>

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] { Guarded([this] { emit Click(); }); });
}

void TButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On the press, and only once however long the key is held: a held key must not
        // press the button again, nor press it when a box it closed hands the focus back.
        if (!IsKeyRepeat(event))
            click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusPreviousChild();
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusNextChild();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void TButton::keyReleaseEvent(QKeyEvent* event) {
    // Space pressed the button already; a release (or X's repeat of one) presses nothing.
    if (event->key() == Qt::Key_Space)
        return;
    QPushButton::keyReleaseEvent(event);
}
