// The IM link's frame reader: each input is one text frame from the service, handed to the
// link's reader on its network thread as the open connection hands it every frame it reads
// (the reply fast path, the JSON parse, the dispatch to the client's sinks). No connection:
// an input never waits for a reconnect or a timer, and a state frame that ends the session
// costs the next input nothing. Only valid UTF-8 is fed: the WebSocket layer refuses a text
// frame of anything else before the reader sees it.
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "foundation/Utf8.h"
#include "imlink/IMClient.h"
#include "imlink/Link.h"

namespace {

struct NullDelegate : im::IMClientDelegate {
    void onNetStat(uint32_t) override {}
    // Acknowledged at once, as the app does once it has stored a push.
    void onMessage(const std::string&, const im::PushAck& ack) override {
        if (ack) ack();
    }
    void onOtherLogin(const std::string&) override {}
};

im::IMClient* gClient = nullptr;
std::shared_ptr<im::detail::Link> gLink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("link-frame");
    static auto delegate = std::make_shared<NullDelegate>();
    // The client is the link's sink for state, push and other-login frames; it never signs
    // in, so the link never tries to connect.
    gClient = new im::IMClient();
    gClient->setDelegate(delegate);
    gLink = im::detail::Link::acquire();
    // The link's threads are still running when the fuzzer exits: leave without running
    // the static destructors they may be using.
    std::atexit([] { std::_Exit(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!fnd::isValidUtf8(text)) return 0;
    gLink->receiveFrameForTesting(std::string(text));
    return 0;
}
