#include "support/StoreTestSupport.h"

#include <memory>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"

namespace vs {

void SignedInTestCase::SetUp() {
    TestCase::SetUp();
    signIn(kUid);
}

void SignedInTestCase::TearDown() {
    signOut();
    TestCase::TearDown();
}

void SignedInTestCase::signIn(int32_t uid) {
    KLDatabaseManager::closeUserTableDatabase();
    auto account = std::make_shared<KLAccount>();
    account->setUid(uid);
    KLAccountManager::sharedAccountManager().setAccount(account);
}

void SignedInTestCase::signOut() {
    KLDatabaseManager::closeUserTableDatabase();
    KLAccountManager::sharedAccountManager().clearAccountInfo();
}

}  // namespace vs
