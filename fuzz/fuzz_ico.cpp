// Any bytes as an icon file, loaded and drawn into a card cell; then every image it kept.
#include "fuzz_picture.h"

#include "pictures/icon.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TIcon>(data, size, [](const TIcon& icon) {
        // Loading only tests the images; every image it accepted must then decode, at the
        // size it reported.
        const QList<QImage> images = icon.Images();
        for (const QImage& image : images)
            if (image.isNull())
                std::abort();
        const QImage& chosen = images.at(icon.Chosen());
        if (chosen.width() != icon.Width() || chosen.height() != icon.Height())
            std::abort();
    });
}
