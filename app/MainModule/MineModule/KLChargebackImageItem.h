#pragma once
// One picture of the feedback form, held as a file (no image in memory), or the form's
// add-picture item (isDefalut, no path). fileUrl is set once the picture is uploaded.
#include <memory>
#include <string>

#include "graphics/Geometry.h"

class KLChargebackImageItem {
public:
    bool isDefalut = false;
    std::string filename;
    std::string filepath;
    std::string fileUrl;
    gfx::Size imageSize;
};
