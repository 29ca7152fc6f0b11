// Shared drawing helpers for the Tweelo artwork generator.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <vector>

namespace art {

enum class Fruit { Appel, Peer, Banaan, Kers, Druiven, Aardbei };

// The flat felt inside each card slot of the background; card corners use it so they blend in.
inline const QColor kSlot(42, 112, 89);

// Sizes of the window and decoration icons.
inline const std::vector<int> kIconSizes{16, 24, 32, 48, 64, 72, 96, 128};

// Renders at ss times the size and box-filters down, because QPainter's own antialiasing
// leaves thin strokes and small shapes blotchy. Returns Format_ARGB32 (straight alpha).
QImage supersample(int w, int h, int ss, const std::function<void(QPainter&)>& draw);

// Replaces the colour of fully transparent pixels, so readers that ignore alpha still see it.
void setTransparentColour(QImage& image, QColor colour);

// Deterministic pseudo-random numbers, so that every run gives the same pictures.
quint32 hash(quint32 x, quint32 y, quint32 seed);
double noise01(quint32 x, quint32 y, quint32 seed);

// DejaVu Sans Bold outlines: glyphPath with its baseline at y = 0 starting at x = 0,
// textPath centred on the ink's bounding box.
QPainterPath glyphPath(const QString& text, double pixelSize);
QPainterPath textPath(const QString& text, double pixelSize, QPointF centre);
double textAdvance(const QString& text, double pixelSize);

// Fruit and cards, all in a 105 x 105 coordinate box.
void drawFruit(QPainter& p, Fruit fruit);
void drawCardFace(QPainter& p, Fruit fruit);
void drawCardBack(QPainter& p);
QImage cardFace(Fruit fruit, bool transparentCorners);
QImage cardBack();

QImage background();

QImage windowIcon(int size, bool flat = false);
QImage decorationIcon(int size);
// The 32 x 32 program icon reduced to 16 colours: fills palette, returns palette indices
// (Format_Indexed8) and the transparency mask (true = transparent) in mask.
QImage programIcon(std::vector<QRgb>& palette, std::vector<bool>& mask);

// File writers; each returns false and prints why on failure.
bool writeIco32(const QString& path, const std::vector<QImage>& images);
bool writeIco4(const QString& path, const QImage& indices, const std::vector<QRgb>& palette,
               const std::vector<bool>& mask);
bool writeBmp24(const QString& path, const QImage& image);
bool writePpm(const QString& path, const QImage& image);
bool writePng(const QString& path, const QImage& image);

} // namespace art
