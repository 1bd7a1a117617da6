#pragma once
// The window host: shows the app's screen (every visible window, back to front) in an SDL2
// window at phone size and 2x scale, and turns the mouse into touches, the wheel into
// scrolls and the keyboard's text (with IME composition) into the text-input system.
// Only the `vesparin` program links it (SDL2 is a dependency of the host alone).
#include <cstdint>
#include <functional>
#include <string>

namespace host {

struct SdlWindowHostOptions {
    std::string title = "Vesparin";
    double scale = 2.0;
    // Called once per loop turn after events are handled (scripted input, tests).
    std::function<void()> onTurn;
    // Called after each frame that reached the window, with its pixels (ARGB32 rows).
    std::function<void(const uint8_t* argb, int width, int height, int stride)> onFrame;
};

// True when SDL can open a window here (a display, or SDL_VIDEODRIVER set).
bool displayAvailable();

// Runs until the window is closed (or `stop()`); returns the exit status.
int runSdlWindowHost(const SdlWindowHostOptions& options);
void stopSdlWindowHost();

}  // namespace host
