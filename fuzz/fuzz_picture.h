// What the bitmap, icon and metafile fuzz targets share: any bytes loaded as one kind of
// picture either fail with that kind's own error ("... is not valid") or give a picture that
// draws into a card cell, twice, the second time from what the first decoded.
#pragma once

#include "pictures/errors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

// Fontconfig keeps its patterns where the leak checker cannot see them; they are its cache.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Metafiles draw text through the platform's fonts: one offscreen application for the run.
inline void EnsureApplication() {
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}

// `check` runs on a picture that loaded, after it was drawn.
template <typename Picture, typename Check>
int FuzzPicture(const uint8_t* data, size_t size, Check check) {
    EnsureApplication();
    Picture picture;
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
    check(picture);
    return 0;
}

template <typename Picture> int FuzzPicture(const uint8_t* data, size_t size) {
    return FuzzPicture<Picture>(data, size, [](const Picture&) {});
}
