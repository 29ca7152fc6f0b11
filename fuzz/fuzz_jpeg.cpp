// Any bytes as a JPEG file. Loading reads the header; drawing decodes the whole picture (when
// it is not large), and a cell decodes its 105x105 corner, in colour and as an 8-bit palette.
// Each either works or fails with the decoder's error number (EJPEG), the corner with the same
// number as the whole picture; after a failed drawing a repaint is quiet, and a copy drawn
// afterwards fails again or shows the same pixels.
// Anything else escaping, or a crash, hang or memory blow-up, is a finding.
#include "pictures/errors.h"
#include "pictures/jpeg.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The decoder is the system's libjpeg, built without coverage instrumentation, so libFuzzer
// cannot see which of its paths an input took. Its outcome stands in: one counter per error
// number at each step and per kind of picture, so an input that reaches a new outcome is kept.
#ifdef TWEELO_LIBFUZZER
__attribute__((section("__libfuzzer_extra_counters"), used))
#endif
uint8_t Outcomes[4 * 256];

enum Step { Loading, Drawing, CellColour, CellPalette };

void Reached(Step step, int code) {
    Outcomes[step * 256 + (code & 0xff)] = 1;
}

int Attempt(Step step, const auto& work) {
    try {
        work();
        Reached(step, 0);
        return 0;
    } catch (const EJPEG& e) {
        Reached(step, e.Code());
        return e.Code();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TJPEGImage picture;
    if (Attempt(Loading, [&] { picture.LoadFromBytes(bytes); }) != 0)
        return 0;

    // The whole picture, as drawn where all of it can be seen.
    QImage canvas(105, 105, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // Pictures of any size load; the whole of one is decoded only where that stays small.
    const bool whole = qint64(picture.Width()) * picture.Height() <= 4 * 1024 * 1024;
    int wholeCode = 0;
    if (whole) {
        QPainter painter(&canvas);
        wholeCode = Attempt(Drawing, [&] { picture.Draw(painter, QPoint(0, 0), QSize()); });
        try {
            picture.Draw(painter, QPoint(0, 0), QSize());
        } catch (const EJPEG& e) {
            std::fprintf(stderr, "a repaint failed again with JPEG error #%d\n", e.Code());
            std::abort();
        }
    }
    // A copy may take the pixels of that drawing, but a failure is never passed on: the copy
    // fails at its own first drawing with the same number, or shows the same pixels.
    if (whole) {
        QImage again(canvas.size(), QImage::Format_RGB32);
        again.fill(Qt::black);
        const auto copy = picture.Clone();
        int copyCode = 0;
        {
            QPainter painter(&again);
            copyCode = Attempt(Drawing, [&] { copy->Draw(painter, QPoint(0, 0), QSize()); });
        }
        if (copyCode != wholeCode || (wholeCode == 0 && again != canvas)) {
            std::fprintf(stderr, "a copy drew JPEG error #%d, the picture #%d%s\n", copyCode,
                         wholeCode, copyCode == wholeCode ? ", other pixels" : "");
            std::abort();
        }
    }

    // What a card cell decodes: only its corner, on a colour and on an 8-bit screen.
    TJPEGDecodeOptions options;
    options.limit = QSize(105, 105);
    const int cellCode = Attempt(CellColour, [&] {
        const QImage image = DecodeJPEG(bytes, options);
        if (image.width() > 105 || image.height() > 105) {
            std::fprintf(stderr, "a cell decoded %dx%d pixels\n", image.width(), image.height());
            std::abort();
        }
    });
    // The corner reads the rest of the file as the whole picture does, so fails as it fails.
    if (whole && cellCode != wholeCode) {
        std::fprintf(stderr, "the corner gave JPEG error #%d, the whole picture #%d\n", cellCode,
                     wholeCode);
        std::abort();
    }
    options.pixelFormat = TJPEGPixelFormat::Bits8;
    Attempt(CellPalette, [&] {
        const QImage image = DecodeJPEG(bytes, options);
        if (!image.isNull() && image.colorCount() > 236) {
            std::fprintf(stderr, "a palette of %d colours\n", image.colorCount());
            std::abort();
        }
    });
    return 0;
}
