// Tweelo Kaartenmaker; a folder given on the command line (as a file manager does) opens.
#include "kaartenmaker.h"
#include "vertaling.h"

#include "base/qt_arguments.h"
#include "deck/tekst.h"
#include "files/jpegmodule.h"
#include "toolkit/application.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

namespace {

const char* const Gebruik = "Gebruik: tweelo-kaartenmaker [--] [MAP]\n"
                            "  Opent het venster om van zes foto's een kaartspel voor Tweelo te\n"
                            "  maken. Met een MAP die een kaartspel is, toont het dat kaartspel.\n";

} // namespace

int main(int argc, char* argv[]) {
    QStringList argumenten;
    for (int i = 1; i < argc; ++i)
        argumenten.append(QFile::decodeName(argv[i]));
    if (!argumenten.isEmpty()) {
        const QString& eerste = argumenten.front();
        if (VraagtHulp(eerste)) {
            std::fputs(Gebruik, stdout);
            return 0;
        }
        if (eerste == QStringLiteral("--"))
            argumenten.removeFirst();
    }
    // Its boxes and dialogs stand where they do under X, as the game's do.
    PreferX11();
    QApplication toepassing(ProgramNameOnly(argc, argv), ProgramNameOnlyArgv());
    QApplication::setApplicationName(QStringLiteral("Tweelo Kaartenmaker"));
    QGuiApplication::setDesktopFileName(QStringLiteral("nl.tweelo.Kaartenmaker"));
    LaadQtNederlands();
    // The game's icon, from the icon theme it is installed into, else the copy it carries:
    // without one the window manager shows a generic icon.
    QIcon icoon = QIcon::fromTheme(QStringLiteral("nl.tweelo.Tweelo"));
    if (icoon.isNull())
        icoon = QIcon(QStringLiteral(":/kaartenmaker/venster.ico"));
    QApplication::setWindowIcon(icoon);
    StartJPEGModule();
    int code = 0;
    {
        TKaartenmaker venster;
        if (!argumenten.isEmpty() && QFileInfo(argumenten.front()).isDir())
            venster.OpenDek(argumenten.front());
        venster.show();
        code = QApplication::exec();
    }
    StopJPEGModule();
    return code;
}
