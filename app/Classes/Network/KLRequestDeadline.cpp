/*
 * Wraps one channel request so that it ends on the first of three events: a normal reply, a
 * withheld reply when `endOnWithheld` is set, or a deadline timer. One shared Pending record holds
 * the handler and a done flag. The reply path and the timer each check the flag, set it, and move
 * the handler out before calling it, so the handler runs at most once and is released afterwards.
 */
#include "KLRequestDeadline.h"

#include "KLLocalizedString.h"

#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "imlink/ConfigApi.h"

// For example, a tuned requestTimeout of 30 gives a deadline of 35 seconds.
double KLRequestDeadline::deadlineSeconds() { return im::ConfigApi::tuning().requestTimeout + kGraceSeconds; }

int32_t KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(const std::string& interface,
                                                                    const fnd::Json& paramer,
                                                                    KLUdpCompletionHandler completionHandler,
                                                                    KLUdpNetwork* channel, bool endOnWithheld) {
    KLUdpNetwork& net = channel ? *channel : KLUdpNetwork::shared();
    // Main thread only (the handler and the deadline both run there): no lock needed.
    struct Pending {
        KLUdpCompletionHandler handler;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->handler = std::move(completionHandler);
    auto finish = [pending](uint64_t state, int32_t code, const std::string& msg, const fnd::Json& data) {
        if (pending->done) return;
        pending->done = true;
        auto handler = std::move(pending->handler);
        if (handler) handler(state, code, msg, data);
    };
    KLUdpWithheldHandler withheld;
    if (endOnWithheld)
        withheld = [finish](int32_t code, const std::string& msg, const fnd::Json& data) { finish(3, code, msg, data); };
    int32_t id = net.reqWithInterfaceParamerCompletionHandler(interface, paramer, finish, std::move(withheld));
    // The channel returns -1 for an empty interface and calls nothing, so no deadline is armed and
    // the handler never runs.
    if (id == -1) return id;
    std::weak_ptr<KLUdpNetwork> weakNet = net.weak_from_this();
    // The timer holds the channel only weakly; if the channel is gone, the request cannot be
    // cancelled and only the handler is told.
    fnd::after(deadlineSeconds(), [pending, weakNet, id, interface] {
        if (pending->done) return;
        pending->done = true;
        if (auto n = weakNet.lock()) n->reqCancel(id);
        KLLogWarn("request %s ended by its deadline", interface.c_str());
        auto handler = std::move(pending->handler);
        if (handler) handler(3, -1, KLLocalizedString(kKLUdpMsgTimeout), nullptr);
    });
    return id;
}
