/*
 * Implements the two store fixtures over the shared account and database managers. StoreTestCase
 * resets to signed out at both ends of a test, while SignedInTestCase signs in as kUid for the
 * test and signs out afterwards.
 */
#include "support/StoreTestSupport.h"

#include <memory>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"

namespace vs {

void StoreTestCase::SetUp() {
    TestCase::SetUp();
    // Runs after the base setup, so the reset happens once the test's fresh home is in place.
    reset();
}

void StoreTestCase::TearDown() {
    // Done before the base teardown so its run loop settling happens with no store open.
    reset();
    TestCase::TearDown();
}

void StoreTestCase::reset() {
    KLDatabaseManager::closeUserTableDatabase();
    KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
    KLAccountManager::sharedAccountManager().clearAccountInfo();
}

void StoreTestCase::signIn(int32_t uid) {
    auto account = std::make_shared<KLAccount>();
    account->setUid(uid);
    KLAccountManager::sharedAccountManager().setAccount(account);
}

void SignedInTestCase::SetUp() {
    TestCase::SetUp();
    signIn(kUid);
}

void SignedInTestCase::TearDown() {
    signOut();
    TestCase::TearDown();
}

void SignedInTestCase::signIn(int32_t uid) {
    // Closes the database before switching accounts, unlike StoreTestCase::signIn.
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
