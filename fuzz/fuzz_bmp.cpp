// Any bytes as a bitmap file, loaded and drawn into a card cell.
#include "fuzz_picture.h"

#include "pictures/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TBitmap>(data, size);
}
