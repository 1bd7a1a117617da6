#pragma once
// A request on the channel that always ends. Replies with a withheld code end a request
// without its handler; a screen waiting on such a request would wait for ever. This sends
// through the channel and arms a deadline (the channel's own time-out + 5 s) on the main
// run loop: when it passes first, the request is cancelled and the handler gets the
// time-out failure (state 3, code -1, "请求超时，请稍后重试"). The handler runs once.
// With `endOnWithheld`, a withheld reply ends the request at once instead: the handler gets
// it as a failure (state 3 and the reply's code, msg and data), for a screen that must take
// its indicator down on every answer.
#include <cstdint>
#include <memory>
#include <string>

#include "KLUdpNetwork.h"

class KLRequestDeadline {
public:
    static constexpr double kGraceSeconds = 5.0;
    // The deadline for a request sent now.
    static double deadlineSeconds();
    // Sends on `channel` (the shared one when nil); returns the channel's request id.
    static int32_t reqWithInterfaceParamerCompletionHandler(const std::string& interface, const fnd::Json& paramer,
                                                            KLUdpCompletionHandler completionHandler,
                                                            KLUdpNetwork* channel = nullptr,
                                                            bool endOnWithheld = false);
};
