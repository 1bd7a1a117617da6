#pragma once
// Sample screens of the lists, text input and web page stand-ins, rendered to PNG files
// (the ui-gallery tool and a test render them): a table of 50 rows of mixed heights
// scrolled to its end, a collection grid, text views and fields with a link, composing text
// and the keyboard up, and a web page.
#include <string>
#include <vector>

#include "Gallery.h"
#include "ui/Screen.h"

namespace ui::listgallery {

std::vector<std::string> screenNames();
// Renders every sample screen on each profile as "<profile>-<screen>.png" in `outDir`
// (created when missing). Leaves the UI stand-in reset.
gallery::Result renderAll(const std::string& outDir,
                          const std::vector<DeviceProfile>& profiles = {DeviceProfile::tall(), DeviceProfile::classic()});

}  // namespace ui::listgallery
