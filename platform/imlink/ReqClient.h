#pragma once
// The request side of the IM client library: a request by id, command (dotted interface
// name) and JSON text, and exactly one onResponceCodeData per request on the library's
// callback thread, or on its network thread for a client that asks for that (never the
// main thread):
//   code 0 (kReqOk)        the service's reply text
//   code 1 (kReqTimeout)   no reply within ConfigApi::Tuning::requestTimeout (also when
//                          the link could not be opened in that time)
//   code 2 (kReqLinkLost)  the link went down while the request was out; data ""
// After cancel(id) nothing more is called for that id. Requests need no sign-in of the
// link; the link opens on demand.
#include <cstdint>
#include <memory>
#include <string>

namespace im {

enum ReqCode : uint32_t {
    kReqOk = 0,
    kReqTimeout = 1,
    kReqLinkLost = 2,
};

class ReqClientDelegate {
public:
    virtual ~ReqClientDelegate() = default;
    // `reqId` is the caller's 32-bit id, bit for bit (static_cast<int32_t> gives it back).
    virtual void onResponceCodeData(uint32_t reqId, uint32_t code, const std::string& data) = 0;
};

class ReqClient {
public:
    ReqClient();
    ~ReqClient();
    ReqClient(const ReqClient&) = delete;
    ReqClient& operator=(const ReqClient&) = delete;

    void setDelegate(std::weak_ptr<ReqClientDelegate> delegate);
    void setDelegate(ReqClientDelegate* unownedDelegate);
    // True: onResponceCodeData runs on the library's network thread, saving the hop to the
    // callback thread. The delegate must then only hand the reply on: no blocking, no
    // waiting for another thread. Replies keep the order in which the service sent them.
    void setDeliversOnNetworkThread(bool onNetworkThread);

    // Ids are the caller's; a second request with an id still pending replaces the first
    // (the first then gets no callback). Returns at once; thread-safe.
    void requestWithIdCmdData(int32_t reqId, const std::string& cmd, const std::string& data);
    void cancel(int32_t reqId);
    // Checks the link now (ping), opening it when it is down.
    void keepAlive();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace im
