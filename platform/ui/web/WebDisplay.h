#pragma once
// The X display the browser engine draws on. The engine needs one even when nothing is
// shown: where the process has none (headless runs, tests, CI) it starts its own Xvfb on a
// free display number, and that server ends with the process (the death signal of the
// thread that started it, which must live as long as the process).
#include <string>

namespace ui::web {

// The display to use: $DISPLAY when set, else ":N" of a private Xvfb started now (once per
// process). Empty when there is none and Xvfb cannot be started.
std::string ensureDisplay();

}  // namespace ui::web
