// Any bytes as an enhanced metafile, loaded and drawn into a card cell.
#include "fuzz_picture.h"

#include "pictures/metafile/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPicture<TMetafile>(data, size);
}
