/*
 * Tests for KLNoticeMessageDBHelper, which stores system notices in the signed-in user's notice
 * table, and for how KLNoticeMessageItem formats its display time. Each test starts signed in
 * through vs::SignedInTestCase and builds notices with the notice() helper. The tests cover
 * refusing a repeated messageId, all-or-nothing batch inserts, pages of 20 ordered newest id
 * first, maxima per type, deletion by a comma-separated id list, and the outcome of storing a
 * received notice. Once the user signs out, every helper call fails or returns empty.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "support/StoreTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"

namespace {

using Helper = KLNoticeMessageDBHelper;
using fnd::Json;

class NoticeMessageDBHelperTest : public vs::SignedInTestCase {
protected:

    // Builds a notice with the given id, type and version and a title made from the id, so that
    // each notice differs from the others.
    static std::shared_ptr<KLNoticeMessageItem> notice(int64_t messageId, int32_t msgType = 1, int64_t version = 0) {
        auto n = std::make_shared<KLNoticeMessageItem>();
        n->setMessageId(messageId);
        n->setMsgType(msgType);
        n->setVersionId(version);
        n->setTitle("notice " + std::to_string(messageId));
        return n;
    }
    static std::vector<int64_t> ids(const KLNoticeMessageList& list) {
        std::vector<int64_t> out;
        for (const auto& n : list) out.push_back(n->messageId());
        return out;
    }
    // Reads the whole notice table straight from KLDatabaseManager, bypassing the helper, and
    // treats a failed select as an empty list.
    static std::vector<int64_t> storedIds() {
        std::vector<int64_t> out;
        for (const auto& n : KLDatabaseManager::userTableOfNoticeMessage()->select().value_or(KLNoticeMessageList()))
            out.push_back(n->messageId());
        return out;
    }
};

TEST_F(NoticeMessageDBHelperTest, RepeatedNoticeIsRefusedAndBlobsComeBackEqual) {
    auto n = notice(900, 12, 3);
    n->setTplId(std::string("t1"));
    n->setTplParamer(Json{{"amount", "5"}, {"nested", {{"a", 1}}}});
    n->setTplLinkList(Json{{{"page", "wop://webview"}}, {{"page", "wop://index"}}});
    n->setLinkParamer(Json{{"page", "wop://personal"}});
    n->setTime(1700000000.5);
    n->setViewed(true);
    n->setTimeDisplayStatus(true);
    ASSERT_TRUE(Helper::insertMessage(n));
    auto again = notice(900, 12, 4);
    // A second notice with the same messageId is refused, whatever its version, and a null notice
    // is refused too.
    EXPECT_FALSE(Helper::insertMessage(again));
    EXPECT_FALSE(Helper::insertMessage(nullptr));

    auto page = Helper::selectMessageItemsWithMsgtypeOffset(12, 0);
    ASSERT_EQ(page.size(), 1u);
    const auto& back = page.front();
    // The stored copy keeps the JSON blobs equal and the fractional time, but viewed and
    // timeDisplayStatus read back false although they were set true.
    EXPECT_EQ(back->versionId(), 3);  // the first one stays
    EXPECT_EQ(back->tplParamer(), n->tplParamer());
    EXPECT_EQ(back->tplLinkList(), n->tplLinkList());
    EXPECT_EQ(back->linkParamer(), n->linkParamer());
    EXPECT_DOUBLE_EQ(back->time(), 1700000000.5);
    EXPECT_FALSE(back->viewed());
    EXPECT_FALSE(back->timeDisplayStatus());
}

// Empty table: all three maxima come back as 0.
TEST_F(NoticeMessageDBHelperTest, PagesAndMaximaPerCategory) {
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 0);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 0);
    EXPECT_EQ(Helper::selectMaxMessageIdWithMsgType(1), 0);

    KLNoticeMessageList batch;
    // Ids run 10 to 450 in steps of 10 and versions run 99 down to 55, so the notice with the
    // highest version is the one with the lowest id.
    for (int64_t id = 1; id <= 45; ++id) batch.push_back(notice(id * 10, 1, 100 - id));  // versions not in id order
    batch.push_back(notice(1000, 2, 7));
    ASSERT_TRUE(Helper::insertMessages(batch));

    auto first = Helper::selectMessageItemsWithMsgtypeOffset(1, 0);
    auto second = Helper::selectMessageItemsWithMsgtypeOffset(1, 20);
    auto third = Helper::selectMessageItemsWithMsgtypeOffset(1, 40);
    ASSERT_EQ(first.size(), 20u);
    ASSERT_EQ(second.size(), 20u);
    ASSERT_EQ(third.size(), 5u);
    // Pages hold 20 notices, largest messageId first. Offset 20 skips 450 down to 260, so that
    // page starts at 250, and offset 40 leaves the last five.
    EXPECT_EQ(first.front()->messageId(), 450);
    EXPECT_EQ(second.front()->messageId(), 250);
    EXPECT_EQ(ids(third), (std::vector<int64_t>{50, 40, 30, 20, 10}));
    EXPECT_TRUE(Helper::selectMessageItemsWithMsgtypeOffset(1, 45).empty());

    EXPECT_EQ(Helper::selectMaxMessageIdWithMsgType(1), 450);
    EXPECT_EQ(Helper::selectMaxMessageIdWithMsgType(2), 1000);
    EXPECT_EQ(Helper::selectMaxMessageIdWithMsgType(3), 0);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 1000);
    // The maxima cover every type: the highest id is 1000 (type 2) and the highest version is 99,
    // from id 10.
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 99);
}

TEST_F(NoticeMessageDBHelperTest, BatchIsAllOrNone) {
    ASSERT_TRUE(Helper::insertMessage(notice(2)));
    // The batch holds id 2, which is already stored, so none of it is kept, not even ids 1 and 3.
    // A null entry also makes the whole batch fail.
    EXPECT_FALSE(Helper::insertMessages({notice(1), notice(2), notice(3)}));
    EXPECT_EQ(storedIds(), (std::vector<int64_t>{2}));
    EXPECT_FALSE(Helper::insertMessages({notice(4), nullptr}));
    EXPECT_EQ(storedIds(), (std::vector<int64_t>{2}));
    // An empty batch counts as success.
    EXPECT_TRUE(Helper::insertMessages({}));
}

TEST_F(NoticeMessageDBHelperTest, DeletesExactlyTheListedIds) {
    struct Case {
        const char* list;
        std::vector<int64_t> left;
    };
    // Id 0 is stored on purpose: empty or malformed pieces must never reach it.
    const Case cases[] = {
        {"1,2,", {0, 3, 4}},
        {"1,2", {0, 3, 4}},
        {"", {0, 1, 2, 3, 4}},
        {",", {0, 1, 2, 3, 4}},
        {"1,,2", {0, 3, 4}},
        {"x,3", {0, 1, 2, 4}},
        {" 4 ,9", {0, 1, 2, 3}},
        {"0", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_TRUE(Helper::deleteAllMessages());
        ASSERT_TRUE(Helper::insertMessages({notice(0), notice(1), notice(2), notice(3), notice(4)}));
        EXPECT_TRUE(Helper::deleteMessagesWithMessageIds(c.list));
        EXPECT_EQ(storedIds(), c.left);
    }
    EXPECT_TRUE(Helper::deleteAllMessages());
    EXPECT_TRUE(storedIds().empty());
}

TEST_F(NoticeMessageDBHelperTest, SignedOutDoesNothing) {
    ASSERT_TRUE(Helper::insertMessage(notice(1, 1, 1)));
    // signOut removes the user database, so from here on each call reports failure or returns
    // nothing.
    signOut();
    EXPECT_FALSE(Helper::insertMessage(notice(2)));
    EXPECT_FALSE(Helper::insertMessages({notice(3)}));
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 0);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 0);
    EXPECT_EQ(Helper::selectMaxMessageIdWithMsgType(1), 0);
    EXPECT_TRUE(Helper::selectMessageItemsWithMsgtypeOffset(1, 0).empty());
    EXPECT_FALSE(Helper::deleteMessagesWithMessageIds("1,"));
    EXPECT_FALSE(Helper::deleteAllMessages());
}

// Unix seconds of a wall-clock time in UTC+8.
double local(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<double>(timegm(&tm)) - 8 * 3600;
}

TEST_F(NoticeMessageDBHelperTest, DisplayTimeFollowsTheLocalCalendar) {
    // The UTC offset and the clock are fixed so that "today" is 2025-01-08 10:00 in UTC+8 whatever
    // zone the machine running the test is in.
    fnd::Clock::setFixedUtcOffset(8 * 3600);
    useVirtualClock(local(2025, 1, 8, 10, 0));  // a Wednesday
    struct Case {
        double time;
        const char* expected;
    };
    // Rule shown by these cases: the same local day shows the time only, the day before gets the
    // yesterday prefix, and anything under six days of elapsed time shows the weekday name. Jan 2
    // 11:00 is 5 days 23 hours back and shows a weekday, while Jan 2 09:00 is 6 days 1 hour back
    // and shows the full date. A time in the future also gets its weekday.
    const Case cases[] = {
        {local(2025, 1, 8, 0, 5), "00:05"},
        {local(2025, 1, 8, 1, 0), "01:00"},    // still the 7th in UTC
        {local(2025, 1, 8, 23, 59), "23:59"},  // later today
        {local(2025, 1, 7, 23, 59), "昨天 23:59"},
        {local(2025, 1, 7, 0, 0), "昨天 00:00"},
        {local(2025, 1, 5, 8, 30), "星期日 08:30"},
        {local(2025, 1, 3, 9, 0), "星期五 09:00"},   // 5 whole days and an hour
        {local(2025, 1, 2, 11, 0), "星期四 11:00"},  // 5 whole days and 23 hours
        {local(2025, 1, 2, 9, 0), "2025年01月02日 09:00"},
        {local(2024, 12, 30, 8, 0), "2024年12月30日 08:00"},  // calendar year, not the week's
        {local(2025, 1, 9, 8, 0), "星期四 08:00"},            // a later day
    };
    for (const auto& c : cases) {
        KLNoticeMessageItem n;
        n.setTime(c.time);
        EXPECT_EQ(n.displayTime(), c.expected) << c.expected;
    }
}

}  // namespace

// A received notice says what became of it, so the parser need not ask the table why an
// insert failed: a repeat is dealt with, a store that cannot write lets the push come again.
TEST_F(NoticeMessageDBHelperTest, ReceivedNoticeOutcomes) {
    // The first store inserts the notice. A repeated messageId reports AlreadyStored and leaves
    // version 1 in place, and a null notice or a signed-out user reports Failed.
    EXPECT_EQ(Helper::storeReceivedNotice(notice(70, 3, 1)), KLStoreOutcome::Inserted);
    EXPECT_EQ(Helper::storeReceivedNotice(notice(70, 3, 2)), KLStoreOutcome::AlreadyStored);
    EXPECT_EQ(Helper::storeReceivedNotice(nullptr), KLStoreOutcome::Failed);
    auto page = Helper::selectMessageItemsWithMsgtypeOffset(3, 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page.front()->versionId(), 1);
    signOut();
    EXPECT_EQ(Helper::storeReceivedNotice(notice(71)), KLStoreOutcome::Failed);
}
