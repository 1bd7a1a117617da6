#pragma once
// Inside the IM client library: the one link to the service that IMClient and ReqClient
// share. All its state lives on its network thread; the public calls only post there.
// Reports go to the sinks on the library's callback thread, one at a time, in order.
//
// Frames: one JSON object per WebSocket text message, its kind in "t".
//   client -> service
//     hello / config  {"v":1,"project","env","ua","uid","cookie"}   on open / when a setting changed
//     presence        {"state":"background"|"foreground"}
//     login           {"data":"<login record JSON text>"}            answered by "state"
//     logout          {}                                              answered by "state" 3 or 7
//     req             {"id":<wire id>,"cmd":"a.b.c","data":"<JSON text>"}
//     cancel          {"id":<wire id>}                                 the caller stopped waiting
//     ack             {"pid":<push id>}                                once the app has dealt with the push
//     ping / pong     {}
//   service -> client
//     state           {"state":N,"epoch":E}                           0, 2, 3, 6, 7, ...; "epoch" names
//                                                                     the service's run (with state 0)
//     resp            {"id":<wire id>,"data":"<reply JSON text>"}
//     push            {"pid":<push id>,"data":"<text>"}               sent again at each sign-in until
//                                                                     acknowledged
//     other_login     {"info":"..."}
//     ping / pong     {}
// Wire ids belong to the link (callers' ids may collide across clients); push ids to the
// service, unique only within one run of it: a push is known by (epoch, push id).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imlink/IMClient.h"

namespace im::detail {

// Log lines of the library, to the sink of IMClient::setLogSink (1 error .. 4 debug).
void emitLog(uint64_t level, const std::string& line);
// Whether a line of `level` would reach a sink: check before building one.
bool logWanted(uint64_t level);

class NetSink {
public:
    virtual ~NetSink() = default;
    virtual void deliverNetStat(uint32_t state) = 0;
    virtual void deliverMessage(const std::string& json, const PushAck& ack) = 0;
    virtual void deliverOtherLogin(const std::string& info) = 0;
};

class ReqSink {
public:
    virtual ~ReqSink() = default;
    // `token` tells this request apart from an earlier one with the same caller id.
    virtual void deliverResponse(int32_t callerId, uint64_t token, uint32_t code, const std::string& data) = 0;
    // Asked on the network thread just before the request goes out: false when the caller
    // has cancelled it meanwhile (it is then dropped unsent).
    virtual bool stillWanted(int32_t /*callerId*/, uint64_t /*token*/) { return true; }
    // True: deliverResponse runs on the network thread itself (the sink only hands the
    // reply on, without blocking); false: on the callback thread.
    virtual bool deliversOnNetworkThread() const { return false; }
};

class Link {
public:
    // The process-wide link, created when the first client needs it and closed when the
    // last client is gone.
    static std::shared_ptr<Link> acquire();
    ~Link();

    void addNetSink(std::weak_ptr<NetSink> sink);
    void login(std::string loginJson);
    void logout();
    void enterBackground();
    void enterForeground();
    void networkChange();

    void request(const std::weak_ptr<ReqSink>& sink, int32_t callerId, uint64_t token, const std::string& cmd,
                 const std::string& data);
    void cancel(uint64_t token);
    void keepAlive();
    // The app has dealt with the push (epoch, pid); see im::PushAck.
    void acknowledge(uint64_t epoch, uint64_t pid);

    // `text` handled as a frame from the service, on the network thread, as the open link
    // handles each one it reads; returns once it has been. For the frame fuzzer and tests,
    // which feed frames without a connection to wait for.
    void receiveFrameForTesting(std::string text);

    bool onCallbackThread() const;
    bool onNetworkThread() const;

    struct State;

private:
    Link();
    std::unique_ptr<State> s_;
};

}  // namespace im::detail
