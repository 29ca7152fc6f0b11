// The floor for start-up: what any Qt Widgets program pays to show an empty window of Tweelo's
// size, built with the same compiler, flags and Qt as the game.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(717, 446);
    window.show();
    return application.exec();
}
