#include "dialogs.h"

#include "application.h"
#include "form.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

TBoxHandler& MessageHandler() {
    static TBoxHandler handler;
    return handler;
}

TBoxHandler& ErrorHandler() {
    static TBoxHandler handler;
    return handler;
}

QString Title() {
    return Application ? Application->Title() : QCoreApplication::applicationName();
}

void ShowBox(const QString& text, QMessageBox::Icon icon) {
    QWidget* owner = QApplication::activeWindow();
    if (!owner && Application)
        owner = Application->MainForm();
    QMessageBox box(icon, Title(), text, QMessageBox::NoButton, owner);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setTextFormat(Qt::PlainText);
    // In the middle of the screen that shows the main window, not over the window itself.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    box.adjustSize();
    if (screen) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

} // namespace

void ShowMessage(const QString& text) {
    if (MessageHandler()) {
        MessageHandler()(text);
        return;
    }
    ShowBox(text, QMessageBox::NoIcon);
}

void ShowErrorBox(const QString& text) {
    if (ErrorHandler()) {
        ErrorHandler()(text);
        return;
    }
    ShowBox(text, QMessageBox::Critical);
}

TBoxHandler SetMessageBoxHandler(TBoxHandler handler) {
    return std::exchange(MessageHandler(), std::move(handler));
}

TBoxHandler SetErrorBoxHandler(TBoxHandler handler) {
    return std::exchange(ErrorHandler(), std::move(handler));
}
