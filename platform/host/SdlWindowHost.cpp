#include "host/SdlWindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cairo.h>

#include "host/SdlLibrary.h"

#include "foundation/Clock.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Application.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/ScreenUpdates.h"
#include "ui/ScrollView.h"
#include "ui/Snapshot.h"
#include "ui/TextInput.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace host {

namespace {

std::atomic<bool> gStop{false};
constexpr uint64_t kMouseTouchId = 1;
// A frame's time while something moves (60 a second), and the longest sleep while a
// script's onTurn waits for its next turn.
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kScriptedTurnSeconds = 0.012;
constexpr double kSmallestScale = 0.5;
constexpr int kDecorationAllowance = 40;

// The loop's wake-up: an SDL event of its own type, at most one waiting at a time (work
// posted in a burst wakes the loop once).
std::atomic<Uint32> gWakeType{0};
std::atomic<bool> gWakePending{false};

void wakeHost() {
    const Uint32 type = gWakeType.load();
    if (type == 0 || gWakePending.exchange(true)) return;
    SDL_Event e{};
    e.type = type;
    if (SDL_PushEvent(&e) != 1) gWakePending = false;
}

std::shared_ptr<ui::Window> frontWindowAt(gfx::Point p) {
    auto windows = ui::Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->frame().contains(p)) return *it;
    }
    return nullptr;
}

// The scroll view under the point, innermost first.
std::shared_ptr<ui::ScrollView> scrollViewAt(gfx::Point p) {
    auto window = frontWindowAt(p);
    if (!window) return nullptr;
    auto hit = window->hitTest(window->convertPointFromScreen(p), nullptr);
    for (auto v = hit; v; v = v->superview()) {
        if (auto s = std::dynamic_pointer_cast<ui::ScrollView>(v)) return s;
    }
    return nullptr;
}

// A web view showing real pages at that point: the page takes the wheel itself.
std::shared_ptr<ui::WebView> webViewAt(gfx::Point p) {
    auto window = frontWindowAt(p);
    if (!window) return nullptr;
    for (auto v = window->hitTest(window->convertPointFromScreen(p), nullptr); v; v = v->superview()) {
        if (auto w = std::dynamic_pointer_cast<ui::WebView>(v)) return w->hasEngine() ? w : nullptr;
    }
    return nullptr;
}

// The page last clicked takes typed text while no text field has the focus.
std::weak_ptr<ui::WebView> gTypingPage;

ui::TextInput* focusedInput() {
    auto key = ui::Application::shared().keyWindow();
    if (!key) return nullptr;
    return dynamic_cast<ui::TextInput*>(key->firstResponder().get());
}

void scrollBy(const std::shared_ptr<ui::ScrollView>& s, double dx, double dy) {
    gfx::Point o = s->contentOffset();
    const gfx::Size content = s->contentSize();
    const gfx::Size box = s->bounds().size;
    const auto inset = s->adjustedContentInset();
    auto clamp = [](double v, double lo, double hi) { return hi < lo ? lo : std::fmin(std::fmax(v, lo), hi); };
    o.x = clamp(o.x + dx, -inset.left, content.width + inset.right - box.width);
    o.y = clamp(o.y + dy, -inset.top, content.height + inset.bottom - box.height);
    s->setContentOffset(o, false);
}

}  // namespace

bool displayAvailable() {
    auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

void stopSdlWindowHost() {
    gStop = true;
    wakeHost();
}

double fittingScale(double pointsWidth, double pointsHeight, int usableWidth, int usableHeight) {
    if (!(pointsWidth > 0) || !(pointsHeight > 0) || usableWidth <= 0 || usableHeight <= 0) return 2.0;
    // Room for a window manager's title bar and frame, which the usable area still includes.
    const double height = usableHeight - kDecorationAllowance, width = usableWidth - kDecorationAllowance / 2.0;
    const double fit = std::min(height / pointsHeight, width / pointsWidth);
    if (fit >= 2.0) return 2.0;
    // Steps of 1/20: a point stays a whole number of pixels more often than at any fit.
    return std::max(kSmallestScale, std::floor(fit * 20 + 1e-9) / 20);
}

ApplicationChange applicationChangeForWindowEvent(int windowEvent) {
    switch (windowEvent) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        return ApplicationChange::BecomeActive;
    case SDL_WINDOWEVENT_FOCUS_LOST: return ApplicationChange::ResignActive;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        return ApplicationChange::EnterBackground;
    default: return ApplicationChange::None;
    }
}

int runSdlWindowHost(const SdlWindowHostOptions& options) {
    gStop = false;
    if (!sdllib::load()) return 1;
    // Every frame is drawn in software; without this SDL would load the GL stack just to
    // hand the window's pixels over.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vesparin: no window: %s\n", SDL_GetError());
        return 1;
    }
    const gfx::Size size = ui::Screen::main().bounds().size;
    double scale = options.scale;
    if (!(scale > 0)) {
        SDL_Rect usable{};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? fittingScale(size.width, size.height, usable.w, usable.h) : 2.0;
    }
    // The frame's own size in pixels (gfx::Surface rounds up).
    const int pw = static_cast<int>(std::ceil(size.width * scale - 1e-9));
    const int ph = static_cast<int>(std::ceil(size.height * scale - 1e-9));
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph) : nullptr;
    const Uint32 wakeType = texture ? SDL_RegisterEvents(1) : Uint32(-1);
    if (!texture || wakeType == Uint32(-1)) {
        std::fprintf(stderr, "vesparin: no window: %s\n", SDL_GetError());
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_StartTextInput();
    gWakePending = false;
    gWakeType = wakeType;
    fnd::setMainQueueWaker(&wakeHost);

    std::vector<uint8_t> shown;   // the pixels on screen, to draw only what changed
    ui::LayerCompositor compositor;
    bool pressed = false;
    auto toPoints = [&](int x, int y) { return gfx::Point{x / scale, y / scale}; };
    // The screen is drawn again only when it may have changed: input arrived, the main
    // queue ran something (posted work, timers), a view asked to be laid out or redrawn,
    // something on screen moves by itself, or the status bar's minute turned.
    uint64_t drawnTasks = 0, drawnGeneration = 0;
    long drawnMinute = 0;
    bool dirty = true, exposed = false;
    // Nothing starts to move without code running: the view tree is walked for moving
    // content only after work ran, or while something was moving at the last look.
    uint64_t lookedTasks = ~uint64_t(0), lookedGeneration = ~uint64_t(0);
    bool moving = false;
    using SteadyClock = std::chrono::steady_clock;
    SteadyClock::time_point lastFrame{};
    auto minuteNow = [] { return static_cast<long>(std::floor(fnd::Clock::now() / 60)); };

    auto handle = [&](const SDL_Event& e) {
        if (e.type == wakeType) {
            gWakePending = false;
            return;
        }
        // Input is handed to the app at once (not through the main queue): it marks the
        // screen itself. A mouse moving with no button down changes nothing.
        const bool input = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                           (e.type == SDL_MOUSEMOTION && pressed) || e.type == SDL_MOUSEWHEEL ||
                           e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING || e.type == SDL_KEYDOWN;
        if (input) dirty = true;
        switch (e.type) {
        case SDL_QUIT: gStop = true; break;
        case SDL_WINDOWEVENT: {
            // Uncovered or shown again: the window system lost what was there.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed = true;
            // The window's focus and visibility are the phone's app switching: the app hears
            // that it went to the background and became active again.
            auto& app = ui::Application::shared();
            switch (applicationChangeForWindowEvent(e.window.event)) {
            case ApplicationChange::BecomeActive: app.becomeActive(); break;
            case ApplicationChange::ResignActive: app.resignActive(); break;
            case ApplicationChange::EnterBackground: app.enterBackground(); break;
            case ApplicationChange::None: break;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                pressed = true;
                auto p = toPoints(e.button.x, e.button.y);
                gTypingPage = webViewAt(p);
                ui::Application::shared().sendTouch(kMouseTouchId, ui::TouchPhase::Began, p.x, p.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (pressed) {
                auto p = toPoints(e.motion.x, e.motion.y);
                ui::Application::shared().sendTouch(kMouseTouchId, ui::TouchPhase::Moved, p.x, p.y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && pressed) {
                pressed = false;
                auto p = toPoints(e.button.x, e.button.y);
                ui::Application::shared().sendTouch(kMouseTouchId, ui::TouchPhase::Ended, p.x, p.y);
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            const auto at = toPoints(mx, my);
            if (auto w = webViewAt(at)) w->scrollPage(w->convertPointFromScreen(at), -e.wheel.x * 40.0, -e.wheel.y * 40.0);
            else if (auto s = scrollViewAt(at)) scrollBy(s, -e.wheel.x * 40.0, -e.wheel.y * 40.0);
            break;
        }
        case SDL_TEXTINPUT:
            if (auto in = focusedInput()) in->insertText(e.text.text);
            else if (auto page = gTypingPage.lock()) page->typeText(e.text.text);
            break;
        case SDL_TEXTEDITING:
            if (auto in = focusedInput()) {
                if (e.edit.text[0]) in->setMarkedText(e.edit.text);
                else if (in->hasMarkedText()) in->setMarkedText("");
            }
            break;
        case SDL_KEYDOWN:
            // The phone's screenshot buttons: the app hears that a screenshot was taken.
            if (e.key.keysym.sym == SDLK_PRINTSCREEN || e.key.keysym.sym == SDLK_F12) {
                ui::Application::shared().userDidTakeScreenshot();
                break;
            }
            if (auto in = focusedInput()) {
                if (e.key.keysym.sym == SDLK_BACKSPACE) in->deleteBackward();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) in->pressReturn();
            } else if (auto page = gTypingPage.lock()) {
                if (e.key.keysym.sym == SDLK_BACKSPACE) page->typeText("\b");
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) page->typeText("\n");
            }
            break;
        default: break;
        }
    };

    while (!gStop) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (options.onTurn) options.onTurn();
        // The app's own work that is ready now: the main queue, with the timers and replies
        // other threads posted to it. Bounded, so that work that keeps queueing more cannot
        // hold input and frames back.
        fnd::RunLoop::main().runUntil([] { return gStop.load() || fnd::mainQueueTasksPending() == 0; }, kFrameSeconds);
        const uint64_t tasks = fnd::mainQueueTasksRun(), generation = ui::ScreenUpdates::generation();
        if (moving || dirty || tasks != lookedTasks || generation != lookedGeneration) {
            moving = ui::ScreenUpdates::somethingMoves();
            lookedTasks = tasks;
            lookedGeneration = generation;
        }
        dirty = dirty || moving || tasks != drawnTasks || generation != drawnGeneration || minuteNow() != drawnMinute;
        if (!dirty && exposed && !shown.empty()) {
            // The texture still holds the last frame: hand it over again.
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            exposed = false;
        }
        if (dirty && !gStop) {
            dirty = false;
            lastFrame = SteadyClock::now();
            // Views keep their drawn content between frames: only what changed is drawn again.
            const gfx::Surface& frame = compositor.composeScreen(NAN, scale);
            // What drawing itself set off (a layout pass) is in this frame already.
            drawnTasks = fnd::mainQueueTasksRun();
            drawnGeneration = ui::ScreenUpdates::generation();
            drawnMinute = minuteNow();
            cairo_surface_t* s = frame.cairoSurface();
            cairo_surface_flush(s);
            const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            const int stride = cairo_image_surface_get_stride(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            if (data && w == pw && h == ph) {
                const size_t bytes = static_cast<size_t>(stride) * h;
                const bool same = shown.size() == bytes && std::memcmp(shown.data(), data, bytes) == 0;
                if (!same || exposed) {
                    exposed = false;
                    if (!same) {
                        shown.assign(data, data + bytes);
                        SDL_UpdateTexture(texture, nullptr, data, stride);
                    }
                    SDL_RenderClear(renderer);
                    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                    SDL_RenderPresent(renderer);
                    if (!same && options.onFrame) options.onFrame(shown.data(), w, h, stride);
                }
            }
        }
        if (gStop) break;
        // Asleep until something happens: an event of the window, work posted to the main
        // queue (a timer's task, a reply: the waker ends the wait), the next frame of what
        // moves, or the status bar's next minute. Timers need no deadline of their own: each
        // one's task is posted when it fires.
        double wait = 60 - std::fmod(fnd::Clock::now(), 60) + 0.001;
        if (moving) {
            // A GIF's frames change at their own pace: the loop wakes for each, not 60 times
            // a second; what changes continuously gets the next frame's time.
            const double since = std::chrono::duration<double>(SteadyClock::now() - lastFrame).count();
            wait = std::min(wait, std::max(kFrameSeconds - since, ui::ScreenUpdates::secondsUntilNextChange() + 0.001));
        }
        if (options.onTurn) wait = std::min(wait, kScriptedTurnSeconds);
        if (fnd::mainQueueTasksPending() > 0 || dirty) wait = 0;
        const int ms = static_cast<int>(std::ceil(std::min(wait, 3600.0) * 1000));
        if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e);
    }
    fnd::setMainQueueWaker(nullptr);
    gWakeType = 0;
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace host
