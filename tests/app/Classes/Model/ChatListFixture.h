/*
 * Gives the conversation-list and factory tests a gtest base fixture, plus static builders for
 * unsaved contacts, received messages and chat-list rows. SetUp and TearDown wrap each test in the
 * shared account manager's account state, closing the user-table database on both sides. A test
 * may call signOut and then signIn again mid-test to change that state. The row counters read the
 * current user's message and chat-list tables, and report -1 when a table or its count is
 * unavailable.
 */
#pragma once
// A signed-in account (uid 5, with customer-service seller info) and small builders for
// the conversation-list and factory tests.
#include <memory>
#include <optional>
#include <string>

#include "support/TestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
#include "KLMessageItem.h"

namespace chatlist_test {

class SignedInTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        // Called before signIn, so that a user-table database an earlier test left open is closed
        // before this test's account is set.
        KLDatabaseManager::closeUserTableDatabase();
        signIn(5);
    }
    void TearDown() override {
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vs::TestCase::TearDown();
    }

    // Installs a new account as the shared account. Passing withSeller=false leaves the seller
    // info unset, for tests that need an account without customer-service data.
    static void signIn(int32_t uid, bool withSeller = true) {
        auto account = std::make_shared<KLAccount>();
        account->setUid(uid);
        if (withSeller) {
            auto seller = std::make_shared<KLAccountSellerItem>();
            seller->setServiceUid(std::string("880"));
            seller->setServiceName(std::string("Service desk"));
            seller->setServiceLogo(std::string("http://h/service.png"));
            account->setSellerInfo(seller);
        }
        KLAccountManager::sharedAccountManager().setAccount(account);
    }
    static void signOut() {
        // Same order as TearDown: close the user tables first, then clear the account.
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
    }

    static std::shared_ptr<KLContactItem> contact(int64_t groupId, int64_t contactId, const std::string& nickname = "Ann") {
        auto c = std::make_shared<KLContactItem>();
        c->setGroupId(groupId);
        c->setContactId(contactId);
        c->setNickname(nickname);
        c->setAvatarUrl("http://h/" + nickname + ".png");
        return c;
    }

    // A received text message of conversation `chatId` from `fromId`.
    static std::shared_ptr<KLMessageItem> received(int64_t chatId, const std::string& text, const std::string& guid,
                                                   int64_t time = 100, int64_t fromId = 77) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(chatId);
        m->setFromId(fromId);
        m->setContent(text);
        m->setGuid(guid);
        // msgid is ten times the time, so time 100 gives msgid 1000, and a later message also gets
        // a larger id.
        m->setMsgid(time * 10);
        m->setMsgTime(time);
        m->setStatus(KLMessageStatusSent);
        return m;
    }

    // The defaults give an ordinary chat row with no unread messages, time 0 and contact 0.
    static std::shared_ptr<KLChatListItem> row(int64_t groupId, KLChatListCategoryType category = KLChatListCategoryChat,
                                               int32_t unread = 0, int64_t time = 0, int64_t contactId = 0) {
        auto r = std::make_shared<KLChatListItem>();
        r->setGroupId(groupId);
        r->setCategoryType(category);
        r->setUnReadCount(unread);
        r->setLastMsgTime(time);
        r->setContactId(contactId);
        return r;
    }

    // Returns -1 rather than 0 when the table cannot be obtained or its count fails, so a test can
    // tell an empty table from a missing one.
    static int64_t messageRows() {
        auto table = KLDatabaseManager::userTableOfMessage();
        return table ? table->count().value_or(-1) : -1;
    }
    static int64_t chatListRows() {
        auto table = KLDatabaseManager::userTableOfChatList();
        return table ? table->count().value_or(-1) : -1;
    }
};

}  // namespace chatlist_test
