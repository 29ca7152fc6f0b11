#pragma once

#include <QPushButton>

// A push button as a desktop form has it: Enter and Space press the focused button, the arrow
// keys move the focus like Tab and Shift+Tab. Emits Click, guarded by the error handler.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
