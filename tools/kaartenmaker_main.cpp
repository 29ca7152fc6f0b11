// Tweelo Kaartenmaker; a folder given on the command line (as a file manager does) opens.
#include "kaartenmaker.h"

#include "toolkit/jpegmodule.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication toepassing(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tweelo Kaartenmaker"));
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.tweelo.Kaartenmaker"));
    // The game's icon, from the icon theme it is installed into.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("nl.tweelo.Tweelo")));
    StartJPEGModule();
    int code = 0;
    {
        TKaartenmaker venster;
        const QStringList argumenten = QApplication::arguments().mid(1);
        if (!argumenten.isEmpty() && QFileInfo(argumenten.front()).isDir())
            venster.OpenDek(argumenten.front());
        venster.show();
        code = QApplication::exec();
    }
    StopJPEGModule();
    return code;
}
