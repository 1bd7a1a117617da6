#pragma once
// Holds the signed-in interpreter's account for the whole process. Every other part of the
// app reaches the current account only through `currentAccount()`; no account, or a uid
// below 1, counts as signed out.
#include <functional>
#include <memory>
#include <mutex>

class KLAccount;
class KLAccountSellerItem;

inline constexpr const char* KLUserProfileDidChangedNotification = "KLUserProfileDidChangedNotification";
inline constexpr const char* kKLGetUserInfoInterface = "translate.Interpreter.User.getUserInfo";

class KLAccountManager {
public:
    // The singleton; its first creation also tells the file-path helper how to find the
    // current uid.
    static KLAccountManager& sharedAccountManager();

    // The held account, or nil. Callable from any thread.
    static std::shared_ptr<KLAccount> currentAccount();
    // The held account's seller info, nil when signed out or not set.
    static std::shared_ptr<KLAccountSellerItem> currentAccountSeller();

    // Refreshes the signed-in interpreter's profile from the service
    // ("translate.Interpreter.User.getUserInfo"): stores it, keeps the session, stores the
    // customer-service contact, posts "KLUserProfileDidChangedNotification", then calls
    // `block` (when given) with YES; NO when signed out or when the request fails. Main thread.
    static void reqCurrentUserInfoComplicationBlock(std::function<void(bool)> block);

    std::shared_ptr<KLAccount> account() const;
    void setAccount(std::shared_ptr<KLAccount> account);
    // Sets the held account to nil.
    void clearAccountInfo();

    // Signs the interpreter out on this device, in this order: the stored account is marked
    // signed out; messages still waiting in the send lines are stored as failed in this
    // interpreter's own database and reported; the incoming parser stops; the per-user
    // database closes; the account is cleared.
    static void exitAccount();

private:
    KLAccountManager();
    KLAccountManager(const KLAccountManager&) = delete;
    KLAccountManager& operator=(const KLAccountManager&) = delete;

    mutable std::mutex mutex_;   // guards account_: read from every thread
    std::shared_ptr<KLAccount> account_;
};
