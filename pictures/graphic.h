#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <memory>

class QPainter;

// Limits on what a picture file may ask us to allocate. A card is 105 pixels square; anything
// beyond these is no card face but a file meant to exhaust memory.
inline constexpr int MaxPictureSide = 32767;
inline constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// True when a width and height stated by a file are within the limits above.
bool PictureSizeAllowed(qint64 width, qint64 height);

// Work that a window's first frame does not need waits this long after the frame is painted,
// so that the window system, on the same processors, shows the frame first: the window icon, and
// the pixels kept of a picture drawn straight from its decoder.
inline constexpr int AfterFrameMilliseconds = 100;

// One kind of picture (JPEG, bitmap, icon, metafile). A TPicture holds one of these.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    // A picture object of the same kind with the same image. Work cached for drawing (a
    // decoded JPEG, say) is not copied: the copy does it again at its own first drawing.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Reads and tests a whole file. Throws the kind's own error when the file is not valid;
    // the caller then discards the object.
    virtual void LoadFromBytes(const QByteArray& data) = 0;

    // The picture's own size in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Draws the picture at its own size in device pixels, never scaled with the display
    // density, its top-left corner at `at` (logical coordinates). `visible` is the logical size
    // of what can be seen from `at`; a reader may decode no more than that. May throw when
    // decoding fails; later draws then show what was decoded and throw nothing.
    virtual void Draw(QPainter& painter, QPoint at, QSize visible) = 0;
};

// `image` in `format`; throws std::bad_alloc when memory runs out for the converted image.
QImage Converted(const QImage& image, QImage::Format format);

// Device pixels per logical pixel where `painter` draws.
qreal DeviceRatio(const QPainter& painter);

// The device pixels that a drawing at `visible` logical size can show: what a reader need
// decode at most. Empty when `visible` is: then all of the picture.
QSize DeviceLimit(const QPainter& painter, QSize visible);

// Draws `image` one image pixel to one device pixel with its top-left at `at`. When `image` is
// a part of a picture drawn at `at`, `offset` is where that part starts, in device pixels.
void DrawUnscaled(QPainter& painter, QPoint at, const QImage& image, QPoint offset = {});
