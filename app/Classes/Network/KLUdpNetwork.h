#pragma once
// The one channel through which the app sends requests to its service: a dotted
// interface name and a dictionary of text parameters go out over the IM library's request
// client, tagged with a request id; the reply comes back as (state, code, msg, data) on
// the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "KLUdpNetworkTask.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "imlink/ReqClient.h"

// (state, code, data, msg) of the reply parser; data before msg, unlike the handler.
using KLUdpParserCompletion =
    std::function<void(uint64_t state, int32_t code, const fnd::Json& data, const std::string& msg)>;

// Replies with these service codes end the request without calling its handler.
bool KLUdpIsWithheldCode(int32_t code);

// Local failure texts: keys of the localiser; callers are given them in the interface language.
inline constexpr const char* kKLUdpMsgTimeout = "请求超时，请稍后重试";
inline constexpr const char* kKLUdpMsgTransport = "参数错误";
inline constexpr const char* kKLUdpMsgEmptyReply = "请求失败，请稍后重试";
inline constexpr const char* kKLUdpMsgBadJson = "Json解析错误";

class KLUdpNetworkCallbackDelegate {
public:
    virtual ~KLUdpNetworkCallbackDelegate() = default;
    // Parameters added to every request (a key in both wins with this value). Read on the
    // requesting thread while its request is written, so the delegate keeps the dictionary
    // (and does not change it while requests go out) instead of making one per request.
    virtual const fnd::Json& udpNetworkPreParamer() = 0;
    // Optional: return false when not implemented.
    virtual bool udpNetworkOutputLog(const std::string& /*line*/) { return false; }
    // Optional, main thread: every service code other than "0", before the handler runs.
    virtual bool udpNetworkCommonReqErrorCallback(const std::string& /*code*/) { return false; }
};

class KLUdpNetwork : public im::ReqClientDelegate, public std::enable_shared_from_this<KLUdpNetwork> {
public:
    static KLUdpNetwork& shared();
    // A channel of its own (shared() makes one; tests make fresh ones).
    static std::shared_ptr<KLUdpNetwork> create();
    ~KLUdpNetwork() override;

    // Any thread. Returns the request id at once, or -1 (nothing sent) for an empty
    // interface; the handler runs later on the main thread. A reply with a withheld code
    // never reaches the handler; `withheld`, when given, hears of it instead (main thread).
    int32_t reqWithInterfaceParamerCompletionHandler(const std::string& interface, const fnd::Json& paramer,
                                                     KLUdpCompletionHandler completionHandler,
                                                     KLUdpWithheldHandler withheld = nullptr);
    // The handler of a cancelled request is never called.
    void reqCancel(int32_t reqGuid);

    std::shared_ptr<KLUdpNetworkCallbackDelegate> callbackDelegate() const;
    void setCallbackDelegate(std::weak_ptr<KLUdpNetworkCallbackDelegate> delegate);

    // The id handed out last. The next request gets this value plus one (wrapping from
    // INT32_MAX to INT32_MIN, and skipping -1, the "not sent" answer).
    int32_t reqGuid() const;
    void setReqGuid(int32_t reqGuid);

    // Library callback, on the library's thread.
    void onResponceCodeData(uint32_t reqId, uint32_t code, const std::string& data) override;

    // Keep-alive on a change of the network.
    void didNetworkStatusChanged();

    // Requests waiting for their reply.
    size_t pendingTaskCount() const;

    // ---- used by the channel itself (public for tests) ----
    int32_t backReqGuid();
    // "" for a missing or empty dictionary or one that cannot be written; else pretty JSON.
    static std::string stringWithDictionary(const fnd::Json& dictionary);
    // The text of a request into `out`: stringWithDictionary of `paramer` merged with `pre`
    // (its values win) and, when given, "token" (which wins over both).
    static void writeRequestText(std::string& out, const fnd::Json& paramer, const fnd::Json& pre,
                                 const fnd::Json* token);
    // Edition-2 request signature: upper-case MD5 of salt + key1 value1 key2 value2... + salt.
    static std::string secretKeyWithParamer(const fnd::Json& paramer);
    static std::string udpNetHash(const std::string& text);
    // Shared with the service; "KLRequestSignatureSalt" of the bundle's info when present.
    static std::string signatureSalt();
    // Natural order of parameter keys: runs of digits compare by value ("a2" < "a10").
    static bool numericKeyLess(const std::string& a, const std::string& b);
    // Synchronous, main thread.
    void udpParserDataFinishParser(const std::string& data, const KLUdpParserCompletion& finish);
    void outPutLog(const std::string& line);
    void didApplicationDidBecomeActive();

private:
    KLUdpNetwork();
    void handleResponseOnMain(int32_t reqId, std::shared_ptr<KLUdpNetworkTask> task, uint32_t code,
                              const std::string& data);
    // udpParserDataFinishParser for any callable.
    template <class Finish>
    void parseReply(const std::string& data, const Finish& finish);
    // Removes the task when it is still the one stored under its id; true when it was.
    bool takeTask(int32_t reqId, const std::shared_ptr<KLUdpNetworkTask>& task);

    std::unique_ptr<im::ReqClient> reqClient_;
    // "com.kelvor.common.networking.manager.lock": guards the pending-request table only;
    // never held while a handler, the delegate or the library is called.
    mutable std::mutex lock_;
    std::unordered_map<int32_t, std::shared_ptr<KLUdpNetworkTask>> mutableTaskDelegatesKeyedByGuid_;
    // A node of the table from an answered request, empty of its task, for the next one.
    decltype(mutableTaskDelegatesKeyedByGuid_)::node_type spareTaskNode_;
    // Unsigned so that wrap-around is defined; read back as the signed id.
    std::atomic<uint32_t> reqGuid_{0};
    mutable std::mutex delegateMutex_;
    std::weak_ptr<KLUdpNetworkCallbackDelegate> callbackDelegate_;
    fnd::ObserverToken becomeActiveToken_;
};
