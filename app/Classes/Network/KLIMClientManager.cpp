/*
 * Wraps one im::IMClient for the app. The manager is the client's delegate: it turns login states,
 * pushed messages and logins from other devices into delegate calls and notifications. It also
 * feeds the client login details and app lifecycle changes. Most outcomes are posted to the main
 * run loop. Log lines, timeouts and messages go to the callback delegate on the calling thread
 * through tellDelegate, whose counter lets detachDelegate wait out calls still in flight. The
 * delegate pointer is weak and guarded by delegateMutex_, since more than one thread reads it.
 */
#include "KLIMClientManager.h"

#include <optional>
#include <thread>

#include "KLLoginHelper.h"
#include "KLUdpConfig.h"
#include "foundation/Json.h"
#include "foundation/Logger.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"

#include "KLKeyChain.h"

KLIMClientManager& KLIMClientManager::shared() {
    // Lives until the process ends; never destroyed, so no exit-time teardown races the
    // library's threads.
    static auto* instance = new std::shared_ptr<KLIMClientManager>(create());
    // The heap-held shared_ptr keeps shared_from_this valid in onNetStat.
    return **instance;
}

std::shared_ptr<KLIMClientManager> KLIMClientManager::create() {
    // Owned by a shared_ptr from the start, because the weak pointers below need an owner.
    std::shared_ptr<KLIMClientManager> manager(new KLIMClientManager());
    std::weak_ptr<KLIMClientManager> weak = manager;
    // The client gets a weak reference, so it owns no part of the manager.
    manager->imClient_->setDelegate(std::weak_ptr<im::IMClientDelegate>(manager));
    // The library's debug lines (one per request) are not even built unless the app's
    // logger takes debug entries.
    const uint64_t imLevel = fnd::Logger::shared().isEnabled(fnd::LogLevel::Debug) ? 4 : 3;
    im::IMClient::setLogSink(
        [weak](uint64_t, const std::string& line) {
            // The first argument is ignored; lines reach outputLog only while the manager exists.
            if (auto self = weak.lock()) self->outputLog(line);
        },
        imLevel);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Each token is kept so the destructor can remove the observer; the handlers hold only weak
    // references.
    manager->observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification,
                                                     [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationDidEnterBackgroundNoti();
    }));
    manager->observers_.push_back(center.addObserver(ui::kApplicationWillEnterForegroundNotification,
                                                     [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationWillEnterForegroundNoti();
    }));
    manager->observers_.push_back(center.addObserver(ui::kApplicationWillTerminateNotification,
                                                     [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) self->applicationWillTerminateNoti();
    }));
    return manager;
}

KLIMClientManager::KLIMClientManager() : imClient_(std::make_unique<im::IMClient>()) {}

KLIMClientManager::~KLIMClientManager() {
    for (auto& token : observers_) token.remove();
}

std::shared_ptr<KLIMClientCallbackDelegate> KLIMClientManager::callbackDelegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    // Null once the delegate is gone or detached.
    return callbackDelegate_.lock();
}

void KLIMClientManager::setCallbackDelegate(std::weak_ptr<KLIMClientCallbackDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    callbackDelegate_ = std::move(delegate);
}

void KLIMClientManager::tellDelegate(const std::function<void(KLIMClientCallbackDelegate&)>& tell) const {
    // Counted before the delegate is looked up, so that detachDelegate sees every call that
    // may still hold it.
    telling_.fetch_add(1);
    // The delegate is called on the caller's thread, before tellDelegate returns.
    if (auto delegate = callbackDelegate()) tell(*delegate);
    telling_.fetch_sub(1);
}

void KLIMClientManager::detachDelegate() {
    // Clearing the pointer first stops new calls from finding the delegate; the loop below then
    // waits for those already holding it.
    setCallbackDelegate({});
    // A call on the link's thread that took the delegate before it was detached ends first,
    // and with it that thread's reference: the caller's own is then the last.
    while (telling_.load() != 0) std::this_thread::yield();
}

void KLIMClientManager::outputLog(const std::string& line) {
    tellDelegate([&line](KLIMClientCallbackDelegate& d) { d.imClientDidOutputLog(line); });
}

std::string KLIMClientManager::deviceIdentifier() {
    // Empty when the keychain yields no identifier.
    return KLKeyChain::gen_uuid().value_or("");
}

std::string KLIMClientManager::loginText(int32_t uid, const std::string& sessionId) {
    fnd::Json push = fnd::Json::object();
    auto token = fnd::UserDefaults::standard().stringForKey(KLUserDefaultsKeyOfRemoteNotiToken);
    // The push token is sent only when one is stored and non-empty, while "type" is always sent.
    if (token && !token->empty()) push["token"] = *token;
    push["type"] = "apns";

    fnd::Json record = fnd::Json::object();
    record["uid"] = uid;
    record["deviceid"] = deviceIdentifier();
    // The session id goes under "token" only when non-empty, so a login without a session leaves
    // the key out.
    if (!sessionId.empty()) record["token"] = sessionId;
    record["push"] = std::move(push);
    record["projectid"] = KLUdpConfig::currentAppProjectId();
    // Serialised with two-space indentation.
    return record.dump(2, ' ', false, fnd::Json::error_handler_t::replace);
}

void KLIMClientManager::loginWithUidSessionId(int32_t uid, const std::string& sessionId) {
    // The library takes an unsigned uid; a negative uid is never a signed-in one.
    KLUdpConfig::setupUid(uid > 0 ? static_cast<uint64_t>(uid) : 0);
    KLUdpConfig::setupCookie("session_id=" + sessionId);
    KLUdpConfig::setupUserAgent(KLLoginHelper::resetReqUseragentWithUidSession_id(uid, sessionId));
    // The uid, cookie and user agent are set before the login text is sent.
    imClient_->login(loginText(uid, sessionId));
}

void KLIMClientManager::logout() {
    // The client logs out before the uid and cookie are cleared.
    imClient_->logout();
    KLUdpConfig::setupUid(0);
    KLUdpConfig::setupCookie("");
    // Back to the anonymous agent: the signed-out session id must not travel with the
    // requests that follow.
    KLUdpConfig::setupUserAgent(KLLoginHelper::resetReqUseragentWithUidSession_id(0, ""));
    KLLoginHelper::clearUseragentCache();
}

void KLIMClientManager::networkChange() { imClient_->networkChange(); }

void KLIMClientManager::onNetStat(uint32_t state) {
    // Every state is written to the log, including those the switch ignores.
    outputLog(fnd::strprintf("😃😃😃😃😃😃😃😃😃😃😃😃登录回调=%u", state));
    // Each block posted below holds self, so the manager lives until the main thread runs it.
    auto self = shared_from_this();
    auto& main = fnd::RunLoop::main();
    auto& center = fnd::NotificationCenter::defaultCenter();
    switch (state) {
        // For state 0 the delegate hears imClientDidOk first, then the success and network-enabled
        // notifications are posted, all on the main thread.
        case 0:
            main.post([self, &center] {
                if (auto d = self->callbackDelegate()) d->imClientDidOk();
                center.post(KLUserDidUDPLoginSuccessNotification);
                center.post(KLIMClientNetworkEnableNotification);
            });
            break;
        case 1:
            // State 1 reaches the delegate on the calling thread, not through the main run loop.
            tellDelegate([](KLIMClientCallbackDelegate& d) { d.imClientDidTimeout(); });
            break;
        case 2:
            // State 2 posts, with no object, the same notification that onOtherLogin posts.
            main.post([&center] { center.post(KLUserDidExistForReqErrorNotification); });
            break;
        case 3:
            // The delegate clears the account first, so observers already find it gone.
            main.post([self, &center] {
                if (auto d = self->callbackDelegate()) d->imClientDidLoginOut();
                center.post(KLUserDidUDPExistSuccessNotification);
            });
            break;
        case 6:
            main.post([&center] {
                // State 6 posts that notification with kKLVersionTooLowTitle as its object,
                // wrapped in a shared string.
                center.post(KLUserDidExistForReqErrorNotification, std::make_shared<std::string>(kKLVersionTooLowTitle));
            });
            break;
        case 7:
            main.post([&center] { center.post(KLUserDidUDPExistFailNotification); });
            break;
        // Any other state is only logged.
        default:
            break;
    }
}

void KLIMClientManager::onMessage(const std::string& json, const im::PushAck& ack) {
    // json and ack are captured by reference, which holds because tellDelegate calls the delegate
    // before returning.
    tellDelegate([&](KLIMClientCallbackDelegate& d) { d.imClientDidReceiveMessage(json, ack); });
}

// The info argument is unused; the outcome matches state 2.
void KLIMClientManager::onOtherLogin(const std::string& /*info*/) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    fnd::RunLoop::main().post([&center] { center.post(KLUserDidExistForReqErrorNotification); });
}

void KLIMClientManager::applicationDidEnterBackgroundNoti() { imClient_->enterBackground(); }
void KLIMClientManager::applicationWillEnterForegroundNoti() { imClient_->enterForeground(); }
// Termination is passed to the client as entering the background.
void KLIMClientManager::applicationWillTerminateNoti() { imClient_->enterBackground(); }
