#pragma once
// Sample screens of the UI stand-in, rendered to PNG files so its drawing can be looked at
// (the ui-gallery tool and a test render them).
#include <string>
#include <vector>

#include "ui/Screen.h"

namespace ui::gallery {

struct Result {
    std::vector<std::string> files;              // written PNGs
    std::vector<std::string> failedFiles;        // PNGs that could not be written
    std::vector<std::string> missingGlyphTexts;  // texts drawn with a glyph no font has
    bool ok() const { return failedFiles.empty() && missingGlyphTexts.empty() && !files.empty(); }
};

// The names of the sample screens, in order.
std::vector<std::string> screenNames();
// Renders every sample screen on each profile as "<profile>-<screen>.png" in `outDir`
// (created when missing). Leaves the UI stand-in reset.
Result renderAll(const std::string& outDir,
                 const std::vector<DeviceProfile>& profiles = {DeviceProfile::tall(), DeviceProfile::classic()});

}  // namespace ui::gallery
