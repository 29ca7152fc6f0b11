// Any bytes as a bitmap file, loaded and drawn into a card cell. A cell decodes only its
// corner: that corner must be the same as the corner of the whole picture, decoded whole
// where that is small enough to try.
#include "fuzz_picture.h"

#include "pictures/bitmap.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TBitmap>(data, size, [](const TBitmap& bitmap) {
        if (qint64(bitmap.Width()) * bitmap.Height() > 4 * 1024 * 1024)
            return;
        const QImage corner = bitmap.Image(QSize(105, 105)).convertToFormat(QImage::Format_RGB32);
        const QImage whole = bitmap.Image().convertToFormat(QImage::Format_RGB32);
        if (corner !=
            whole.copy(0, 0, std::min(105, whole.width()), std::min(105, whole.height()))) {
            std::fprintf(stderr, "the corner of a %dx%d bitmap differs from the whole picture's\n",
                         bitmap.Width(), bitmap.Height());
            std::abort();
        }
    });
}
