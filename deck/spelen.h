#pragma once

#include <QString>

// The game's program: beside the running tool, as they are installed together; else on PATH.
// Empty when there is none.
QString ZoekTweelo();

// Why Tweelo cannot be started on `map`, or empty; `programma` then holds the game's program.
// The texts of the command line and of the window, so that both say the same.
QString KanNietSpelen(const QString& map, QString& programma);
// What to say when the program was found but did not start.
QString StartFout(const QString& programma);

// Starts Tweelo on its own, in `map` as its working directory and without arguments: the game
// reads its deck from there. Returns an empty text, or why it could not.
QString StartTweelo(const QString& map);
