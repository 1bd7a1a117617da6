#pragma once
// The window host: shows the app's screen (every visible window, back to front) in an SDL2
// window at phone size, and turns the mouse into touches, the wheel into scrolls and the
// keyboard's text (with IME composition) into the text-input system. The window's focus
// and visibility reach the app as the phone's life-cycle: focus lost, the app resigns
// active; minimised or hidden, it enters the background; focus back or restored, it
// becomes active again.
//
// Idle costs nothing: the loop sleeps in SDL's event wait until an event of the window
// arrives, a task is posted to the main queue (from any thread: timers and replies post
// theirs), a view asks to be redrawn from another thread, the next frame of something that
// moves is due, or the status bar's minute turns.
//
// Only the `vesparin` program links it (SDL2 is a dependency of the host alone).
#include <cstdint>
#include <functional>
#include <string>

namespace host {

struct SdlWindowHostOptions {
    std::string title = "Vesparin";
    // Device pixels per point. 0: the phone at 2x when it fits the usable area of the
    // screen the window opens on, else the largest step of 0.05 that fits (fittingScale).
    // Touches are mapped back through the same scale.
    double scale = 0;
    // Called once per loop turn after events are handled (scripted input, tests). While it
    // is set the loop turns at least every 12 ms, so that a script runs on time.
    std::function<void()> onTurn;
    // Called after each frame that reached the window, with its pixels (ARGB32 rows).
    std::function<void(const uint8_t* argb, int width, int height, int stride)> onFrame;
};

// True when SDL can open a window here (a display, or SDL_VIDEODRIVER set).
bool displayAvailable();

// Runs until the window is closed (or `stop()`); returns the exit status.
int runSdlWindowHost(const SdlWindowHostOptions& options);
// Any thread.
void stopSdlWindowHost();

// The scale at which a screen of `pointsWidth` x `pointsHeight` fits a usable area of
// `usableWidth` x `usableHeight` pixels with room for a window's decorations: 2 when it
// fits at 2, else the largest multiple of 0.05 that fits (never below 0.5).
double fittingScale(double pointsWidth, double pointsHeight, int usableWidth, int usableHeight);

// What a window event (SDL_WINDOWEVENT_*) means to the app's life-cycle.
enum class ApplicationChange { None, BecomeActive, ResignActive, EnterBackground };
ApplicationChange applicationChangeForWindowEvent(int windowEvent);

}  // namespace host
