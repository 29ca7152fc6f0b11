#pragma once

#include <QString>

// The game's program: beside the running tool, as they are installed together; else on PATH.
// Empty when there is none.
QString ZoekTweelo();

// Starts Tweelo on its own, in `map` as its working directory and without arguments: the game
// reads its deck from there. Returns an empty text, or why it could not.
QString StartTweelo(const QString& map);
