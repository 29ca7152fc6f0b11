#include "spelen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
#ifdef Q_OS_WIN
const QString ProgrammaNaam = QStringLiteral("Tweelo.exe");
#else
const QString ProgrammaNaam = QStringLiteral("Tweelo");
#endif
} // namespace

QString ZoekTweelo() {
    const QFileInfo ernaast(QDir(QCoreApplication::applicationDirPath()).filePath(ProgrammaNaam));
    if (ernaast.isFile() && ernaast.isExecutable())
        return ernaast.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("Tweelo"));
}

QString StartTweelo(const QString& map) {
    const QString programma = ZoekTweelo();
    if (programma.isEmpty())
        return QStringLiteral("Tweelo is niet gevonden, niet naast %1 en niet op het zoekpad")
            .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    if (!QFileInfo(map).isDir())
        return QStringLiteral("de map \"%1\" bestaat niet").arg(QDir::toNativeSeparators(map));
    if (!QProcess::startDetached(programma, {}, map))
        return QStringLiteral("Tweelo kon niet starten (%1)")
            .arg(QDir::toNativeSeparators(programma));
    return {};
}
