#pragma once

#include "graphic.h"

#include <functional>

// How decoded JPEG pictures are stored: chosen once at start-up from the screen's depth.
enum class TJPEGPixelFormat {
    Bits24, // colour to 24 bits; greyscale to an 8-bit palette
    Bits8,  // colour too is reduced to a palette of 236 colours
};
extern TJPEGPixelFormat JPEGDefaultPixelFormat;

struct TJPEGDecodeOptions {
    TJPEGPixelFormat pixelFormat = TJPEGPixelFormat::Bits24;
    // Decode no more than this many device pixels from the top-left (empty: all of it). Only
    // what a cell can show is ever seen, and the pixels of that part are the same either way.
    QSize limit;
};

// Decodes a JPEG file as a picture is drawn: the part within the limit, the rest of the file
// read as a whole decode reads it. On failure throws EJPEG (std::bad_alloc when memory runs
// out); `partial` (when given) then holds the rows decoded before the failure. `damaged` (when
// given) tells after a decode that succeeded what JPEGDataDamaged tells: the whole file was read.
QImage DecodeJPEG(const QByteArray& data, const TJPEGDecodeOptions& options,
                  QImage* partial = nullptr, bool* damaged = nullptr);

// Decodes as DecodeJPEG does, but holds no more than a band of rows: each band goes to `rows`
// as soon as it is decoded, top to bottom, with the picture's row of its first (the image is
// valid during the call only). On failure the rows decoded before it have been handed over.
using TJPEGRows = std::function<void(const QImage& rows, int top)>;
void DecodeJPEGRows(const QByteArray& data, const TJPEGDecodeOptions& options,
                    const TJPEGRows& rows, bool* damaged = nullptr);

// Whether the decoder runs into missing or corrupt data (a file cut short, damaged entropy
// data) and goes on with what it has, so that part of the picture is grey or smeared. Throws as
// DecodeJPEG does when the picture cannot be decoded at all. For a file that is decoded anyway
// (a picture drawn), the decode's own `damaged` tells the same without a second pass.
bool JPEGDataDamaged(const QByteArray& data);

// A baseline JPEG of `image` with every colour component at full resolution (4:4:4): thin
// lines and small letters keep their colour. Qt's writer gives no choice of subsampling. Throws
// EJPEG (std::bad_alloc when memory runs out).
QByteArray EncodeJPEG(const QImage& image, int quality);

// A JPEG picture. Loading keeps the whole file and reads its header only; the pixels are
// decoded at the first drawing and kept for later repaints. A copy decodes at its own first
// drawing, but takes the pixels of an earlier decode of the same bytes with the same options
// from the picture it was copied from (or a copy of it) when there is one: the twelve cells
// of a deal show one decode of the back. A failed decode is never kept, so each copy fails
// at its own first drawing.
//
// A large picture that no copy shares (the window's background) goes from the decoder to the
// painter at its first drawing, a band of rows at a time, so that the first frame need not wait
// for its whole image to be written; the memory for that image is taken there, so that a picture
// too large for memory still fails at its first drawing. The pixels to keep are decoded a moment
// after that frame (AfterFrameMilliseconds), or at the next drawing if that comes first.
class TJPEGImage : public TGraphic {
public:
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

    bool Grayscale() const { return m_grayscale; }
    bool ProgressiveEncoding() const { return m_progressive; }
    const QByteArray& Data() const { return m_data; }
    // Whether the decode that this picture shows ran into missing or corrupt data, as
    // JPEGDataDamaged tells; false before the first drawing and after one that failed.
    bool DataDamaged() const { return m_damaged; }

private:
    void DrawFirst(QPainter& painter, QPoint at);
    bool DrawsStraight() const;
    void Keep();
    void KeepAfterFrame() const;

    QByteArray m_data;
    int m_width = 0;
    int m_height = 0;
    bool m_grayscale = false;
    bool m_cmyk = false;
    bool m_progressive = false;
    TJPEGPixelFormat m_pixelFormat = JPEGDefaultPixelFormat;
    bool m_decoded = false;       // drawn once: a failure has been shown
    bool m_failed = false;        // and that drawing failed
    bool m_kept = false;          // m_image holds what later repaints show
    bool m_damaged = false;       // the decode shown went on past missing or corrupt data
    TJPEGDecodeOptions m_options; // of the first drawing, and the size they decode
    QSize m_size;
    QImage m_image;
    QImage m_room; // a picture drawn straight: its image's memory, not yet written
    // Shared by the picture and all its copies; loading other bytes starts a new one.
    struct TDecodedImages;
    std::shared_ptr<TDecodedImages> m_decodes;
};
