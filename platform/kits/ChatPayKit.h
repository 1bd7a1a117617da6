#pragma once
// Stand-in for the chat platform's payment kit, as far as the payment manager uses it:
// registering the app, sending a payment request, and reporting responses to the app's
// response delegate. Nothing leaves the machine: registrations and requests are recorded
// for tests, and a test plays the platform by delivering a response.
//
// Call order: registerApp once at start-up, sendRequest per payment, then (later, on the
// main queue) the delegate's onResponse for each response the platform sends back.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kits {

// A payment request as the platform takes it.
struct ChatPayRequest {
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
    bool operator==(const ChatPayRequest&) const = default;
};

// What kind of request a response answers; only Payment concerns the payment manager.
enum class ChatResponseType { Payment, Message, Auth };

struct ChatResponse {
    ChatResponseType type = ChatResponseType::Payment;
    int32_t errCode = 0;  // 0 success; the platform's failure codes otherwise
    std::string errStr;
};

class ChatResponseDelegate {
public:
    virtual ~ChatResponseDelegate() = default;
    virtual void onResponse(const ChatResponse& response) = 0;
};

class ChatPayKit {
public:
    struct Registration {
        std::string appId;
        std::string universalLink;
    };

    static ChatPayKit& shared();

    // Records the app's registration; false for an empty app id.
    bool registerApp(const std::string& appId, const std::string& universalLink);
    // Records the request; false when no app is registered yet.
    bool sendRequest(const ChatPayRequest& request);
    // Not kept alive by the kit.
    void setResponseDelegate(std::weak_ptr<ChatResponseDelegate> delegate);

    // ---- the platform's side (tests) ----
    std::vector<Registration> registrations() const;
    std::vector<ChatPayRequest> sentRequests() const;
    // The platform answers: the delegate hears it on the main queue (inline when called there).
    void deliverResponse(const ChatResponse& response);
    void resetForTesting();

private:
    ChatPayKit() = default;
    mutable std::mutex m_;
    std::vector<Registration> registrations_;
    std::vector<ChatPayRequest> requests_;
    std::weak_ptr<ChatResponseDelegate> delegate_;
};

}  // namespace kits
