// The chat screen's message table layer, on the real chat controller in a key window on
// the virtual clock, for the signed-in interpreter of the local service.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DVAttributedTextView.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageInputView.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "ServiceChatTestSupport.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/ScrollDriver.h"

namespace {

using Rows = std::vector<std::shared_ptr<KLMessageItem>>;

// Counts how often the message table asks for its rows (a load or a reload).
class CountingChat : public DVMT_BaseChatController {
public:
    // Counts row-count requests for the message table only; the reload test measures one reload by
    // the difference in this count, so other tables must not change it.
    int rowQueries = 0;
    int64_t numberOfRows(ui::TableView& table, int64_t section) override {
        // Compares addresses, so a request from any other table passes through without being
        // counted.
        if (&table == messageTableView().get()) ++rowQueries;
        return DVMT_BaseChatController::numberOfRows(table, section);
    }
};

class ChatTableLayerTest : public chattest::ServiceChatTest<CountingChat> {
protected:

    // Each call takes the next serial, so the guid and content differ every time and the first
    // message is "g1". A received message comes from the service uid and a mine message from the
    // signed-in uid; both belong to the service chat and start as read.
    std::shared_ptr<KLMessageItem> message(int64_t time, bool mine = false, KLMessageType type = KLMessageTypeText) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("g" + std::to_string(++serial_));
        m->setChatId(msgtest::kServiceUid);
        m->setFromId(mine ? msgtest::kUid : msgtest::kServiceUid);
        m->setIsMyMsg(mine);
        m->setMsgType(type);
        m->setMsgTime(time);
        m->setContent("message " + std::to_string(serial_));
        m->setIsRead(true);
        return m;
    }
    ui::TableView& table() { return *chat_->messageTableView(); }
    // The controller's own row array, date rows included, so checks see exactly what the table is
    // built from.
    const Rows& rows() { return chat_->messageArray; }
    // "D" for a date row, "m" for a message or notice row.
    std::string shape() {
        std::string s;
        // Three messages a second apart, with the first one opening the list, give "Dmmm".
        for (const auto& r : rows()) s += r->categoryType() == KLMessageCategoryDate ? 'D' : 'm';
        return s;
    }
    // The times are one second apart, so only the first message gets a date row. `from` lets a
    // later test add rows that fall after these.
    void fill(int count, int64_t from = 1000) {
        for (int i = 0; i < count; ++i) chat_->insertOneDataMessageIsSend(message(from + i), true);
        window_->layoutIfNeeded();
        // The sends scroll to the end, animated: let that scroll finish, as a reader would.
        ui::drive::finishScrolling(table());
    }
    void scrollToTop() {
        // Set without an explicit animation flag, then laid out, so tests read the offset at once.
        table().setContentOffset({0, 0});
        window_->layoutIfNeeded();
    }
    double bottomOffset() {
        // Clamped at zero so a list shorter than the table gives 0. For example, a content height
        // of 3000, bounds of 700 and a bottom inset of 50 give 2350.
        return std::max(0.0, table().contentSize().height - table().bounds().height() + table().contentInset().bottom);
    }

    int serial_ = 0;
};

// The invariant every builder keeps; `gapsExact` also asks for a date row at every gap of
// 120 s or more (deletions may leave larger gaps without one).
void expectDateRows(const Rows& rows, bool gapsExact, const std::string& step) {
    SCOPED_TRACE(step);
    // An empty list keeps the invariant.
    if (rows.empty()) return;
    ASSERT_EQ(rows.front()->categoryType(), KLMessageCategoryDate) << "first row";
    ASSERT_NE(rows.back()->categoryType(), KLMessageCategoryDate) << "last row";
    std::shared_ptr<KLMessageItem> previous;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool date = rows[i]->categoryType() == KLMessageCategoryDate;
        if (date) {
            // Stops before `rows[i + 1]` is read past the end.
            ASSERT_LT(i + 1, rows.size());
            ASSERT_NE(rows[i + 1]->categoryType(), KLMessageCategoryDate) << "two date rows at " << i;
            // A deletion may leave a date row before the row after the one it announced.
            if (gapsExact) EXPECT_EQ(rows[i]->date(), double(rows[i + 1]->msgTime())) << "a date row announces the next row";
            // `previous` is the last non-date row seen, so a date row between two rows less than
            // 120 s apart fails here. A first date row has no `previous` and is not checked.
            if (previous) EXPECT_GE(rows[i + 1]->msgTime() - previous->msgTime(), 120) << "needless date row at " << i;
            continue;
        }
        // For example, a previous row at 5000 and this one at 5120 differ by 120, so the row just
        // before this one must be a date row.
        if (gapsExact && previous && rows[i]->msgTime() - previous->msgTime() >= 120)
            EXPECT_EQ(rows[i - 1]->categoryType(), KLMessageCategoryDate) << "missing date row at " << i;
        previous = rows[i];
    }
}

TEST_F(ChatTableLayerTest, DateRowsStayRightThroughRandomInsertsAppendsAndDeletes) {
    // A fixed seed makes every run take the same sequence of inserts and deletes.
    std::mt19937 random(47);
    // The gaps sit on both sides of the 120 s threshold (119, 120 and 121) and far from it.
    const int64_t gaps[] = {0, 1, 60, 119, 120, 121, 3600};
    int64_t now = 1'700'000'000;
    // `now` only grows, so each new message is appended after every earlier one.
    auto next = [&] { return now += gaps[random() % 7]; };
    for (int round = 0; round < 3; ++round) {
        // Appends onto rows that no deletion touched yet: every gap of 120 s or more has its
        // date row.
        for (int step = 0; step < 40; ++step) {
            if (random() % 3 == 0) {
                Rows list;
                // A batch of one to four messages, each randomly own or received.
                for (int k = 0, n = 1 + int(random() % 4); k < n; ++k) list.push_back(message(next(), random() % 2));
                chat_->insertMessageList(list);
            } else {
                chat_->insertOneDataMessageIsSend(message(next(), random() % 2), random() % 2);
            }
            // Exact gaps are asked for only in the first round, because later rounds append onto
            // rows that deletions have already changed.
            expectDateRows(rows(), round == 0, "append " + std::to_string(step));
            // The table must report the same number of rows as the array after every change.
            ASSERT_EQ(table().numberOfRowsInSection(0), int64_t(rows().size()));
        }
        // Then deletions of random message rows.
        for (int step = 0; step < 25 && !rows().empty(); ++step) {
            Rows messages;
            for (const auto& r : rows())
                if (r->categoryType() == KLMessageCategoryMessage) messages.push_back(r);
            // Only message rows are picked, so a date row is never passed to the delete call.
            chat_->deleteOneMessage(messages[random() % messages.size()]);
            expectDateRows(rows(), false, "delete " + std::to_string(step));
            ASSERT_EQ(table().numberOfRowsInSection(0), int64_t(rows().size()));
        }
    }
}

TEST_F(ChatTableLayerTest, DateRowsComeAtExactlyOneHundredAndTwentySeconds) {
    // 5000 to 5119 is 119 s, which adds no date row; 5119 to 5239 is 120 s, which adds one, giving
    // "DmmDm".
    chat_->insertOneDataMessageIsSend(message(5000), false);
    chat_->insertOneDataMessageIsSend(message(5119), false);
    chat_->insertOneDataMessageIsSend(message(5239), false);
    EXPECT_EQ(shape(), "DmmDm");
    // A first page comes newest first and leaves oldest first.
    const Rows page = {message(9240), message(9120), message(9001)};
    // Reversed to 9001, 9120 and 9240: 9001 opens with a date row, the 119 s step to 9120 adds
    // none, and the 120 s step to 9240 adds one, giving five rows.
    const Rows built = chat_->insertDateMessage(page);
    ASSERT_EQ(built.size(), 5u);
    EXPECT_EQ(built[1], page[2]);
    EXPECT_EQ(built[2], page[1]);
    EXPECT_EQ(built[3]->categoryType(), KLMessageCategoryDate);
    EXPECT_EQ(built[4], page[0]);
}

TEST_F(ChatTableLayerTest, ReceivedRowsWhileReadingOlderOnesAreCountedOwnRowsScroll) {
    fill(30);
    scrollToTop();
    ASSERT_FALSE(chat_->isShouldRunToBottom);
    // A received row added while the reader is away from the end is counted on the button instead
    // of scrolling.
    chat_->insertOneDataMessageIsSend(message(2000), false);
    auto& button = *chat_->noRunToBottomMessageButton();
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.title(ui::ControlStateNormal).value_or(""), "1");
    chat_->insertOneDataMessageIsSend(message(2001), false);
    EXPECT_EQ(button.title(ui::ControlStateNormal).value_or(""), "2");
    EXPECT_EQ(table().contentOffset().y, 0) << "a received row leaves the reader where they are";

    // An own sent row scrolls to the end even though the reader was at the top.
    chat_->insertOneDataMessageIsSend(message(2002, true), true);
    ui::drive::finishScrolling(table());
    EXPECT_DOUBLE_EQ(table().contentOffset().y, bottomOffset()) << "an own row always goes to the end";
}

TEST_F(ChatTableLayerTest, NoInsertScrollsWhileTheUserDrags) {
    fill(30);
    scrollToTop();
    ui::drive::ScrollDrag hold;
    // The finger stays down, so the controller still sees a drag in progress when the inserts
    // arrive.
    hold.lift = false;
    ui::drive::dragScroll(table(), {0, -200}, hold);
    const double held = table().contentOffset().y;
    ASSERT_TRUE(chat_->isUserScrolling);
    chat_->insertOneDataMessageIsSend(message(2002, true), true);
    chat_->insertMessageList({message(2003, true)});
    // Neither the single insert nor the list insert moves the held offset.
    EXPECT_EQ(table().contentOffset().y, held);
    EXPECT_FALSE(chat_->shouldAllowScroll());
}

TEST_F(ChatTableLayerTest, SyncListAddsOnlyNewRowsCountsReceivedAndUpdatesOwnReadState) {
    fill(30);
    auto received = message(2000);
    auto own = message(2001, true);
    own->setIsRead(false);
    chat_->insertOneDataMessageIsSend(received, false);
    chat_->insertOneDataMessageIsSend(own, true);
    scrollToTop();
    // Reset so only the records of this sync are counted.
    chat_->noRunBottomMessageNumber = 0;
    const size_t before = rows().size();

    // Copies carry the same guids in new objects, so rows already shown are matched by guid, not
    // by pointer.
    auto receivedAgain = std::make_shared<KLMessageItem>(*received);
    auto ownRead = std::make_shared<KLMessageItem>(*own);
    ownRead->setIsRead(true);
    ownRead->setReadTime(2100);
    auto fresh = message(2050);
    // `fresh` is passed twice but gets one row. Three records are received ones (`receivedAgain`
    // and `fresh` twice), and all three count.
    chat_->insertMessageList({receivedAgain, ownRead, fresh, fresh});

    EXPECT_EQ(rows().size(), before + 1) << "only the new message gets a row, once";
    EXPECT_EQ(rows().back(), fresh);
    // The read state is copied onto the row already shown, not onto a new row.
    EXPECT_TRUE(own->isRead());
    EXPECT_EQ(own->readTime(), 2100);
    EXPECT_EQ(chat_->noRunBottomMessageNumber, 3) << "every received record counts, shown or not";
    EXPECT_EQ(chat_->noRunToBottomMessageButton()->title(ui::ControlStateNormal).value_or(""), "3");
}

TEST_F(ChatTableLayerTest, DeletingCleansUpDateRowsAndTheStore) {
    auto only = message(1000);
    // Stored first, so the delete must also remove it from the store.
    KLMessageDBHelper::insertMessage(only);
    chat_->insertOneDataMessageIsSend(only, true);
    ASSERT_EQ(shape(), "Dm");
    chat_->deleteOneMessage(only);
    // Deleting the only message also removes its date row.
    EXPECT_EQ(shape(), "");
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(only->guid()));

    auto first = message(1000), middle = message(2000), last = message(3000);
    for (const auto& m : {first, middle, last}) chat_->insertOneDataMessageIsSend(m, true);
    // Gaps of 1000 s give each message its own date row.
    ASSERT_EQ(shape(), "DmDmDm");
    chat_->deleteOneMessage(middle);
    // The middle message leaves with its date row, so `last` moves to index 3.
    EXPECT_EQ(shape(), "DmDm");
    EXPECT_EQ(rows()[3], last);
    // A new guid that is neither shown nor stored.
    chat_->deleteOneMessage(message(4000));
    EXPECT_EQ(shape(), "DmDm") << "an unknown message changes nothing";
}

TEST_F(ChatTableLayerTest, RecallingTheLastRowScrollsAnEarlierOneDoesNot) {
    fill(30);
    auto last = message(2000, true);
    chat_->insertOneDataMessageIsSend(last, true);
    ui::drive::finishScrolling(table());
    scrollToTop();
    // The last row; recalling it turns it into a notice and scrolls to the end although the reader
    // was at the top.
    chat_->revokeOneMessage({0, int64_t(rows().size()) - 1});
    ui::drive::finishScrolling(table());
    EXPECT_EQ(last->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(last->categoryType(), KLMessageCategoryNotice);
    EXPECT_DOUBLE_EQ(table().contentOffset().y, bottomOffset());

    scrollToTop();
    // Index 3 is a message row of the thirty ("Dmmm…"); recalling it leaves the offset at the top.
    chat_->revokeOneMessage({0, 3});
    ui::drive::finishScrolling(table());
    EXPECT_EQ(rows()[3]->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(table().contentOffset().y, 0);
}

TEST_F(ChatTableLayerTest, RecallOfAPathThatNamesNoMessageRowChangesNothing) {
    fill(3);
    const std::string before = shape();
    chat_->revokeOneMessage({0, 0});    // a date row
    // `fill(3)` gives four rows, so index 99 is out of range; -1 and section 1 name no row either.
    chat_->revokeOneMessage({0, 99});   // gone
    chat_->revokeOneMessage({0, -1});
    chat_->revokeOneMessage({1, 1});
    EXPECT_EQ(shape(), before);
    for (const auto& r : rows()) EXPECT_NE(r->msgType(), KLMessageTypeRecalled);
}

TEST_F(ChatTableLayerTest, DeferredReloadsWithinThreeSecondsReloadOnce) {
    fill(3);
    const int before = chat_->rowQueries;
    table().reloadData();
    // Rows requested by one reload, used as the unit below.
    const int perReload = chat_->rowQueries - before;
    ASSERT_GT(perReload, 0);

    const int start = chat_->rowQueries;
    for (int i = 0; i < 5; ++i) {
        // Calls land at 0, 0.5, 1, 1.5 and 2 s, and the loop leaves the clock at 2.5 s.
        chat_->reloadMyTabel();
        advance(0.5);
    }
    EXPECT_EQ(chat_->rowQueries, start);
    // At 2.999 s, still three seconds short of none.
    advance(0.499);
    EXPECT_EQ(chat_->rowQueries, start);
    // At 3.0 s, three seconds after the first call: one reload, not delayed or repeated by the
    // later calls.
    advance(0.001);
    EXPECT_EQ(chat_->rowQueries, start + perReload);
    advance(10);
    EXPECT_EQ(chat_->rowQueries, start + perReload);
    EXPECT_FALSE(chat_->isReloadPending());
}

TEST_F(ChatTableLayerTest, PullingPastTheEndOpensTheKeyboard) {
    fill(30);
    chat_->scrollToBottomAnimated(false);
    window_->layoutIfNeeded();
    auto text = chat_->messageInputView()->inputTextView();
    ASSERT_FALSE(text->isFirstResponder());
    ui::drive::ScrollDrag hold;
    hold.lift = false;
    hold.steps = 20;
    // Twenty steps with the finger held, starting from the end of the list.
    ui::drive::dragScroll(table(), {0, -240}, hold);
    EXPECT_TRUE(text->isFirstResponder());
}

TEST_F(ChatTableLayerTest, VisibleReceivedRowsAreReportedReadVoiceRowsAreNot) {
    auto text = message(1000), voice = message(1001, false, KLMessageTypeVoice), own = message(1002, true);
    for (const auto& m : {text, voice, own}) m->setIsRead(false);
    chat_->insertMessageList({text, voice, own});
    window_->layoutIfNeeded();
    // Only rows laid out in the window are considered.
    chat_->readVisibleCells();
    EXPECT_TRUE(text->isRead());
    EXPECT_FALSE(voice->isRead());
    EXPECT_FALSE(own->isRead());

    // Only the one-to-one chat reports.
    auto later = message(1003);
    later->setIsRead(false);
    // Set after the first check, so the earlier report is not affected.
    chat_->setChatType(2);
    chat_->insertOneDataMessageIsSend(later, false);
    window_->layoutIfNeeded();
    chat_->readVisibleCells();
    EXPECT_FALSE(later->isRead());
}

}  // namespace
