/*
 * Keeps the process-wide signed-in account behind a mutex and moves it through sign-in, restore,
 * refresh and sign-out. setupAccountInfo and configLoginAccount fill it, from reply data or from
 * the stored row marked signed in. The refresh replaces it with a server copy that keeps the held
 * session, and stores the customer-service contact. exitAccount marks the stored row signed out
 * and stops per-user work before clearing it. Every write of the held account passes through
 * setAccount or updateAccountOfUid, so readers always get a whole account.
 */
#include "KLAccountManager.h"

#include "KLLocalizedString.h"
#include "foundation/Scrub.h"
#include "kits/KLFileManagerHelper.h"
#include "DVSendMessageManager.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageParserManager.h"
#include "KLRequestDeadline.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "kits/KLCrashReporter.h"

KLAccountManager& KLAccountManager::sharedAccountManager() {
    // The manager is allocated once and never deleted, so it stays usable even while static
    // objects are being destroyed at exit.
    static KLAccountManager* manager = new KLAccountManager();
    return *manager;
}

KLAccountManager::KLAccountManager() {
    // The provider is only stored here. It reads through the singleton later, and gives 0 when no
    // account is held.
    KLFileManagerHelper::setCurrentUidProvider([]() -> int64_t {
        auto account = KLAccountManager::currentAccount();
        return account ? static_cast<int64_t>(account->uid()) : 0;
    });
}

std::shared_ptr<KLAccount> KLAccountManager::currentAccount() { return sharedAccountManager().account(); }

int32_t KLAccountManager::currentUid() {
    auto account = currentAccount();
    return account ? account->uid() : 0;
}

std::shared_ptr<KLAccountSellerItem> KLAccountManager::currentAccountSeller() {
    auto account = currentAccount();
    return account ? account->sellerInfo() : nullptr;
}

// The caller gets its own shared_ptr, taken under the lock, so the account stays alive after
// another thread replaces it.
std::shared_ptr<KLAccount> KLAccountManager::account() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return account_;
}

void KLAccountManager::setAccount(std::shared_ptr<KLAccount> account) {
    // The session id travels in user agents, cookies and addresses, where no key names it:
    // the log scrubber masks it by value for as long as it is the current one.
    fnd::setScrubbedValue(fnd::ScrubbedValue::SessionId, account ? account->sessionId().value_or("") : "");
    std::lock_guard<std::mutex> lock(mutex_);
    account_ = std::move(account);
}

std::shared_ptr<KLAccount> KLAccountManager::updateAccountOfUid(int64_t uid,
                                                                const std::function<void(KLAccount&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing changes and nil is returned when no account is held, when uid is below 1, or when
    // uid is not the held account's.
    if (!account_ || uid < 1 || account_->uid() != uid) return nullptr;
    // The change runs on a copy, so readers holding the old pointer never see it half changed. A
    // null change still swaps in an identical copy.
    auto changed = std::make_shared<KLAccount>(*account_);
    if (change) change(*changed);
    account_ = changed;
    return changed;
}

void KLAccountManager::clearAccountInfo() { setAccount(nullptr); }

void KLAccountManager::exitAccount() {
    auto account = currentAccount();
    // With no account, or uid 0, nothing is stored, but everything below still runs.
    if (account && account->uid() != 0) {
        // The held account is copied, so it keeps its session until clearAccountInfo runs.
        auto stored = std::make_shared<KLAccount>(*account);
        stored->setIsLogin(0);
        // The session ends here: a stored copy could only be stolen, never used again.
        stored->setSessionId(std::nullopt);
        KLAccountDBHelper::insertOrReplaceAccount(stored);
    }
    // Before the database closes and the account goes: afterwards the rows could only be
    // written into nobody's store, or the next interpreter's.
    DVSendMessageManager::shared().failAllSendMessages();
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
    // The per-user database closes before the account is cleared.
    KLDatabaseManager::closeUserTableDatabase();
    sharedAccountManager().clearAccountInfo();
}

bool KLAccountManager::configLoginAccount() {
    // The first row with isLogin = 1 is taken; with none, the held account stays as it was.
    auto stored = KLAccountDBHelper::selectLoginAccount();
    if (!stored) return false;
    sharedAccountManager().setAccount(stored);
    return true;
}

namespace {

std::string keysOf(const fnd::Json& dict) {
    // For a non-object the result is its type name in parentheses. For an object with keys a and b
    // it is "[a,b]", with no values.
    if (!dict.is_object()) return std::string("(") + dict.type_name() + ")";
    std::string out = "[";
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        if (out.size() > 1) out += ",";
        out += it.key();
    }
    return out + "]";
}

int64_t nowWholeSeconds() { return static_cast<int64_t>(fnd::Clock::now()); }

// A missing or unparseable text gives 0.
int64_t integerValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    auto v = fnd::readInt64(fnd::Json(*text));
    return v.value_or(0);
}

// The customer-service contact, its conversation row and, the first time it is stored,
// its welcome message.
void storeServiceContact(const KLAccountSellerItem& seller) {
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(integerValue(seller.serviceGid()));
    contact->setContactId(integerValue(seller.serviceUid()));
    contact->setPhone(seller.servicePhone());
    contact->setNickname(seller.serviceName());
    contact->setAvatarUrl(seller.serviceLogo());

    // The existing row is read before the insert replaces it, so the code can tell whether the
    // contact was already stored.
    auto before = KLContactListDBHelper::selectContactWithGroupIdContactId(contact->groupId(), contact->contactId());
    KLContactListDBHelper::insertOrReplaceContact(contact);

    auto row = std::make_shared<KLChatListItem>();
    row->setGroupId(contact->groupId());
    row->setContactId(contact->contactId());
    row->setNickname(contact->nickname());
    row->setAvatarUrl(contact->avatarUrl());
    // The conversation row takes its name and avatar from the contact.
    KLChatListDBHelper::updateChatListInfo(row);

    // When the contact was already stored with a contactId above 0, the welcome message is not
    // added again.
    if (before && before->contactId() > 0) return;
    auto message = std::make_shared<KLMessageItem>();
    message->setMsgType(KLMessageTypeText);
    message->setChatId(contact->groupId());
    message->setFromId(contact->groupId());
    message->setIsMyMsg(false);
    message->setViewed(false);
    message->setIsRead(false);
    message->setStatus(KLMessageStatusSent);
    message->setMsgTime(nowWholeSeconds());
    message->setContent(KLLocalizedString(KLWelcomeMessageKey));
    message->setGuid(std::string(KLWelcomeMessageGuid));
    // The fixed guid is deleted first, so storing again leaves only one welcome message.
    KLMessageDBHelper::deleteMessageWithGuid(message->guid());
    KLMessageDBHelper::insertMessage(message);
    // The welcome message is also recorded in the conversation list, so the conversation shows it.
    KLChatListDBHelper::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(message, 1, 0);
}

}  // namespace

void KLAccountManager::setupAccountInfo(const fnd::Json& dict) {
    auto account = KLAccount::accountWithJson(dict);
    // No account, or uid 0 or below, leaves the held account as it was. Only the data's keys are
    // logged, and the crash reporter identifier is reset to "0".
    if (!account || account->uid() <= 0) {
        KLLogError("登录成功解析用户信息错误！=%s", keysOf(dict).c_str());
        kits::KLCrashReporter::shared().setUserIdentifier("0");
        return;
    }
    account->setIsLogin(1);
    account->setLoginTime(nowWholeSeconds());
    // The account is held before it is stored, and it is stored with isLogin 1 and the current
    // time, so configLoginAccount finds it on the next start.
    sharedAccountManager().setAccount(account);
    KLAccountDBHelper::insertOrReplaceAccount(account);
    kits::KLCrashReporter::shared().setUserIdentifier(std::to_string(account->uid()));
}

void KLAccountManager::reqCurrentUserInfoComplicationBlock(KLUserInfoCompletion completion) {
    auto held = currentAccount();
    if (!held || held->uid() <= 0) {
        if (completion) completion(false);
        return;
    }
    // The uid is captured at request time. A reply is accepted only when both the held account and
    // the reply still match it.
    const int32_t uid = held->uid();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kKLGetUserInfoInterface, fnd::Json::object(),
        [uid, completion](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            // A failed request reports false and leaves everything unchanged.
            if (state != 0) {
                if (completion) completion(false);
                return;
            }
            auto current = currentAccount();
            auto fresh = KLAccount::accountWithJson(data);
            // A reply for someone else (or a sign-out or another sign-in meanwhile) must not
            // become the held account.
            if (!fresh || !current || current->uid() != uid || fresh->uid() != uid) {
                KLLogError("user info refused: reply for uid %d, signed in %d", fresh ? fresh->uid() : 0,
                           current ? current->uid() : 0);
                if (completion) completion(false);
                return;
            }
            // The session, login flag and login time are kept from the held account; the reply's
            // values for them are not used.
            fresh->setSessionId(current->sessionId());
            fresh->setIsLogin(current->isLogin());
            fresh->setLoginTime(current->loginTime());
            KLAccountDBHelper::updateAccountInfo(fresh);
            sharedAccountManager().setAccount(fresh);
            // The contact, its conversation row and the welcome message are stored only when
            // serviceUid is present and not empty.
            if (auto seller = fresh->sellerInfo(); seller && seller->serviceUid() && !seller->serviceUid()->empty())
                storeServiceContact(*seller);
            fnd::NotificationCenter::defaultCenter().post(KLUserProfileDidChangedNotification, nullptr);
            if (completion) completion(true);
        });
}
