// Picture bytes from peers (PNG, JPEG, GIF) decoded as the image downloader does.
#include "FuzzSupport.h"
#include "graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (double scale : {1.0, 2.0}) {
        if (auto image = gfx::Image::decode(data, size, scale)) (void)image;
    }
    return 0;
}
