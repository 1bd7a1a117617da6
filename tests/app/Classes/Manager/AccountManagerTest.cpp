// The account manager against the embedded service: restore, set-up, sign-out and the
// refresh with its service contact and welcome message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLKeyChain.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLRequestDeadline.h"
#include "app/Classes/Network/UdpTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/KeyChain.h"
#include "foundation/NotificationCenter.h"
#include "kits/KLCrashReporter.h"
#include "service/AccountHandlers.h"
#include "ui/Device.h"

namespace {

// Fixture on the embedded service: every test starts and ends with no account held, and TearDown
// turns the vendor identifier back on, since one test switches it off and could fail before
// restoring it.
class AccountManagerTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        // Signing out comes before emptying the table because exitAccount writes the held
        // account's row back, as the sign-out test shows; in the other order a leftover row could
        // reappear.
        KLAccountManager::exitAccount();
        // The common database outlives a test's home: start from an empty account table.
        KLDatabaseManager::commonTableOfAccount()->remove();
    }
    void TearDown() override {
        KLAccountManager::exitAccount();
        ui::Device::currentDevice().setIdentifierForVendorAvailable(true);
        vstest::ServiceTest::TearDown();
    }

    // Signs in as the service's first user with its session, as a sign-in would.
    std::shared_ptr<KLAccount> signInFirstUser() {
        // presentSession gives a user with a live session; the service's profile for that uid gets
        // the session under "session_id", the shape setupAccountInfo reads. The profile is
        // dereferenced, so the user must exist.
        svc::User u = presentSession();
        fnd::Json data = *service->accounts().profile(u.uid);
        data["session_id"] = u.session;
        KLAccountManager::setupAccountInfo(data);
        return KLAccountManager::currentAccount();
    }

    // Runs one refresh and waits for its completion.
    std::optional<bool> refresh(double advance = 0) {
        // result stays empty until the completion runs, so has_value separates finished from
        // unfinished; if waitFor gives up, nullopt comes back and the caller's comparison fails.
        std::optional<bool> result;
        KLAccountManager::reqCurrentUserInfoComplicationBlock([&](bool ok) { result = ok; });
        // When advance is set the reply is withheld: wait until the request was sent, let 0.3 s of
        // real time pass, then move the virtual clock past the deadline so the completion runs
        // with false. The withheld case passes deadlineSeconds() + 0.1.
        if (advance > 0) {
            waitFor([&] { return service->requestCount(kKLGetUserInfoInterface) > 0; });
            // The predicate is never true, so this only spends the 0.3 s timeout.
            waitFor([] { return false; }, 0.3);  // the withheld reply arrives and is dropped
            fnd::Clock::advance(advance);
        }
        waitFor([&] { return result.has_value(); });
        return result;
    }

    // Returns the chat list row with group id 80001, or null when the list can't be read or holds
    // no such row.
    static std::shared_ptr<KLChatListItem> serviceRow() {
        auto rows = KLChatListDBHelper::selectChatList();
        if (!rows) return nullptr;
        for (auto& r : *rows)
            if (r->groupId() == 80001) return r;
        return nullptr;
    }
};

TEST_F(AccountManagerTest, RestoreFindsTheSignedInRowOnly) {
    // An empty account table restores nothing; after one row with isLogin 1 and a session is
    // inserted, restoring succeeds and holds uid 42.
    EXPECT_FALSE(KLAccountManager::configLoginAccount());
    EXPECT_EQ(KLAccountManager::currentAccount(), nullptr);

    auto row = std::make_shared<KLAccount>();
    row->setUid(42);
    row->setIsLogin(1);
    row->setSessionId(std::string("s"));
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(row));
    EXPECT_TRUE(KLAccountManager::configLoginAccount());
    ASSERT_NE(KLAccountManager::currentAccount(), nullptr);
    EXPECT_EQ(KLAccountManager::currentAccount()->uid(), 42);
}

TEST_F(AccountManagerTest, ChangesReplaceTheHeldAccountWithAChangedCopy) {
    auto row = std::make_shared<KLAccount>();
    row->setUid(42);
    // Statuses 2 and 1 serve only to tell the original from the changed copy.
    row->setServiceStatus(static_cast<KLServiceStatus>(2));
    KLAccountManager::sharedAccountManager().setAccount(row);
    // What a reader on another thread took before the change stays whole and unchanged.
    auto taken = KLAccountManager::currentAccount();
    auto changed = KLAccountManager::sharedAccountManager().updateAccountOfUid(
        42, [](KLAccount& a) { a.setServiceStatus(static_cast<KLServiceStatus>(1)); });
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(KLAccountManager::currentAccount(), changed);
    EXPECT_NE(changed, taken);
    EXPECT_EQ(static_cast<int>(taken->serviceStatus()), 2);
    EXPECT_EQ(static_cast<int>(changed->serviceStatus()), 1);
    EXPECT_EQ(changed->uid(), 42);
    // Another interpreter's change, or none signed in, changes nothing.
    bool ran = false;
    // Uid 43 doesn't match the held 42: the callback never runs and null comes back.
    EXPECT_EQ(KLAccountManager::sharedAccountManager().updateAccountOfUid(43, [&](KLAccount&) { ran = true; }), nullptr);
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    // With nothing held even the matching uid returns null; the single check of ran covers both
    // refusals.
    EXPECT_EQ(KLAccountManager::sharedAccountManager().updateAccountOfUid(42, [&](KLAccount&) { ran = true; }), nullptr);
    EXPECT_FALSE(ran);
}

TEST_F(AccountManagerTest, UnusableSetUpDataHoldsAndStoresNothing) {
    struct Case {
        const char* name;
        fnd::Json data;
    };
    // The user id counts as missing at 0 just as when absent. The crash reporter's identifier is
    // set to "stale" before each case, so reading "0" afterwards shows the rejection still resets
    // it.
    const Case cases[] = {
        {"not an object", fnd::Json("text")},
        {"null", fnd::Json()},
        {"no user id", fnd::Json{{"session_id", "secret-session"}, {"nickname", "x"}}},
        {"user id 0", fnd::Json{{"user_id", 0}, {"session_id", "secret-session"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kits::KLCrashReporter::shared().setUserIdentifier("stale");
        KLAccountManager::setupAccountInfo(c.data);
        EXPECT_EQ(KLAccountManager::currentAccount(), nullptr);
        EXPECT_EQ(KLAccountDBHelper::selectLastLoginAccount(), nullptr);
        EXPECT_EQ(kits::KLCrashReporter::shared().userIdentifier(), "0");
    }
}

TEST_F(AccountManagerTest, SetUpThenSignOutLeavesARowWithoutSession) {
    // The virtual clock's fraction is dropped: 1700000123.75 is stored as a login time of
    // 1700000123.
    useVirtualClock(1700000123.75);
    auto account = signInFirstUser();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->isLogin(), 1);
    EXPECT_EQ(account->loginTime(), 1700000123);
    EXPECT_EQ(kits::KLCrashReporter::shared().userIdentifier(), std::to_string(account->uid()));

    KLAccountManager::exitAccount();
    EXPECT_EQ(KLAccountManager::currentAccount(), nullptr);
    EXPECT_FALSE(KLAccountManager::configLoginAccount());
    auto stored = KLAccountDBHelper::selectLastLoginAccount();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->isLogin(), 0);
    EXPECT_EQ(stored->loginTime(), 1700000123);
    // After sign-out the session may be either absent or empty; both pass.
    EXPECT_FALSE(stored->sessionId().has_value() && !stored->sessionId()->empty());

    // Nobody held: nothing is written.
    KLAccountManager::exitAccount();
    EXPECT_EQ(KLAccountDBHelper::selectLastLoginAccount()->uid(), stored->uid());
}

TEST_F(AccountManagerTest, RefreshWhileSignedOutSendsNothing) {
    // Signed out, the completion gets false and no user-info request reaches the service.
    EXPECT_EQ(refresh(), std::optional<bool>(false));
    EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), 0u);
}

TEST_F(AccountManagerTest, FirstRefreshStoresTheServiceContactAndOneWelcome) {
    auto before = signInFirstUser();
    ASSERT_NE(before, nullptr);
    int notified = 0;
    // Counts profile-change notifications; one refresh must post exactly one.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        KLUserProfileDidChangedNotification, [&](const fnd::Notification&) { ++notified; });

    ASSERT_EQ(refresh(), std::optional<bool>(true));
    EXPECT_EQ(notified, 1);
    auto contact = KLContactListDBHelper::selectContactWithGroupIdContactId(80001, 90001);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->nickname(), std::optional<std::string>("Vesparin客服"));
    auto welcome = KLMessageDBHelper::selectMessageWithGuid(std::string(KLWelcomeMessageGuid));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->chatId(), 80001);
    ASSERT_NE(serviceRow(), nullptr);
    EXPECT_EQ(serviceRow()->unReadCount(), 1);

    // Kept from the held account: session, login flag and time.
    auto after = KLAccountManager::currentAccount();
    EXPECT_EQ(after->sessionId(), before->sessionId());
    EXPECT_EQ(after->isLogin(), 1);
    EXPECT_EQ(after->loginTime(), before->loginTime());

    // A second refresh keeps the unread count at 1 and chat 80001 at one message: the welcome,
    // found by its fixed guid, is not stored twice.
    ASSERT_EQ(refresh(), std::optional<bool>(true));
    EXPECT_EQ(serviceRow()->unReadCount(), 1);
    EXPECT_EQ(KLMessageDBHelper::selectMessageListWithChatIdOffset(80001, 0)->size(), 1u);
    // The observer captures the local counter, so it is removed before the test's locals go.
    token.remove();
}

TEST_F(AccountManagerTest, RefusedRefreshesChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(svc::LocalService&)> script;
        double advance;
    };
    // Four refusals: a failure reply, a reply for uid 777, a reply without a uid, and a withheld
    // reply whose case moves the clock 0.1 s past the deadline.
    const Case cases[] = {
        {"failure", [](svc::LocalService& s) { s.answerInterface(kKLGetUserInfoInterface, svc::Reply::fail(500, "x")); }, 0},
        {"foreign uid",
         [](svc::LocalService& s) {
             s.answerInterface(kKLGetUserInfoInterface, svc::Reply::ok({{"user_id", 777}, {"nickname", "other"}}));
         },
         0},
        {"no uid", [](svc::LocalService& s) { s.answerInterface(kKLGetUserInfoInterface, svc::Reply::ok({{"nickname", "n"}})); }, 0},
        {"withheld", [](svc::LocalService& s) { s.answerInterface(kKLGetUserInfoInterface, svc::Reply::fail(10002, "")); },
         KLRequestDeadline::deadlineSeconds() + 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the withheld case needs the virtual clock, which refresh(advance) moves.
        if (c.advance > 0) useVirtualClock();
        auto before = signInFirstUser();
        // Dropping earlier scripts leaves this case's answer the only one the service gives.
        service->clearScripts();
        c.script(*service);
        EXPECT_EQ(refresh(c.advance), std::optional<bool>(false));
        // Same pointer: a refused refresh neither replaces nor copies the held account.
        EXPECT_EQ(KLAccountManager::currentAccount(), before);
        EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(std::string(KLWelcomeMessageGuid)), nullptr);
        // Signing out lets the next case sign in afresh.
        KLAccountManager::exitAccount();
    }
}

TEST_F(AccountManagerTest, RefreshWithoutSellerStoresNoContact) {
    auto account = signInFirstUser();
    // With sellerInfo null the refresh still takes the new nickname but stores neither the contact
    // nor its chat row.
    auto body = fnd::Json{{"uid", static_cast<uint64_t>(account->uid())}, {"sellerInfo", nullptr}, {"nickname", "新名字"}};
    ASSERT_EQ(service->accounts().editUser(body), "");
    ASSERT_EQ(refresh(), std::optional<bool>(true));
    EXPECT_EQ(KLAccountManager::currentAccount()->nickname(), std::optional<std::string>("新名字"));
    EXPECT_EQ(KLContactListDBHelper::selectContactWithGroupIdContactId(80001, 90001), nullptr);
    EXPECT_EQ(serviceRow(), nullptr);
}

TEST_F(AccountManagerTest, DeviceIdentifierIsStableLowerCaseAndPrivate) {
    // gen_uuid gives 36 characters with no upper case, and the same value again after a sign-in
    // and sign-out.
    auto first = KLKeyChain::gen_uuid();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 36u);
    for (char c : *first) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    signInFirstUser();
    KLAccountManager::exitAccount();
    EXPECT_EQ(KLKeyChain::gen_uuid(), first);

    struct stat st{};
    ASSERT_EQ(::stat(fnd::KeyChain::filePath().c_str(), &st), 0);
    // The keychain file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The item keeps the case it was written in.
    auto stored = fnd::KeyChain::passwordForServiceAccount("com.kelvor.vesparin", "user");
    ASSERT_TRUE(stored.has_value());
    // Both are 36 characters yet differ, so what gen_uuid returns is not the stored text as it
    // stands.
    EXPECT_NE(*stored, *first);
    EXPECT_EQ(stored->size(), 36u);
}

TEST_F(AccountManagerTest, NoVendorIdentifierGivesNilAndStoresNothing) {
    // With no vendor identifier gen_uuid gives nullopt and the keychain file is never created.
    ui::Device::currentDevice().setIdentifierForVendorAvailable(false);
    EXPECT_EQ(KLKeyChain::gen_uuid(), std::nullopt);
    EXPECT_FALSE(vs::fileExists(fnd::KeyChain::filePath()));
}

}  // namespace
