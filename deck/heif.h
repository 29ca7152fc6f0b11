#pragma once

// Photos in HEIF, as iPhones and many other phones take them (.heic, .heif), read with libheif.

#include <QByteArray>
#include <QImage>
#include <QStringList>

// True when `bytes` start with the file type box of a HEIF still image coded with HEVC: one of
// its brands says so (heic, heix, ...), or its main brand is the general HEIF one. AVIF, which
// shares the box but not the coding, is not one.
bool IsHeif(const QByteArray& bytes);

// The primary picture of a HEIF file, turned and mirrored as its file says it stands, with
// transparency when it has any. Throws Exception with a Dutch reason when it cannot, worded to
// follow "… is niet als plaatje te lezen" in brackets.
QImage LeesHeif(const QByteArray& bytes);

// The name patterns for choosing a photo: every format Qt reads and HEIF, each in lower and
// upper case, as cameras name their files (IMG_0001.JPG, IMG_0002.HEIC) and a file dialog's
// patterns match case for case.
QStringList FotoPatronen();
