// A second floor for start-up: the empty window of Tweelo's size with its two buttons, same
// font, texts and places. Any program that shows text pays for the font database on its first
// paint; the empty window never does, so this shows how much of Tweelo's start-up is that.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFont(QFont(QStringLiteral("Tahoma"), 8));
    window.resize(717, 446);
    QPushButton deal(QStringLiteral("Deel Opnieuw"), &window);
    deal.setGeometry(24, 16, 89, 33);
    QPushButton stop(QStringLiteral("Stoppen"), &window);
    stop.setGeometry(24, 392, 89, 33);
    window.show();
    return application.exec();
}
