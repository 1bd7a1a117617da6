#pragma once
// Properties the stand-in keeps but does not act on say so once per process in the log
// (at info level), so that nothing is dropped silently.
#include <string>

namespace ui {

// Logs "<what>" the first time it is called with this text; later calls do nothing.
void noteNotModelled(const std::string& what);
// Forgets what was said (tests).
void resetNotModelledForTesting();

}  // namespace ui
