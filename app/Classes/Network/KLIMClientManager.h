#pragma once
// Wraps the push side of the IM client library: signs the interpreter in and out, tells
// the library about background and foreground, and turns its reports into delegate calls
// and named notifications.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KLNetwork.h"
#include "KLUdpNetworkTask.h"
#include "foundation/NotificationCenter.h"
#include "imlink/IMClient.h"

// Notifications (default centre, main thread).
inline constexpr const char* KLUserDidUDPLoginSuccessNotification = "KLUserDidUDPLoginSuccessNotification";
inline constexpr const char* KLIMClientNetworkEnableNotification = "KLIMClientNetworkEnableNotification";
// The conversation list shows its no-network header on it; nothing posts it yet.
inline constexpr const char* KLIMClientNetworkDisableNotification = "KLIMClientNetworkDisableNotification";
inline constexpr const char* KLUserDidUDPExistSuccessNotification = "KLUserDidUDPExistSuccessNotification";
inline constexpr const char* KLUserDidUDPExistFailNotification = "KLUserDidUDPExistFailNotification";
// KLUserDidExistForReqErrorNotification (KLNetwork.h) is posted here too.

inline constexpr const char* kKLVersionTooLowTitle = "版本过低，请升级后登陆";
// Written by the app delegate when the system hands over the push token.
inline constexpr const char* KLUserDefaultsKeyOfRemoteNotiToken = "KLUserDefaultsKeyOfRemoteNotiToken";

// Each method returns false when the delegate does not implement it.
class KLIMClientCallbackDelegate {
public:
    virtual ~KLIMClientCallbackDelegate() = default;
    // The library's thread.
    virtual bool imClientDidOutputLog(const std::string& /*line*/) { return false; }
    // Main thread: signed in.
    virtual bool imClientDidOk() { return false; }
    // The library's thread: the link timed out.
    virtual bool imClientDidTimeout() { return false; }
    // Main thread: signed out (called before "KLUserDidUDPExistSuccessNotification").
    virtual bool imClientDidLoginOut() { return false; }
    // The library's thread: one pushed JSON text. `ack` tells the service the push is dealt
    // with; call it only once the push is stored, known already or deliberately dropped. A
    // push never acknowledged comes again at the next sign-in.
    virtual bool imClientDidReceiveMessage(const std::string& /*message*/, const im::PushAck& /*ack*/) {
        return false;
    }
};

// A request id and its completion, kept together.
struct KLIMClientReqDelegate {
    int32_t reqGuid = 0;
    KLUdpCompletionHandler completionHandler;
};

class KLIMClientManager : public im::IMClientDelegate, public std::enable_shared_from_this<KLIMClientManager> {
public:
    static KLIMClientManager& shared();
    // A wrapper of its own (shared() makes one; tests make fresh ones).
    static std::shared_ptr<KLIMClientManager> create();
    ~KLIMClientManager() override;

    // Main thread.
    void loginWithUidSessionId(int32_t uid, const std::string& sessionId);
    void logout();
    void networkChange();

    std::shared_ptr<KLIMClientCallbackDelegate> callbackDelegate() const;
    void setCallbackDelegate(std::weak_ptr<KLIMClientCallbackDelegate> delegate);
    // For the app's quit, before it lets go of the delegate (which owns the window): no
    // delegate from now on, and returns once no call on the link's thread still holds it, so
    // that the caller's reference is the last and the window is torn down on its thread.
    void detachDelegate();

    // Library callbacks, on the library's thread.
    void onNetStat(uint32_t state) override;
    void onMessage(const std::string& json, const im::PushAck& ack) override;
    void onOtherLogin(const std::string& info) override;

    // App-state observers.
    void applicationDidEnterBackgroundNoti();
    void applicationWillEnterForegroundNoti();
    void applicationWillTerminateNoti();

    // The login record as sent: pretty-printed JSON.
    static std::string loginText(int32_t uid, const std::string& sessionId);
    // The device identifier sent as "deviceid".
    static std::string deviceIdentifier();

private:
    KLIMClientManager();
    void outputLog(const std::string& line);
    // Calls the delegate, if there is one, on this thread.
    void tellDelegate(const std::function<void(KLIMClientCallbackDelegate&)>& tell) const;
    mutable std::atomic<int> telling_{0};

    std::unique_ptr<im::IMClient> imClient_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<KLIMClientCallbackDelegate> callbackDelegate_;
    std::vector<fnd::ObserverToken> observers_;
};
