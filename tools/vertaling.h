#pragma once

class QTranslator;

// Installs Qt's own Dutch texts (dialog buttons, file dialogs) in the running application,
// whatever the user's locale: the deck tools speak Dutch throughout. Returns the translator,
// owned by the application, or nullptr when Qt's Dutch translation is not installed; the
// dialogs then stay in English.
QTranslator* LaadQtNederlands();
