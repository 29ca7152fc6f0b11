/*
 * Loads the qtbase_nl catalogue from Qt's translations folder, then installs it.
 */
#include "vertaling.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* LaadQtNederlands() {
    // Needs an existing application object, which as parent deletes the translator at exit.
    auto* vertaling = new QTranslator(QCoreApplication::instance());
    if (!vertaling->load(QStringLiteral("qtbase_nl"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(vertaling)) {
        delete vertaling;
        return nullptr;
    }
    return vertaling;
}
