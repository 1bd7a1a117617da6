#pragma once
// Holds the signed-in interpreter's account for the whole process. Every other part of the
// app reaches the current account only through `currentAccount()`; no account, or a uid
// below 1, counts as signed out.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/Json.h"

// Posted (object nil) on the main thread by the sign-in page once a login has handed its
// account over. Declared here, beside the account it announces, so that the data layer can
// observe it without knowing the page.
inline constexpr const char* KLUserDidLoginSuccessNotification = "KLUserDidLoginSuccessNotification";
// Posted (object nil) on the main thread after every successful refresh.
inline constexpr const char* KLUserProfileDidChangedNotification = "KLUserProfileDidChangedNotification";
// The fixed guid of the customer service's welcome message (one per user database).
inline constexpr const char* KLWelcomeMessageGuid = "qwjkidhslbiweqwjkldsopemchdiemck";
inline constexpr const char* KLWelcomeMessageKey =
    "您好，欢迎使用Vesparin，我是您的专属客服，在使用过程中如有什么问题可随时与我进行沟通！";
inline constexpr const char* kKLGetUserInfoInterface = "translate.Interpreter.User.getUserInfo";

// YES when the refresh succeeded.
using KLUserInfoCompletion = std::function<void(bool)>;

class KLAccount;
class KLAccountSellerItem;

class KLAccountManager {
public:
    // The singleton; its first creation also tells the file-path helper how to find the
    // current uid.
    static KLAccountManager& sharedAccountManager();

    // The held account, or nil. Callable from any thread.
    static std::shared_ptr<KLAccount> currentAccount();
    // The held account's uid; 0 when signed out. Callable from any thread.
    static int32_t currentUid();
    // The held account's seller info, nil when signed out or not set.
    static std::shared_ptr<KLAccountSellerItem> currentAccountSeller();

    std::shared_ptr<KLAccount> account() const;
    void setAccount(std::shared_ptr<KLAccount> account);
    // The one way to change the held account: `change` runs on a copy of it, which then
    // replaces it, all under the holder's lock, so a reader on another thread keeps the
    // whole account it took and never sees one half changed. Only when the held account is
    // the one of `uid` (a sign-out or another sign-in meanwhile changes nothing). Returns
    // the new held account, or nil when nothing changed.
    std::shared_ptr<KLAccount> updateAccountOfUid(int64_t uid, const std::function<void(KLAccount&)>& change);
    // Sets the held account to nil.
    void clearAccountInfo();

    // Signs the interpreter out on this device, in this order: the stored account is marked
    // signed out; messages still waiting in the send lines are stored as failed in this
    // interpreter's own database and reported; the incoming parser stops; the per-user
    // database closes; the account is cleared.
    static void exitAccount();

    // Restore at start: the stored row marked signed in becomes the held account (YES);
    // none leaves everything as it is (NO).
    static bool configLoginAccount();
    // Set-up after sign-in from the sign-in reply's data. Data that gives no account with a
    // uid above 0 holds and stores nothing (the error is logged with the data's keys only:
    // its values carry the session).
    static void setupAccountInfo(const fnd::Json& dict);
    // Refresh from the service ("translate.Interpreter.User.getUserInfo", main thread): the
    // profile is stored (the session, login flag and time kept), the customer-service
    // contact and, the first time, its welcome message stored, then
    // "KLUserProfileDidChangedNotification" and YES. Signed out: NO at once, nothing sent.
    // A reply for another uid than the signed-in one, or none, is refused (NO, nothing
    // changes). A request that gets no answer ends at the request deadline with NO.
    static void reqCurrentUserInfoComplicationBlock(KLUserInfoCompletion completion);

private:
    KLAccountManager();
    KLAccountManager(const KLAccountManager&) = delete;
    KLAccountManager& operator=(const KLAccountManager&) = delete;

    mutable std::mutex mutex_;   // guards account_: read from every thread
    std::shared_ptr<KLAccount> account_;
};
