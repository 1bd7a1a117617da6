// Messages a page posts to the web bridge: any body, from the main frame or a sub-frame, on
// the served page or another. A handler may run only for the served page's main frame, and
// an answer may reach only that page; the reader never throws on a body of any shape.
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "foundation/Json.h"
#include "ui/Testing.h"
#include "ui/WebScriptBridge.h"
#include "ui/WebView.h"

namespace {
constexpr const char* kServed = "https://m.vesparin.com/page.html";
std::shared_ptr<ui::WebView> gWeb;
std::shared_ptr<ui::WebScriptBridge> gBridge;
int gRuns = 0;
bool gLastTrusted = false;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("bridge_message");
    ui::resetForTesting();
    gWeb = std::make_shared<ui::WebView>();
    net::HttpRequest request;
    request.url = kServed;
    gWeb->load(request);
    gBridge = ui::WebScriptBridge::bridgeForWebView(gWeb);
    gBridge->setTrustedPageTest([](const std::string& url) { return url == kServed; });
    for (const char* name : {"klWebJSMethodOfNavBack", "echo", ""}) {
        gBridge->registerHandler(name, [](const fnd::Json& data, ui::WebScriptBridge::ResponseCallback respond) {
            ++gRuns;
            if (!gLastTrusted) std::abort();  // a handler ran for a page it does not serve
            if (respond) respond(data);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    vsfuzz::Bytes in(data, size);
    const uint8_t flags = in.byte();
    const bool mainFrame = flags & 1;
    const std::string url = flags & 2 ? std::string(kServed) : in.text(64);
    gLastTrusted = mainFrame && url == kServed;
    ui::ScriptMessage message{ui::WebScriptBridge::kMessageHandlerName, fnd::parseJson(in.rest()),
                              ui::FrameInfo{mainFrame, url}};
    const size_t scripts = gWeb->evaluatedScripts().size();
    gWeb->configuration().userContentController->deliver(message);
    // Only a message from the served page may make the bridge speak to the page.
    if (!gLastTrusted && gWeb->evaluatedScripts().size() != scripts) std::abort();
    return 0;
}
