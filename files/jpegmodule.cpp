/*
 * Adds the JPEG reader to the picture format table and removes it again, either by direct calls or
 * through a scope object.
 */
#include "jpegmodule.h"

#include "picture.h"

#include "pictures/jpeg.h"

#include <QGuiApplication>
#include <QScreen>

void StartJPEGModule() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    JPEGDefaultPixelFormat =
        screen && screen->depth() <= 8 ? TJPEGPixelFormat::Bits8 : TJPEGPixelFormat::Bits24;
    RegisterFileFormat("jpeg", QStringLiteral("JPEG Image File"), &CreateGraphic<TJPEGImage>);
    RegisterFileFormat("jpg", QStringLiteral("JPEG Image File"), &CreateGraphic<TJPEGImage>);
}

void StopJPEGModule() {
    // Removes by class, so this one call drops both extensions.
    UnregisterGraphicClass(&CreateGraphic<TJPEGImage>);
}

// Remembers whether it did the registering, so the destructor leaves another's registration alone.
TJPEGModuleScope::TJPEGModuleScope() : m_started(!FindGraphicClass("jpg")) {
    if (m_started)
        StartJPEGModule();
}

TJPEGModuleScope::~TJPEGModuleScope() {
    if (m_started)
        StopJPEGModule();
}
