#pragma once
// The picture names gfx::Image::named found no picture for, since the start or the last
// clear (for tools that must fail on a missing picture rather than draw a gap). Bounded;
// any thread.
#include <string>
#include <vector>

namespace gfx {

std::vector<std::string> missingPictureNames();
void clearMissingPictureNames();

}  // namespace gfx
