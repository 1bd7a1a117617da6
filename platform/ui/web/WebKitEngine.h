#pragma once
// The browser engine of the running app: WebKitGTK, offscreen, with hardware acceleration
// off. GTK and WebKit live on a web thread of their own that runs the GLib main loop;
// every engine call is posted there and every page event is posted back to the main run
// loop. The views of one app home share one web context (its cookies and caches in the
// home's Library, 0700) and, as related views, one web process.
//
// Where no display is set the engine starts its own Xvfb (ui/web/WebDisplay.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui::web {

struct WebKitEngineOptions {
    // The Accept-Language of page requests, most wanted first (empty: the engine's own).
    std::vector<std::string> languages;
    // When set, asked (on the main thread) each time a web view is made: its answer
    // replaces `languages` for that view's requests and those of the views still open, so
    // a language the user switched to reaches the next page.
    std::function<std::vector<std::string>()> currentLanguages;
};

// Makes every web view created from now on show real pages. The engine starts with the
// first web view; when GTK cannot start there (no display and no Xvfb) web views stay the
// recording stand-in (WebView::hasEngine false).
void installWebKitEngine(const WebKitEngineOptions& options = {});

// The proportional memory (PSS) of the engine's web processes in KiB, 0 when none runs.
int64_t webProcessMemoryKiB();

}  // namespace ui::web
