#pragma once
// One pending request of the request channel.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Json.h"

// The completion of every request: state 0 success, 3 failure; code the service's code,
// or -1 / -2 for local failures; data empty (null) for local failures.
using KLUdpCompletionHandler =
    std::function<void(uint64_t state, int32_t code, const std::string& msg, const fnd::Json& data)>;
// Told of a reply whose service code the channel withholds from the completion handler
// (the reply's code, msg and data), for a caller that must still end what it shows.
using KLUdpWithheldHandler = std::function<void(int32_t code, const std::string& msg, const fnd::Json& data)>;

class KLUdpNetworkTask {
public:
    KLUdpNetworkTask(int32_t reqGuid, KLUdpCompletionHandler completionHandler)
        : reqGuid_(reqGuid), completionHandler_(std::move(completionHandler)) {}

    int32_t reqGuid() const { return reqGuid_; }
    void setReqGuid(int32_t reqGuid) { reqGuid_ = reqGuid; }
    const KLUdpCompletionHandler& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(KLUdpCompletionHandler handler) { completionHandler_ = std::move(handler); }
    const KLUdpWithheldHandler& withheldHandler() const { return withheldHandler_; }
    void setWithheldHandler(KLUdpWithheldHandler handler) { withheldHandler_ = std::move(handler); }

private:
    int32_t reqGuid_;
    KLUdpCompletionHandler completionHandler_;
    KLUdpWithheldHandler withheldHandler_;
};
