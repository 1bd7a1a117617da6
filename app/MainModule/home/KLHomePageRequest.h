#pragma once
// The home page's requests on the channel, with an end guaranteed: replies with a withheld
// code end a request without its handler, and a page waiting behind an activity indicator
// would wait for ever. A deadline (the channel's own time-out + 5 s) on the main run loop
// cancels the request and fails it with state 3, code -1, "请求超时，请稍后重试". The handler
// runs exactly once.
#include <cstdint>
#include <string>

#include "KLUdpNetwork.h"

namespace KLHomePageRequest {

inline constexpr double kGraceSeconds = 5.0;
double deadlineSeconds();
int32_t send(const std::string& interface, const fnd::Json& paramer, KLUdpCompletionHandler completionHandler);

}  // namespace KLHomePageRequest
