// The notification extension's two inputs: a remote payload (read into content, run
// through the extension against a centre holding notifications of a few messages) and a
// state file's text (read, written back and read again: what the program writes it must
// be able to read, within its bound).
#include <cstdlib>

#include "FuzzSupport.h"
#include "NotificationService.h"
#include "NotificationServiceProgram.h"
#include "UserNotificationCenter.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"

namespace {

notif::Notification shown(const std::string& id, fnd::Json msgid) {
    fnd::Json payload{{"aps", {{"alert", "x"}}}, {"server", {{"msgid", std::move(msgid)}}}};
    return notif::Notification{{id, notif::contentFromPayload(payload)}, 0};
}

void runPayload(const std::string& text) {
    auto payload = fnd::tryParseJson(text);
    if (!payload) return;
    const auto content = notif::contentFromPayload(*payload);
    auto back = notif::contentFromJson(notif::contentToJson(content));
    if (!back || !(*back == content)) std::abort();
    (void)NotificationService::serverMessageId(*payload);
    // Whatever a payload holds, its notification is kept, and the file still reads.
    auto kept = notif::deliveredFromStateText(notif::stateTextOfDelivered({{{"new", content}, 0}}));
    if (!kept || kept->size() != 1) std::abort();

    auto center = std::make_shared<notif::UserNotificationCenter>(std::vector<notif::Notification>{
        shown("a", 1), shown("b", "2"), shown("a", 3), shown("c", -1), shown("d", "x")});
    NotificationService service(center);
    bool handedBack = false;
    service.didReceiveNotificationRequestWithContentHandler(
        {"new", content}, [&](const notif::NotificationContent& c) {
            if (handedBack || !(c == content)) std::abort();  // once, unchanged
            handedBack = true;
        });
    center->callbackQueue().waitIdle();
    fnd::Clock::advance(NotificationService::kHandBackDelay);
    fnd::RunLoop::main().drain();
    if (!handedBack) service.serviceExtensionTimeWillExpire();
    if (!handedBack) std::abort();
}

void runState(const std::string& text) {
    auto delivered = notif::deliveredFromStateText(text);
    if (!delivered) return;
    const std::string written = notif::stateTextOfDelivered(*delivered);
    if (written.size() > notif::kMaxStateBytes) std::abort();
    // Only the oldest, or what is too large to keep, may be left out.
    auto again = notif::deliveredFromStateText(written);
    if (!again || again->size() > delivered->size()) std::abort();
    if (notif::stateTextOfDelivered(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("extension");
    fnd::Clock::useVirtual();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // What the program would take: a payload of at most 4 KB, a state file of any size.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        if (text.size() <= 4096) runPayload(text);
    } else {
        runState(text);
    }
    return 0;
}
