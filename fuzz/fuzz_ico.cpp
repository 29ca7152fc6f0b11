// Any bytes as an icon file, loaded and drawn into a card cell.
#include "fuzz_picture.h"

#include "pictures/icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TIcon>(data, size);
}
