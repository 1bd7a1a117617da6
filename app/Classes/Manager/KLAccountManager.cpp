#include "KLAccountManager.h"

#include "foundation/Scrub.h"
#include "kits/KLFileManagerHelper.h"
#include "DVSendMessageManager.h"
#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLMessageParserManager.h"

KLAccountManager& KLAccountManager::sharedAccountManager() {
    static KLAccountManager* manager = new KLAccountManager();
    return *manager;
}

KLAccountManager::KLAccountManager() {
    KLFileManagerHelper::setCurrentUidProvider([]() -> int64_t {
        auto account = KLAccountManager::currentAccount();
        return account ? static_cast<int64_t>(account->uid()) : 0;
    });
}

std::shared_ptr<KLAccount> KLAccountManager::currentAccount() { return sharedAccountManager().account(); }

std::shared_ptr<KLAccountSellerItem> KLAccountManager::currentAccountSeller() {
    auto account = currentAccount();
    return account ? account->sellerInfo() : nullptr;
}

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

void KLAccountManager::clearAccountInfo() { setAccount(nullptr); }

void KLAccountManager::exitAccount() {
    auto account = currentAccount();
    if (account && account->uid() != 0) {
        auto stored = std::make_shared<KLAccount>(*account);
        stored->setIsLogin(0);
        KLAccountDBHelper::insertOrReplaceAccount(stored);
    }
    // Before the database closes and the account goes: afterwards the rows could only be
    // written into nobody's store, or the next interpreter's.
    DVSendMessageManager::shared().failAllSendMessages();
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
    KLDatabaseManager::closeUserTableDatabase();
    sharedAccountManager().clearAccountInfo();
}
