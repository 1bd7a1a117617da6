/*
 * Tests the contact and branch storage helper against the signed-in user's database. Contacts are
 * keyed by partner and conversation, branches are listed by sort, search keys are derived from
 * nicknames, and server JSON is mapped onto items. Each test builds unsaved items with the contact
 * and branch builders and writes them through the helper's static methods. It then reads them back
 * through contactKeys and branches, which reduce the stored rows to comparable pairs. A final test
 * checks that after signOut every write fails and every read comes back empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Json.h"
#include "support/StoreTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLContactListBranchItem.h"
#include "KLContactListDBHelper.h"
#include "KLDatabaseManager.h"

namespace {

using Helper = KLContactListDBHelper;
using Text = std::optional<std::string>;

class ContactListDBHelperTest : public vs::SignedInTestCase {
protected:

    // Only the partner, the conversation and the nickname are set. Setting the nickname is also
    // what fills the two search keys, as the nickname test checks.
    static std::shared_ptr<KLContactItem> contact(int64_t contactId, int64_t groupId, const char* name = "n") {
        auto c = std::make_shared<KLContactItem>();
        c->setContactId(contactId);
        c->setGroupId(groupId);
        c->setNickname(std::string(name));
        return c;
    }
    static std::shared_ptr<KLContactListBranchItem> branch(int32_t id, int32_t sort, bool selected = false,
                                                           const char* name = "b") {
        // Selection defaults to false, so the selection tests set it explicitly.
        auto b = std::make_shared<KLContactListBranchItem>();
        b->setBranchId(id);
        b->setSort(sort);
        b->setIsSelected(selected);
        b->setBranchName(std::string(name));
        return b;
    }
    // (contactId, groupId) of every stored contact, in table order.
    static std::vector<std::pair<int64_t, int64_t>> contactKeys() {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : Helper::selectContactList()) out.emplace_back(c->contactId(), c->groupId());
        return out;
    }
    // (branchId, isSelected) of every branch, highest sort first.
    static std::vector<std::pair<int32_t, bool>> branches() {
        std::vector<std::pair<int32_t, bool>> out;
        for (const auto& b : Helper::selectContactBranchs()) out.emplace_back(b->branchId(), b->isSelected());
        return out;
    }
};

// Each case gives a nickname with its expected full key and initials. Chinese characters become
// lowercase pinyin and Latin letters pass through unchanged. Per the cases, a name that starts
// with Latin letters gets no initials: "Tom张" gives "Tomzhang" and "". A null or empty name leaves
// both keys as empty strings, not null.
TEST_F(ContactListDBHelperTest, NicknameRecomputesTheSearchKeys) {
    struct Case {
        Text nickname;
        const char* full;
        const char* head;
    };
    const std::vector<Case> cases = {
        {"张三", "zhangsan", "zs"},
        {"绿", "lv", "l"},
        {"Customer", "Customer", ""},
        {"Tom张", "Tomzhang", ""},
        {"李Lee", "liLee", "l"},
        {"", "", ""},
        {std::nullopt, "", ""},
    };
    // Returns true only if the nickname and both keys all match the case.
    auto check = [&](const Case& c) {
        KLContactItem item;
        item.setNickname(std::string("旧名"));  // keys of an earlier name must not survive
        item.setNickname(c.nickname);
        return item.nickname() == c.nickname && item.mSearchPinYin() == Text(c.full) &&
               item.mSearchPinYinHead() == Text(c.head);
    };
    for (const auto& c : cases) EXPECT_TRUE(check(c)) << c.nickname.value_or("<nil>");

    // Contacts are filled on the main thread and loaded on the store's: both at once agree.
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) wrong[t] += !check(cases[(i + t) % cases.size()]);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
}

// The server keys customer_uid, cs_id, phone and c_name fill the contact id, the conversation id,
// the phone and the nickname. Mapping the name also computes both pinyin keys.
TEST_F(ContactListDBHelperTest, ServerKeysFillTheContact) {
    KLContactItem c;
    KLContactItem::jsonMapping().apply(
        c, fnd::Json{{"customer_uid", 7}, {"cs_id", 9}, {"phone", "13800000000"}, {"c_name", "张三"}});
    EXPECT_EQ(c.contactId(), 7);
    EXPECT_EQ(c.groupId(), 9);
    EXPECT_EQ(c.phone(), Text("13800000000"));  // not the conversation id
    EXPECT_EQ(c.mSearchPinYin(), Text("zhangsan"));
    EXPECT_EQ(c.mSearchPinYinHead(), Text("zs"));
}

// Writing partner 1 in conversation 10 twice leaves one row holding the later values, keys
// included. Partner 1 in conversation 11 gets a row of its own.
TEST_F(ContactListDBHelperTest, OneRowPerPartnerAndConversation) {
    ASSERT_TRUE(Helper::insertOrReplaceContact(contact(1, 10, "张三")));
    auto later = contact(1, 10, "李四");
    later->setAvatarUrl(std::string("https://h/a.png"));
    later->setPhone(std::string("400"));
    ASSERT_TRUE(Helper::insertOrReplaceContact(later));
    ASSERT_TRUE(Helper::insertOrReplaceContact(contact(1, 11, "王五")));  // same partner, other conversation

    EXPECT_EQ(contactKeys(), (std::vector<std::pair<int64_t, int64_t>>{{1, 10}, {1, 11}}));
    // The builder takes the partner first, but this lookup takes the conversation first.
    auto row = Helper::selectContactWithGroupIdContactId(10, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nickname(), Text("李四"));
    EXPECT_EQ(row->avatarUrl(), Text("https://h/a.png"));
    EXPECT_EQ(row->phone(), Text("400"));
    EXPECT_EQ(row->mSearchPinYin(), Text("lisi"));
    EXPECT_EQ(row->mSearchPinYinHead(), Text("ls"));
    EXPECT_FALSE(Helper::selectContactWithGroupIdContactId(1, 10));  // arguments are (conversation, partner)
    EXPECT_FALSE(Helper::insertOrReplaceContact(nullptr));
}

// A row read back keeps the key columns it was written with, even when they do not match its
// nickname.
TEST_F(ContactListDBHelperTest, LoadedContactKeepsItsStoredKeys) {
    auto c = contact(3, 30, "张三");
    c->setMSearchPinYin(std::string("stored-full"));  // set directly: not recomputed
    c->setMSearchPinYinHead(std::string("stored-head"));
    ASSERT_TRUE(Helper::insertOrReplaceContact(c));
    auto row = Helper::selectContactWithGroupIdContactId(30, 3);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nickname(), Text("张三"));
    EXPECT_EQ(row->mSearchPinYin(), Text("stored-full"));
    EXPECT_EQ(row->mSearchPinYinHead(), Text("stored-head"));
}

// insertContactList replaces a row with the same key, as the rename of (3, 12) shows.
// deleteContactListWithList matches on the partner alone, so removing partner 1 clears both of its
// conversations. An empty list succeeds and removes nothing.
TEST_F(ContactListDBHelperTest, ListWritesAndDeletingAPartnerEverywhere) {
    ASSERT_TRUE(Helper::insertContactList({contact(1, 10), contact(2, 10), contact(1, 11), contact(3, 12)}));
    ASSERT_TRUE(Helper::insertContactList({contact(3, 12, "again")}));
    EXPECT_EQ(Helper::selectContactWithGroupIdContactId(12, 3)->nickname(), Text("again"));

    EXPECT_TRUE(Helper::deleteContactListWithList({}));
    EXPECT_EQ(contactKeys().size(), 4u);
    EXPECT_TRUE(Helper::deleteContactListWithList({contact(1, 999)}));  // the conversation does not matter
    EXPECT_EQ(contactKeys(), (std::vector<std::pair<int64_t, int64_t>>{{2, 10}, {3, 12}}));
    // A null element fails the whole list and deletes nothing.
    EXPECT_FALSE(Helper::deleteContactListWithList({contact(2, 10), nullptr}));
    EXPECT_EQ(contactKeys().size(), 2u);

    // Emptying the whole table reports success.
    EXPECT_TRUE(Helper::deleteContactList());
    EXPECT_TRUE(contactKeys().empty());
}

// Branches come back highest sort first, so sorts 5, 9 and 1 give the order 2, 1, 3. insertBranch
// with sort 20 replaces branch 1 and moves it to the front. Selecting a branch clears the others:
// after selecting 2 and then 3, only 3 is selected.
TEST_F(ContactListDBHelperTest, BranchesReplaceSelectAndDelete) {
    ASSERT_TRUE(Helper::insertContactBranchs({branch(1, 5), branch(2, 9), branch(3, 1)}));
    EXPECT_EQ(branches(), (std::vector<std::pair<int32_t, bool>>{{2, false}, {1, false}, {3, false}}));

    ASSERT_TRUE(Helper::insertBranch(branch(1, 20, false, "renamed")));
    EXPECT_EQ(Helper::selectBranchWithBranchId(1)->branchName(), Text("renamed"));
    EXPECT_EQ(branches().front().first, 1);

    ASSERT_TRUE(Helper::updateBranchSelected(branch(2, 0, true)));
    ASSERT_TRUE(Helper::updateBranchSelected(branch(3, 0, true)));
    EXPECT_EQ(branches(), (std::vector<std::pair<int32_t, bool>>{{1, false}, {2, false}, {3, true}}));
    ASSERT_TRUE(Helper::updateBranchSelected(branch(3, 0, false)));
    EXPECT_EQ(branches(), (std::vector<std::pair<int32_t, bool>>{{1, false}, {2, false}, {3, false}}));
    // The selection writes only the flag: the stored sort and name stay.
    EXPECT_EQ(Helper::selectBranchWithBranchId(2)->sort(), 9);

    // A list with a repeated id is refused whole and the stored branches stay.
    EXPECT_FALSE(Helper::insertContactBranchs({branch(7, 1), branch(7, 2)}));
    EXPECT_EQ(branches().size(), 3u);

    EXPECT_TRUE(Helper::deleteBranchWithBranchId(2));
    EXPECT_FALSE(Helper::selectBranchWithBranchId(2));
    EXPECT_TRUE(Helper::deleteBranchWithBranchId(42));  // no match is a success
    EXPECT_TRUE(Helper::insertContactBranchs({}));       // replaces with nothing
    EXPECT_TRUE(branches().empty());
    // One branch is added first, so the table-wide delete is checked against a table that is not
    // empty.
    ASSERT_TRUE(Helper::insertBranch(branch(4, 1)));
    EXPECT_TRUE(Helper::deleteContactBranchs());
    EXPECT_TRUE(branches().empty());
}

// Once signed out, every write and delete returns false, even for an empty list. Every read
// returns an empty list or null.
TEST_F(ContactListDBHelperTest, SignedOutDoesNothing) {
    ASSERT_TRUE(Helper::insertOrReplaceContact(contact(1, 10)));
    signOut();
    EXPECT_FALSE(Helper::insertOrReplaceContact(contact(2, 10)));
    EXPECT_FALSE(Helper::selectContactWithGroupIdContactId(10, 1));
    EXPECT_TRUE(Helper::selectContactList().empty());
    EXPECT_FALSE(Helper::insertContactList({contact(2, 10)}));
    EXPECT_FALSE(Helper::deleteContactList());
    EXPECT_FALSE(Helper::deleteContactListWithList({}));
    EXPECT_FALSE(Helper::insertBranch(branch(1, 1)));
    EXPECT_FALSE(Helper::insertContactBranchs({}));
    EXPECT_FALSE(Helper::updateBranchSelected(branch(1, 1)));
    EXPECT_TRUE(Helper::selectContactBranchs().empty());
    EXPECT_FALSE(Helper::selectBranchWithBranchId(1));
    EXPECT_FALSE(Helper::deleteContactBranchs());
    EXPECT_FALSE(Helper::deleteBranchWithBranchId(1));
}

}  // namespace
