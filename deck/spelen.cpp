/*
 * Finds the game's program and starts it as a separate process in a deck folder. StartTweelo first
 * passes through KanNietSpelen, which looks the program up anew on each call and hands its path
 * back. Failures return as Dutch text, so an empty result means no obstacle was found.
 */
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
    // Needs a living QCoreApplication, which knows the tool's own folder.
    const QFileInfo ernaast(QDir(QCoreApplication::applicationDirPath()).filePath(ProgrammaNaam));
    if (ernaast.isFile() && ernaast.isExecutable())
        return ernaast.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("Tweelo"));
}

QString KanNietSpelen(const QString& map, QString& programma) {
    programma = ZoekTweelo();
    if (programma.isEmpty())
        return QStringLiteral("Tweelo is niet gevonden, niet naast %1 en niet op het zoekpad")
            .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    const QFileInfo info(map);
    // On Unix the execute bit of a folder is the right to enter it, which a working directory
    // needs.
    if (!info.isDir() || !info.isExecutable())
        return QStringLiteral("de map \"%1\" is niet te openen").arg(QDir::toNativeSeparators(map));
    return {};
}

QString StartFout(const QString& programma) {
    return QStringLiteral("Tweelo kon niet starten (%1)").arg(QDir::toNativeSeparators(programma));
}

QString StartTweelo(const QString& map) {
    QString programma;
    if (QString fout = KanNietSpelen(map, programma); !fout.isEmpty())
        return fout;
    if (!QProcess::startDetached(programma, {}, map))
        return StartFout(programma);
    return {};
}
