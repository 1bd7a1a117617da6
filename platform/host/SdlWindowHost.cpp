#include "host/SdlWindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <cairo.h>

#include "host/SdlLibrary.h"

#include "foundation/MainQueueActivity.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Application.h"
#include "ui/FrameSchedule.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Snapshot.h"
#include "ui/TextInput.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace host {

namespace {

std::atomic<bool> gStop{false};
constexpr uint64_t kMouseTouchId = 1;
// The longest sleep while a script's onTurn waits for its next turn.
constexpr double kScriptedTurnSeconds = 0.012;
constexpr double kSmallestScale = 0.5;
constexpr int kDecorationAllowance = 40;

// The loop's wake-up: an SDL event of its own type, at most one waiting at a time (work
// posted in a burst wakes the loop once). While the loop waits, SDL hands the event on as
// a message to the window, sent from the posting thread: no thread may still be in there
// when the window and SDL's video go. So the wake-ups are open only while the window is,
// and closing them waits for every thread already inside (seq_cst on both sides: a waker
// that entered after the count was seen at zero sees them closed).
std::atomic<Uint32> gWakeType{0};
std::atomic<bool> gWakePending{false};
std::atomic<bool> gWakeOpen{false};
std::atomic<int> gWakersInside{0};

void wakeHost() {
    gWakersInside.fetch_add(1);
    if (gWakeOpen.load() && !gWakePending.exchange(true)) {
        SDL_Event e{};
        e.type = gWakeType.load();
        if (SDL_PushEvent(&e) != 1) gWakePending = false;
    }
    gWakersInside.fetch_sub(1);
}

void openWakeUps(Uint32 type) {
    gWakePending = false;
    gWakeType = type;
    gWakeOpen = true;
}

void closeWakeUps() {
    gWakeOpen = false;
    // A waker inside only pushes one event: the wait is short, even for one the machine's
    // load has put aside.
    while (gWakersInside.load() != 0) std::this_thread::yield();
    gWakeType = 0;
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
    // Until SDL has quit and closed its connections.
    sdllib::XErrorGuard xErrors;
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
    // The window's own pixels: a frame's changed rectangles are copied in and only they are
    // handed to the window system (a caret's blink moves a few hundred pixels, not the
    // whole window).
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    const Uint32 wakeType = surface ? SDL_RegisterEvents(1) : Uint32(-1);
    if (!surface || wakeType == Uint32(-1)) {
        std::fprintf(stderr, "vesparin: no window: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_StartTextInput();
    openWakeUps(wakeType);
    fnd::setMainQueueWaker(&wakeHost);

    ui::LayerCompositor compositor;
    ui::FrameSchedule schedule;
    bool pressed = false, input = false, exposed = false, surfaceNew = true, shownOnce = false;
    auto toPoints = [&](int x, int y) { return gfx::Point{x / scale, y / scale}; };

    auto handle = [&](const SDL_Event& e) {
        if (e.type == wakeType) {
            gWakePending = false;
            return;
        }
        // Input is handed to the app at once (not through the main queue): it marks the
        // screen itself. A mouse moving with no button down changes nothing.
        input = input || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                (e.type == SDL_MOUSEMOTION && pressed) || e.type == SDL_MOUSEWHEEL || e.type == SDL_TEXTINPUT ||
                e.type == SDL_TEXTEDITING || e.type == SDL_KEYDOWN;
        switch (e.type) {
        case SDL_QUIT: gStop = true; break;
        case SDL_WINDOWEVENT: {
            // Uncovered or shown again: the window system lost what was there.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed = true;
            // A new size gives the window new pixels, which start empty.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) surfaceNew = true;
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

    std::vector<SDL_Rect> sent;
    while (!gStop) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (surfaceNew) {
            surface = SDL_GetWindowSurface(window);
            if (!surface) {
                std::fprintf(stderr, "vesparin: the window lost its pixels: %s\n", SDL_GetError());
                break;
            }
        }
        if (options.onTurn) options.onTurn();
        // The app's own work that is ready now: the main queue, with the timers and replies
        // other threads posted to it. Bounded, so that work that keeps queueing more cannot
        // hold input and frames back.
        fnd::RunLoop::main().runUntil([] { return gStop.load() || fnd::mainQueueTasksPending() == 0; },
                                      ui::FrameSchedule::kFrameSeconds);
        const bool due = schedule.frameDue(input || surfaceNew);
        input = false;
        if (due && !gStop) {
            // Views keep their drawn content between frames: only what changed is drawn again.
            const gfx::Surface& frame = compositor.composeScreen(NAN, scale);
            schedule.frameDrawn();
            cairo_surface_t* s = frame.cairoSurface();
            cairo_surface_flush(s);
            const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            const int stride = cairo_image_surface_get_stride(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            if (data && w == pw && h == ph && surface->w >= w && surface->h >= h) {
                // The frame's pixels are Cairo's ARGB32, which X11's usual 32-bit visuals
                // take as they are.
                const bool direct = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                                    surface->format->format == SDL_PIXELFORMAT_RGB888;
                auto* pixels = static_cast<uint8_t*>(surface->pixels);
                std::vector<gfx::Rect> changed = compositor.changedPixelsLastFrame();
                if (surfaceNew) changed.assign(1, gfx::Rect(0, 0, w, h));
                sent.clear();
                for (const gfx::Rect& c : changed) {
                    SDL_Rect r{int(c.x()), int(c.y()), int(c.width()), int(c.height())};
                    if (r.w <= 0 || r.h <= 0) continue;
                    const size_t rowBytes = size_t(r.w) * 4;
                    bool differs = !direct || surfaceNew;
                    for (int y = r.y; y < r.y + r.h; ++y) {
                        const uint8_t* from = data + size_t(y) * stride + size_t(r.x) * 4;
                        uint8_t* to = pixels + size_t(y) * surface->pitch + size_t(r.x) * 4;
                        if (!direct || std::memcmp(to, from, rowBytes) == 0) continue;
                        std::memcpy(to, from, rowBytes);
                        differs = true;
                    }
                    if (!direct)
                        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, data + size_t(r.y) * stride + size_t(r.x) * 4,
                                          stride, surface->format->format,
                                          pixels + size_t(r.y) * surface->pitch + size_t(r.x) * surface->format->BytesPerPixel,
                                          surface->pitch);
                    if (differs) sent.push_back(r);
                }
                surfaceNew = false;
                if (exposed) {
                    exposed = false;
                    SDL_UpdateWindowSurface(window);
                } else if (!sent.empty()) {
                    SDL_UpdateWindowSurfaceRects(window, sent.data(), int(sent.size()));
                }
                if ((!sent.empty() || !shownOnce) && options.onFrame) options.onFrame(data, w, h, stride);
                shownOnce = true;
            }
        }
        if (!due && exposed && shownOnce) {
            // The window's pixels still hold the last frame: hand them over again.
            SDL_UpdateWindowSurface(window);
            exposed = false;
        }
        if (gStop) break;
        // Asleep until something happens: an event of the window, work posted to the main
        // queue (a timer's task, a reply: the waker ends the wait), the next change of what
        // moves, or the status bar's next minute. Timers need no deadline of their own: each
        // one's task is posted when it fires.
        double wait = schedule.secondsToWait();
        if (options.onTurn) wait = std::min(wait, kScriptedTurnSeconds);
        const int ms = static_cast<int>(std::ceil(std::min(wait, 3600.0) * 1000));
        if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) handle(e);
    }
    fnd::setMainQueueWaker(nullptr);
    closeWakeUps();
    SDL_StopTextInput();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace host
