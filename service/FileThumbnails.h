#pragma once
// Smaller copies of hosted files, asked for by address: "<file>_960x960.<ext>",
// "<file>_960x960_90.<ext>", "<file>_960x960_40.<ext>" and "<file>_240x240.<ext>" give a
// picture at most that size (a video's from its first frame), and "<video>_<w>x<h>.jpg"
// gives a video's cover at most w × h. Anything else, or a file that is no picture or
// video, gives nothing (the host answers 404).
#include <functional>
#include <optional>
#include <string>

namespace svc {

struct Thumbnail {
    std::string bytes;
    std::string contentType;
};

// `original` finds a hosted file's bytes by its stored name.
std::optional<Thumbnail> thumbnailForName(const std::string& name,
                                          const std::function<std::optional<std::string>(const std::string&)>& original);

}  // namespace svc
