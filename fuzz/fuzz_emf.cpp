// Any bytes as an enhanced metafile: loading either fails with "Metafile is not valid" or gives a
// picture that draws into a card cell, twice, the second time from what the first decoded.
#include "pictures/exception.h"
#include "pictures/metafile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

namespace {

// Text is drawn through the platform's fonts: one offscreen application for the whole run.
void EnsureApplication() {
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_emf";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

} // namespace

// Fontconfig keeps its patterns where the leak checker cannot see them; they are its cache.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    TMetafile picture;
    try {
        picture.LoadFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    QImage cell(105, 105, QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 2; ++pass) {
        cell.fill(0);
        QPainter painter(&cell);
        picture.Draw(painter, QPoint(0, 0), cell.size());
    }
    return 0;
}
