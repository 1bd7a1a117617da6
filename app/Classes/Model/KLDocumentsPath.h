#pragma once
// Local paths inside the app's documents folder are kept from "/Documents" on and get the
// current home folder put in front when read, so they survive a move of the app's home.
// Used by the message record's `filepath` and the emoji record's `emojiPath`.
#include <optional>
#include <string>

namespace KLDocumentsPath {

// The part from the first "/Documents" to the end; any other path (nil included) as given.
std::optional<std::string> storedForm(std::optional<std::string> path);
// The home folder followed directly by a stored path that begins with "/Documents";
// any other stored value as it is.
std::optional<std::string> resolvedForm(const std::optional<std::string>& stored);

}  // namespace KLDocumentsPath
