// The IM link's frame reader: each input is one text frame from a bare WebSocket server
// (tests/support/RawWsServer.h), followed by a ping; the link's pong shows it read the
// frame. Only valid UTF-8 is sent: a text frame of anything else is refused by the
// WebSocket layer before the reader sees it, and the reconnect each such input caused kept
// the target at two inputs a second. Inputs that still make the link reconnect are fine:
// the next input waits for it.
#include <cstdlib>

#include "FuzzSupport.h"
#include "foundation/Utf8.h"
#include "imlink/ConfigApi.h"
#include "imlink/IMClient.h"
#include "support/RawWsServer.h"

namespace {

struct NullDelegate : im::IMClientDelegate {
    void onNetStat(uint32_t) override {}
    // Acknowledged at once, as the app does once it has stored a push.
    void onMessage(const std::string&, const im::PushAck& ack) override {
        if (ack) ack();
    }
    void onOtherLogin(const std::string&) override {}
};

vs::RawWsServer* gServer = nullptr;
im::IMClient* gClient = nullptr;

// Signs the link in as the service would, so that it does not time its sign-in out and
// reconnect every second.
void answerLogin() {
    if (gServer->waitForText([](const std::string& t) { return t.find("\"login\"") != std::string::npos; }, 1))
        gServer->sendText(R"({"t":"state","state":0,"epoch":1})");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("link-frame");
    gServer = new vs::RawWsServer();
    im::ConfigApi::setServiceUrl(gServer->url());
    im::ConfigApi::Tuning t;
    t.connectTimeout = 2;
    t.loginTimeout = 1;
    t.pingInterval = 30;
    t.pongTimeout = 5;
    t.reconnectInitialDelay = 0.01;
    t.reconnectMaxDelay = 0.05;
    im::ConfigApi::setTuning(t);
    static auto delegate = std::make_shared<NullDelegate>();
    gClient = new im::IMClient();
    gClient->setDelegate(delegate);
    gClient->login(R"({"uid":1,"token":"t"})");
    if (gServer->waitForClient(5)) answerLogin();
    // The link's thread is still running when the fuzzer exits: leave without running the
    // static destructors it may be using.
    std::atexit([] { std::_Exit(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!fnd::isValidUtf8(text)) return 0;
    if (!gServer->waitForClient(0.5)) {
        gClient->login(R"({"uid":1,"token":"t"})");  // a state frame may have ended the session
        if (!gServer->waitForClient(5)) return 0;
        answerLogin();
    }
    gServer->sendText(std::string(text));
    gServer->sendText(R"({"t":"ping"})");
    gServer->waitForText([](const std::string& t) { return t.find("\"pong\"") != std::string::npos; }, 2);
    return 0;
}
