#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatListFixture.h"
#include "KLChatListDBHelper.h"
#include "KLContactListDBHelper.h"
#include "KLNoticeMessageItem.h"

namespace {

using H = KLChatListDBHelper;
using Text = std::optional<std::string>;

class ChatListDBHelperTest : public chatlist_test::SignedInTest {
protected:
    static std::shared_ptr<KLChatListItem> chatRow(int64_t groupId) { return H::selectChatListItemWithContactId(groupId); }

    static std::vector<int64_t> listedGroups() {
        std::vector<int64_t> out;
        if (auto rows = H::selectChatList())
            for (auto& r : *rows) out.push_back(r->groupId() * 10 + int64_t(r->categoryType()));
        return out;
    }

    static std::shared_ptr<KLNoticeMessageItem> notice(int32_t type, const Text& name, double time,
                                                       const std::string& title) {
        auto n = std::make_shared<KLNoticeMessageItem>();
        n->setMsgType(type);
        n->setNoticeName(name);
        n->setNoticeAvatar(std::string("http://h/notice.png"));
        n->setTime(time);
        n->setTitle(title);
        return n;
    }
};

// ---- Received messages and notices: the unread rule, on an existing and on a new row.

TEST_F(ChatListDBHelperTest, UnreadInsertTypeAddsSetsOrKeeps) {
    struct Case {
        bool existing;
        int64_t type;
        int32_t total;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {true, 1, 0, 3},  {true, 2, 7, 7},  {true, 3, 7, 2}, {true, 0, 7, 2},
        {false, 1, 9, 1}, {false, 2, 7, 7}, {false, 3, 7, 0},
    };
    int64_t chatId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE("existing=" + std::to_string(c.existing) + " type=" + std::to_string(c.type));
        ++chatId;
        if (c.existing) {
            ASSERT_TRUE(H::insertOrUpdateChatListItem(row(chatId, KLChatListCategoryChat, 2)));
        }
        H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(chatId, "hi", "g" + std::to_string(chatId)),
                                                                            c.type, c.total);
        auto r = chatRow(chatId);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->unReadCount(), c.expected);

        // The notice row of a category follows the same rule.
        const int32_t category = static_cast<int32_t>(chatId);
        if (c.existing) {
            ASSERT_TRUE(H::insertOrUpdateChatListItem(row(category, KLChatListCategoryNotice, 2)));
        }
        H::receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(notice(category, "Orders", 1, "t"), c.type,
                                                                           c.total);
        auto n = H::selectNoticeItemWithType(category);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->unReadCount(), c.expected);
    }
}

TEST_F(ChatListDBHelperTest, ReceivedMessageKeepsAStandingDraft) {
    auto draft = row(7, KLChatListCategoryChat, 1, 50, 77);
    draft->setRemindState(KLChatUserRemindStateDraft);
    draft->setContent(std::string("half-typed"));
    draft->setNickname(std::string("Ann"));
    draft->setSort(true);
    draft->setMarkUnRead(true);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(draft));

    auto m = received(7, "hello", "g-new", 200);
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(m, 1, 0);

    auto r = chatRow(7);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content(), Text("half-typed"));
    EXPECT_EQ(r->remindState(), KLChatUserRemindStateDraft);
    EXPECT_EQ(r->unReadCount(), 2);
    EXPECT_EQ(r->lastMsgTime(), 200);
    EXPECT_EQ(r->guid(), Text("g-new"));
    EXPECT_EQ(r->msgid(), 2000);
    EXPECT_FALSE(r->isMyMsg());
    EXPECT_EQ(r->nickname(), Text("Ann"));
    EXPECT_TRUE(r->sort());
    EXPECT_TRUE(r->markUnRead());

    // Without a draft the summary replaces the content; media show their mark.
    r->setRemindState(KLChatUserRemindStateNone);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(r));
    auto image = received(7, "", "g-img", 300);
    image->setMsgType(KLMessageTypeImage);
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(image, 3, 0);
    EXPECT_EQ(chatRow(7)->content(), Text("[图片]"));
    EXPECT_EQ(chatRow(7)->unReadCount(), 2);
}

TEST_F(ChatListDBHelperTest, NewRowComesFromTheStoredContactElseTheSellerInfo) {
    ASSERT_TRUE(KLContactListDBHelper::insertOrReplaceContact(contact(8, 77, "Bob")));
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(8, "from Bob", "g8", 100, 77), 1, 0);
    auto known = chatRow(8);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->nickname(), Text("Bob"));
    EXPECT_EQ(known->avatarUrl(), Text("http://h/Bob.png"));
    EXPECT_EQ(known->contactId(), 77);
    EXPECT_EQ(known->content(), Text("from Bob"));

    // A stored contact of another partner in the same conversation does not count.
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(9, "hi", "g9", 100, 78), 1, 0);
    auto unknown = chatRow(9);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->nickname(), Text("Service desk"));
    EXPECT_EQ(unknown->avatarUrl(), Text("http://h/service.png"));
    EXPECT_EQ(unknown->contactId(), 880);
    EXPECT_EQ(unknown->categoryType(), KLChatListCategoryChat);

    // No seller info: an unnamed row.
    signIn(5, false);
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(10, "hi", "g10"), 1, 0);
    auto bare = chatRow(10);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->contactId(), 0);
    EXPECT_EQ(bare->nickname(), std::nullopt);
}

TEST_F(ChatListDBHelperTest, KeyZeroZeroIsRefusedEverywhere) {
    EXPECT_FALSE(H::insertOrUpdateChatListItem(row(0, KLChatListCategoryChat)));
    EXPECT_TRUE(H::insertOrUpdateChatListItem(row(0, KLChatListCategoryNotice)));
    EXPECT_FALSE(H::insertOrUpdateChatListItem(nullptr));

    // Composite updates for conversation 0 write nothing.
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(0, "x", "g0"), 1, 0);
    H::insertOrUpdateChatListMessage(nullptr, received(0, "x", "g0"));
    H::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(KLChatUserRemindStateDraft, false,
                                                                                  contact(0, 0), received(0, "d", "g"));
    EXPECT_EQ(chatListRows(), 1);
    EXPECT_FALSE(chatRow(0));
    EXPECT_TRUE(H::selectNoticeItemWithType(0));
}

TEST_F(ChatListDBHelperTest, OwnMessageShowsOnTheRowAndKeepsTheRowsSettings) {
    auto stored = row(11, KLChatListCategoryChat, 4, 10, 1);
    stored->setSort(true);
    stored->setMarkUnRead(true);
    stored->setAudioChat(true);
    stored->setIsRead(true);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(stored));

    auto m = received(11, "mine", "g-own", 500, 5);
    m->setIsMyMsg(true);
    m->setStatus(KLMessageStatusQueued);
    m->setMsgid(0);
    H::insertOrUpdateChatListMessage(contact(11, 77, "Cid"), m);

    auto r = chatRow(11);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unReadCount(), 0);
    EXPECT_EQ(r->content(), Text("mine"));
    EXPECT_EQ(r->msgStatus(), KLMessageStatusQueued);
    EXPECT_EQ(r->guid(), Text("g-own"));
    EXPECT_EQ(r->lastMsgTime(), 500);
    EXPECT_TRUE(r->isMyMsg());
    EXPECT_EQ(r->contactId(), 77);
    EXPECT_EQ(r->nickname(), Text("Cid"));
    EXPECT_TRUE(r->sort());
    EXPECT_TRUE(r->markUnRead());
    EXPECT_TRUE(r->audioChat());
    EXPECT_TRUE(r->isRead());
}

TEST_F(ChatListDBHelperTest, LeavingTheChatScreen) {
    auto c = contact(12, 77);
    auto empty = received(12, "", "g-empty", 300);
    // No row and nothing to show: no row.
    H::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(KLChatUserRemindStateNone, false, c,
                                                                                  empty);
    EXPECT_FALSE(chatRow(12));

    // No row, a draft: a row showing the draft, nothing unread.
    auto draft = received(12, "see you", "g-draft", 400, 5);
    draft->setIsMyMsg(true);
    H::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(KLChatUserRemindStateDraft, true, c,
                                                                                  draft);
    auto r = chatRow(12);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content(), Text("see you"));
    EXPECT_EQ(r->remindState(), KLChatUserRemindStateDraft);
    EXPECT_TRUE(r->audioChat());
    EXPECT_EQ(r->unReadCount(), 0);
    EXPECT_EQ(r->lastMsgTime(), 400);

    // An existing row keeps its unread count and mark, even for an empty message.
    r->setUnReadCount(3);
    r->setMarkUnRead(true);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(r));
    H::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(KLChatUserRemindStateNone, false, c,
                                                                                  empty);
    r = chatRow(12);
    EXPECT_EQ(r->unReadCount(), 3);
    EXPECT_TRUE(r->markUnRead());
    EXPECT_EQ(r->remindState(), KLChatUserRemindStateNone);
    EXPECT_FALSE(r->audioChat());
    EXPECT_EQ(r->content(), Text(""));
    EXPECT_EQ(r->guid(), Text("g-empty"));
}

TEST_F(ChatListDBHelperTest, NoticeRowNameAndWholeSeconds) {
    H::receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(notice(3, std::string(""), 1700000000.9, "Paid"), 1,
                                                                       0);
    auto n = H::selectNoticeItemWithType(3);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->categoryType(), KLChatListCategoryNotice);
    EXPECT_EQ(n->nickname(), Text("消息通知"));
    EXPECT_EQ(n->lastMsgTime(), 1700000000);
    EXPECT_EQ(n->content(), Text("Paid"));
    EXPECT_EQ(n->avatarUrl(), Text("http://h/notice.png"));

    H::receivedNoticeWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(notice(3, std::string("Orders"), 1700000100, "New"),
                                                                       1, 0);
    n = H::selectNoticeItemWithType(3);
    EXPECT_EQ(n->nickname(), Text("Orders"));
    EXPECT_EQ(n->unReadCount(), 2);
    // A conversation with the same number is another row.
    EXPECT_FALSE(chatRow(3));
}

// ---- Single-statement updates

TEST_F(ChatListDBHelperTest, SendResultOnlyTouchesTheRowStillShowingThatMessage) {
    auto own = received(13, "mine", "g-own", 100, 5);
    own->setStatus(KLMessageStatusQueued);
    own->setMsgid(0);
    H::insertOrUpdateChatListMessage(contact(13, 77), own);

    ASSERT_TRUE(H::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusSent, 4242, 150, std::string("g-own")));
    auto r = chatRow(13);
    EXPECT_EQ(r->msgStatus(), KLMessageStatusSent);
    EXPECT_EQ(r->msgid(), 4242);
    EXPECT_EQ(r->lastMsgTime(), 150);

    // A failure writes only the status.
    ASSERT_TRUE(H::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, std::string("g-own")));
    r = chatRow(13);
    EXPECT_EQ(r->msgStatus(), KLMessageStatusFailed);
    EXPECT_EQ(r->msgid(), 4242);
    EXPECT_EQ(r->lastMsgTime(), 150);

    // A newer message arrived: a late result for the old one changes nothing.
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(13, "reply", "g-reply", 200), 1, 0);
    EXPECT_TRUE(H::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, std::string("g-own")));
    EXPECT_EQ(chatRow(13)->msgStatus(), KLMessageStatusSent);
    EXPECT_TRUE(H::updateChatlistMessageStatusMsgidMsgTimeGuid(KLMessageStatusFailed, 0, 0, std::nullopt));
    EXPECT_EQ(chatRow(13)->msgStatus(), KLMessageStatusSent);
}

TEST_F(ChatListDBHelperTest, RowUpdatesByKeyLeaveTheOtherKind) {
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(14, KLChatListCategoryChat, 2, 0, 0)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(14, KLChatListCategoryNotice, 2, 0, 0)));

    auto info = row(14);
    info->setNickname(std::string("New name"));
    info->setContactId(99);
    info->setAvatarUrl(std::string("http://h/n.png"));
    ASSERT_TRUE(H::updateChatListInfo(info));
    EXPECT_EQ(chatRow(14)->nickname(), Text("New name"));
    EXPECT_EQ(chatRow(14)->contactId(), 99);
    EXPECT_EQ(H::selectNoticeItemWithType(14)->nickname(), std::nullopt);

    ASSERT_TRUE(H::updateChatlistNicknameWithContactIdNickName(14, std::string("Renamed")));
    EXPECT_EQ(chatRow(14)->nickname(), Text("Renamed"));

    ASSERT_TRUE(H::updateChatlistUnReadCountZeroWithContactIdListCategory(14, KLChatListCategoryNotice));
    EXPECT_EQ(H::selectNoticeItemWithType(14)->unReadCount(), 0);
    EXPECT_EQ(chatRow(14)->unReadCount(), 2);

    // Pinning and marking go by contactId and groupId: the notice row (contactId 0) is
    // touched, the conversation row (contactId 99 now) is not.
    ASSERT_TRUE(H::updateChatlistSortContact(true, row(14, KLChatListCategoryNotice)));
    ASSERT_TRUE(H::updateChatlistMarkUnReadContact(true, row(14, KLChatListCategoryNotice)));
    EXPECT_TRUE(H::selectNoticeItemWithType(14)->sort());
    EXPECT_TRUE(H::selectNoticeItemWithType(14)->markUnRead());
    EXPECT_FALSE(chatRow(14)->sort());

    auto read = row(15, KLChatListCategoryChat);
    read->setMsgid(31);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(read));
    ASSERT_TRUE(H::updateChatlistReadStatusWithChatIdMsgids(15, {30, 32}));
    EXPECT_FALSE(chatRow(15)->isRead());
    ASSERT_TRUE(H::updateChatlistReadStatusWithChatIdMsgids(15, {30, 31}));
    EXPECT_TRUE(chatRow(15)->isRead());
}

TEST_F(ChatListDBHelperTest, DeletingAConversationRemovesBothRowsOfItsNumber) {
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(16, KLChatListCategoryChat, 0, 0, 77)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(16, KLChatListCategoryNotice)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(17, KLChatListCategoryChat)));
    ASSERT_TRUE(H::deleteChatListWithContact(chatRow(16)));
    EXPECT_EQ(listedGroups(), std::vector<int64_t>{170});
    // By contact as well.
    ASSERT_TRUE(H::deleteChatListWithContact(chatlist_test::SignedInTest::contact(17, 1)));
    EXPECT_TRUE(listedGroups().empty());
    EXPECT_FALSE(H::deleteChatListWithContact(std::shared_ptr<KLChatListItem>()));
}

TEST_F(ChatListDBHelperTest, ListIsPinnedFirstThenNewestThenHighestContact) {
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(21, KLChatListCategoryChat, 0, 100, 1)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(22, KLChatListCategoryChat, 0, 300, 1)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(23, KLChatListCategoryChat, 0, 200, 1)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(24, KLChatListCategoryChat, 0, 200, 9)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(25, KLChatListCategoryNotice, 0, 50, 0)));
    auto pinned = row(26, KLChatListCategoryChat, 0, 10, 1);
    pinned->setSort(true);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(pinned));
    ASSERT_TRUE(H::updateChatlistSortContact(true, row(25, KLChatListCategoryNotice)));
    EXPECT_EQ(listedGroups(), (std::vector<int64_t>{251, 260, 220, 240, 230, 210}));
}

// ---- Unread totals

TEST_F(ChatListDBHelperTest, UnreadTotalCountsMarksAndNoticeCategoriesOnce) {
    auto marked = row(31, KLChatListCategoryChat, 0);
    marked->setMarkUnRead(true);
    ASSERT_TRUE(H::insertOrUpdateChatListItem(marked));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(32, KLChatListCategoryNotice, 5)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(33, KLChatListCategoryChat, 3)));

    EXPECT_EQ(H::selectUnReadMessageCount(), 5);
    EXPECT_EQ(H::selectUnReadMessageCountWithContactId(33), 2);
    EXPECT_EQ(H::selectUnReadMessageCountWithContactId(32), 4);

    ASSERT_TRUE(H::updateAllChatlistUnReadCountZero());
    EXPECT_EQ(H::selectUnReadMessageCount(), 1);
    ASSERT_TRUE(H::updateChatlistUnReadCountZeroWithContactIdListCategory(31, KLChatListCategoryChat));
    EXPECT_EQ(H::selectUnReadMessageCount(), 0);
}

// ---- Batches

TEST_F(ChatListDBHelperTest, EveryBatchRollsBackCompletelyWhenOneElementFails) {
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(41, KLChatListCategoryChat, 1, 0, 7)));

    // Plain inserts: a stored key in the middle stores none.
    EXPECT_FALSE(H::insertChatListItems({row(42), row(41), row(43)}));
    EXPECT_EQ(listedGroups(), std::vector<int64_t>{410});

    auto changed = row(41, KLChatListCategoryChat, 9, 0, 7);
    changed->setContent(std::string("changed"));
    const KLChatList withNil = {changed, nullptr};
    EXPECT_FALSE(H::updateChatListItems(withNil));
    EXPECT_FALSE(H::updateChatlistUnReadCountWithChatlist(withNil));
    EXPECT_FALSE(H::deleteChatListItems(withNil));
    EXPECT_FALSE(H::updateChatlistInfos({chatlist_test::SignedInTest::contact(41, 7, "Zed"), nullptr}));
    auto r = chatRow(41);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unReadCount(), 1);
    EXPECT_EQ(r->content(), std::nullopt);
    EXPECT_EQ(r->nickname(), std::nullopt);

    for (bool ok : {H::insertChatListItems({}), H::updateChatListItems({}), H::deleteChatListItems({}),
                    H::updateChatlistUnReadCountWithChatlist({}), H::updateChatlistInfos({})})
        EXPECT_TRUE(ok);
}

TEST_F(ChatListDBHelperTest, BatchesWriteTheirColumns) {
    EXPECT_TRUE(H::insertChatListItems({row(51, KLChatListCategoryChat, 0, 0, 7), row(52, KLChatListCategoryChat, 0, 0, 8)}));

    auto update = row(51, KLChatListCategoryChat, 4, 60, 7);
    update->setContent(std::string("latest"));
    update->setGuid(std::string("g51"));
    update->setNickname(std::string("not written"));
    auto draft = row(52, KLChatListCategoryChat, 2, 70, 8);
    draft->setRemindState(KLChatUserRemindStateDraft);
    draft->setContent(std::string("not written either"));
    ASSERT_TRUE(H::updateChatListItems({update, draft}));
    EXPECT_EQ(chatRow(51)->content(), Text("latest"));
    EXPECT_EQ(chatRow(51)->unReadCount(), 4);
    EXPECT_EQ(chatRow(51)->guid(), Text("g51"));
    EXPECT_EQ(chatRow(51)->nickname(), std::nullopt);
    EXPECT_EQ(chatRow(52)->content(), std::nullopt);
    EXPECT_EQ(chatRow(52)->lastMsgTime(), 70);

    ASSERT_TRUE(H::updateChatlistUnReadCountWithChatlist({row(51, KLChatListCategoryChat, 11)}));
    EXPECT_EQ(chatRow(51)->unReadCount(), 11);
    ASSERT_TRUE(H::updateChatlistInfos({chatlist_test::SignedInTest::contact(51, 7, "Zed")}));
    EXPECT_EQ(chatRow(51)->nickname(), Text("Zed"));
    EXPECT_EQ(chatRow(51)->avatarUrl(), Text("http://h/Zed.png"));

    // Deleting goes by contactId and groupId.
    ASSERT_TRUE(H::deleteChatListItems({row(51, KLChatListCategoryChat, 0, 0, 999), row(52, KLChatListCategoryChat, 0, 0, 8)}));
    EXPECT_EQ(listedGroups(), std::vector<int64_t>{510});
}

// ---- Signed out

TEST_F(ChatListDBHelperTest, SignedOutNothingIsReadOrWritten) {
    signOut();
    H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(received(61, "x", "g61"), 1, 0);
    H::insertOrUpdateChatListMessage(contact(61, 1), received(61, "x", "g61"));
    EXPECT_FALSE(H::insertOrUpdateChatListItem(row(61)));
    EXPECT_FALSE(H::insertChatListItems({}));
    EXPECT_FALSE(H::updateAllChatlistUnReadCountZero());
    EXPECT_FALSE(H::selectChatList());
    EXPECT_FALSE(H::selectChatListItemWithContactId(61));
    EXPECT_EQ(H::selectUnReadMessageCount(), 0);

    signIn(5);
    EXPECT_EQ(chatListRows(), 0);
}

}  // namespace

namespace {

TEST_F(ChatListDBHelperTest, DeleteByGroupAndCategoryLeavesTheOtherKind) {
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(21, KLChatListCategoryChat, 1, 0, 0)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(21, KLChatListCategoryNotice, 1, 0, 0)));
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(22, KLChatListCategoryChat, 1, 0, 0)));

    ASSERT_TRUE(H::deleteChatListItemWithGroupIdCategoryType(row(21, KLChatListCategoryChat)));
    EXPECT_EQ(listedGroups(), (std::vector<int64_t>{211, 220}));
    EXPECT_FALSE(H::deleteChatListItemWithGroupIdCategoryType(nullptr));
    // The older operation still removes both kinds for its callers.
    ASSERT_TRUE(H::insertOrUpdateChatListItem(row(21, KLChatListCategoryChat, 1, 0, 0)));
    ASSERT_TRUE(H::deleteChatListWithContact(row(21, KLChatListCategoryChat)));
    EXPECT_EQ(listedGroups(), (std::vector<int64_t>{220}));
}

}  // namespace
