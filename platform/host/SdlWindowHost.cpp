#include "host/SdlWindowHost.h"

#include <SDL.h>

#include <atomic>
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

void stopSdlWindowHost() { gStop = true; }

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
    const double scale = options.scale > 0 ? options.scale : 2.0;
    const int pw = static_cast<int>(std::lround(size.width * scale));
    const int ph = static_cast<int>(std::lround(size.height * scale));
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph) : nullptr;
    if (!texture) {
        std::fprintf(stderr, "vesparin: no window: %s\n", SDL_GetError());
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_StartTextInput();

    std::vector<uint8_t> shown;   // the pixels on screen, to draw only what changed
    ui::LayerCompositor compositor;
    bool pressed = false;
    auto toPoints = [&](int x, int y) { return gfx::Point{x / scale, y / scale}; };
    // The screen is drawn again only when it may have changed: input arrived, the main
    // queue ran something (posted work, timers), a view asked to be laid out or redrawn,
    // something on screen moves by itself, or the status bar's minute turned. An idle app
    // then costs a few wake-ups a second, not a snapshot every turn.
    uint64_t drawnTasks = 0, drawnGeneration = 0;
    long drawnMinute = 0;
    bool dirty = true, exposed = false;
    // Nothing starts to move without code running: the view tree is walked for moving
    // content only after work ran, or while something was moving at the last look.
    uint64_t lookedTasks = ~uint64_t(0), lookedGeneration = ~uint64_t(0);
    bool moving = false;
    auto minuteNow = [] { return static_cast<long>(std::floor(fnd::Clock::now() / 60)); };
    while (!gStop) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Input is handed to the app at once (not through the main queue): it marks the
            // screen itself. A mouse moving with no button down changes nothing.
            const bool input = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                               (e.type == SDL_MOUSEMOTION && pressed) || e.type == SDL_MOUSEWHEEL ||
                               e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING || e.type == SDL_KEYDOWN;
            if (input) dirty = true;
            switch (e.type) {
            case SDL_QUIT: gStop = true; break;
            case SDL_WINDOWEVENT:
                // Uncovered or shown again: the window system lost what was there.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    exposed = true;
                break;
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
        }
        if (options.onTurn) options.onTurn();
        // The app's own work: the main queue, its timers and animations.
        fnd::RunLoop::main().runUntil([] { return gStop.load(); }, 0.012);
        const uint64_t tasks = fnd::mainQueueTasksRun(), generation = ui::ScreenUpdates::generation();
        if (moving || dirty || tasks != lookedTasks || generation != lookedGeneration) {
            moving = ui::ScreenUpdates::somethingMoves();
            lookedTasks = tasks;
            lookedGeneration = generation;
        }
        dirty = dirty || moving || tasks != drawnTasks || generation != drawnGeneration || minuteNow() != drawnMinute;
        if (!dirty) {
            if (exposed && !shown.empty()) {
                // The texture still holds the last frame: hand it over again.
                SDL_RenderClear(renderer);
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
            }
            exposed = false;
            continue;
        }
        dirty = false;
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
        if (!data || w != pw || h != ph) continue;
        const size_t bytes = static_cast<size_t>(stride) * h;
        const bool same = shown.size() == bytes && std::memcmp(shown.data(), data, bytes) == 0;
        if (same && !exposed) continue;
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
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace host
