#pragma once
// The message tests' service answering calls (its call handlers, on the relay with the
// real engine) for an interpreter signed in over the IM link and taking orders.
#include <memory>

#include "KLFaceTimeManager.h"
#include "KLMessageParserManager.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "service/CallHandlers.h"
#include "service/HomeHandlers.h"

namespace calltest {

class CallServiceTest : public msgtest::MessageServiceTest {
protected:
    // The end of a fixture's set-up, once its customers are users of the service: the
    // call handlers, the IM link, and the interpreter's order state stored as taking.
    void startCallService() {
        calls_ = std::make_unique<svc::CallHandlers>(*service, *handlers);
        parser_ = KLMessageParserManager::create();
        KLFaceTimeManager::installCallSignalHandler();  // as the app does at start-up
        connectIM(parser_);
        bool stored = false;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            svc::kSetInterpreterOrderInterface, {{"order_state", "1"}},
            [&](uint64_t state, int32_t, const std::string&, const fnd::Json&) { stored = state == 0; });
        ASSERT_TRUE(runUntilWithClock([&] { return stored; }));
    }

    std::unique_ptr<svc::CallHandlers> calls_;
    std::shared_ptr<KLMessageParserManager> parser_;
};

}  // namespace calltest
