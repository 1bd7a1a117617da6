/*
 * Tests for KLReadRecordDBHelper, which stores read reports and arrival reports per conversation
 * in ReadRecordTable. Rows are compared as sorted (contactId, messageCode, recordType, messageId,
 * isSuccess) tuples, so the order of results does not matter. Read reports come from
 * comma-separated id lists with messageCode 0. Arrival reports keep one row per contact and code,
 * and updateReceiveMessageSuccess marks them as accepted. A SQLite trigger makes chosen inserts
 * fail, to show that a failed write leaves the rows already stored as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/StoreTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageReadRecordItem.h"
#include "KLReadRecordDBHelper.h"

namespace {

using Helper = KLReadRecordDBHelper;
// (contactId, messageCode, recordType, messageId, isSuccess)
using Row = std::tuple<int32_t, uint64_t, uint64_t, int64_t, bool>;
// The record type enums are held as uint64_t so that they fit the recordType slot of Row.
constexpr uint64_t kRead = KLMessageReadRecordTypeRead;
constexpr uint64_t kArrive = KLMessageReadRecordTypeArrive;

class ReadRecordDBHelperTest : public vs::SignedInTestCase {
protected:

    // Sorts the tuples so that comparisons ignore the order in which the table returns rows.
    static std::vector<Row> rows(const KLMessageReadRecordList& list) {
        std::vector<Row> out;
        for (const auto& r : list)
            out.emplace_back(r->contactId(), r->messageCode(), r->recordType(), r->messageId(), r->isSuccess());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<Row> allRows() {
        return rows(KLDatabaseManager::userTableOfReadRecord()->select().value_or(KLMessageReadRecordList()));
    }
    // Builds an arrival record that has not been accepted. Tests insert it directly with
    // insertReadRecord.
    static std::shared_ptr<KLMessageReadRecordItem> record(int32_t contactId, uint64_t code, int64_t messageId) {
        auto r = std::make_shared<KLMessageReadRecordItem>();
        r->setContactId(contactId);
        r->setMessageCode(code);
        r->setRecordType(KLMessageReadRecordTypeArrive);
        r->setMessageId(messageId);
        return r;
    }
    // Makes every insert of `messageId` fail, as a full disk or a broken file would.
    static void failInsertsOf(int64_t messageId) {
        // The trigger raises ABORT before any insert whose messageId matches, so the helper's
        // statement fails and SQLite undoes that statement.
        ASSERT_TRUE(KLDatabaseManager::userDatabaseForTransactionUse()->execute(
            "CREATE TRIGGER fail_insert_" + std::to_string(messageId) + " BEFORE INSERT ON ReadRecordTable WHEN NEW.messageId = " +
            std::to_string(messageId) + " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
};

TEST_F(ReadRecordDBHelperTest, Operations) {
    struct Case {
        const char* name;
        std::function<void()> seed;
        std::function<bool()> act;
        bool result;
        std::vector<Row> left;
    };
    const auto storeReads = [](int32_t chat, const char* ids) {
        return [=] { return Helper::insertReadRecordWithChatIdRecordIds(chat, ids); };
    };
    const auto seedReads = [](int32_t chat, const char* ids) {
        return [=] { ASSERT_TRUE(Helper::insertReadRecordWithChatIdRecordIds(chat, ids)); };
    };
    const auto arrive = [](int32_t chat, int64_t id, uint64_t code, bool ok) {
        return [=] { return Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(chat, id, code, ok); };
    };
    // Each case empties the table, runs its seed, then checks the result of act and the sorted
    // rows left. Read reports store code 0 with isSuccess false. Storing the same ids again adds
    // no rows, conversation 0 is refused, empty pieces are skipped, and a delete by chat and id
    // removes arrival rows as well.
    const Case cases[] = {
        {"store two", [] {}, storeReads(7, "12,13,"), true, {{7, 0, kRead, 12, false}, {7, 0, kRead, 13, false}}},
        {"store again", seedReads(7, "12,13,"), storeReads(7, "12,13,"), true,
         {{7, 0, kRead, 12, false}, {7, 0, kRead, 13, false}}},
        {"delete the list", seedReads(7, "12,13,"),
         [] { return Helper::deleteReadRecordWithChatIdRecordIds(7, "12,13,"); }, true, {}},
        {"conversation 0", [] {}, storeReads(0, "12,"), false, {}},
        {"empty pieces are no id 0", [] {}, storeReads(7, "1,,2,"), true,
         {{7, 0, kRead, 1, false}, {7, 0, kRead, 2, false}}},
        {"other conversations stay", seedReads(8, "12,"), storeReads(7, "12,"), true,
         {{7, 0, kRead, 12, false}, {8, 0, kRead, 12, false}}},
        {"delete reaches arrive reports", [=] { ASSERT_TRUE(arrive(7, 40, 5, true)()); },
         [] { return Helper::deleteReadRecordWithChatIdRecordIds(7, "40,"); }, true, {}},
        {"delete of an empty list", seedReads(7, "0,"),
         [] { return Helper::deleteReadRecordWithChatIdRecordIds(7, ","); }, true, {{7, 0, kRead, 0, false}}},
        {"two codes", [=] { ASSERT_TRUE(arrive(7, 10, 5, false)()); }, arrive(7, 11, 2, false), true,
         {{7, 2, kArrive, 11, false}, {7, 5, kArrive, 10, false}}},
        {"same code replaces", [=] { ASSERT_TRUE(arrive(7, 10, 5, true)()); }, arrive(7, 12, 5, false), true,
         {{7, 5, kArrive, 12, false}}},
        {"accept up to the id",
         [] {
             ASSERT_TRUE(Helper::insertReadRecord(record(7, 5, 50)));
             ASSERT_TRUE(Helper::insertReadRecord(record(7, 5, 51)));
             ASSERT_TRUE(Helper::insertReadRecord(record(7, 2, 10)));
             ASSERT_TRUE(Helper::insertReadRecord(record(8, 5, 10)));
         },
         [&] { return Helper::updateReceiveMessageSuccess({record(7, 5, 50)}); }, true,
         {{7, 2, kArrive, 10, false}, {7, 5, kArrive, 50, true}, {7, 5, kArrive, 51, false}, {8, 5, kArrive, 10, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KLDatabaseManager::userTableOfReadRecord()->remove());
        c.seed();
        EXPECT_EQ(c.act(), c.result);
        EXPECT_EQ(allRows(), c.left);
    }
}

TEST_F(ReadRecordDBHelperTest, SelectsByKind) {
    ASSERT_TRUE(Helper::insertReadRecordWithChatIdRecordIds(7, "12,"));
    ASSERT_TRUE(Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(7, 30, 5, false));
    ASSERT_TRUE(Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(7, 31, 2, true));

    // The fail selectors split by kind: the read report and the code-5 arrival that is not
    // accepted come back, and the accepted code-2 arrival does not.
    EXPECT_EQ(rows(Helper::selectAllFailReadRecords()), (std::vector<Row>{{7, 0, kRead, 12, false}}));
    EXPECT_EQ(rows(Helper::selectAllFailReceiveMessages()), (std::vector<Row>{{7, 5, kArrive, 30, false}}));
    auto report = Helper::selectReceiveMessageWithContactIdMessageCode(7, 2);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->messageId(), 31);
    EXPECT_TRUE(report->isSuccess());
    // A code that has no arrival row gives nothing.
    EXPECT_FALSE(Helper::selectReceiveMessageWithContactIdMessageCode(7, 9));

    // The accepted records are marked in memory too.
    auto accepted = record(7, 5, 30);
    ASSERT_TRUE(Helper::updateReceiveMessageSuccess({accepted}));
    // Besides the stored row, the passed-in record object is itself marked accepted.
    EXPECT_TRUE(accepted->isSuccess());
    EXPECT_TRUE(Helper::selectAllFailReceiveMessages().empty());
    // A null entry makes the update fail.
    EXPECT_FALSE(Helper::updateReceiveMessageSuccess({nullptr}));
}

TEST_F(ReadRecordDBHelperTest, AFailedInsertKeepsWhatWasStored) {
    ASSERT_TRUE(Helper::insertReadRecordWithChatIdRecordIds(7, "12,"));
    ASSERT_TRUE(Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(7, 40, 5, true));
    failInsertsOf(13);
    // The insert of 13 is refused, so the call fails. Row 12, which was already present, stays
    // single and unchanged.
    EXPECT_FALSE(Helper::insertReadRecordWithChatIdRecordIds(7, "12,13,"));
    failInsertsOf(0);
    // The replacement arrival for code 5 fails, and the earlier accepted report for id 40 is still
    // there.
    EXPECT_FALSE(Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(7, 0, 5, false));
    EXPECT_EQ(allRows(), (std::vector<Row>{{7, 0, kRead, 12, false}, {7, 5, kArrive, 40, true}}));
}

TEST_F(ReadRecordDBHelperTest, SignedOutGivesNothing) {
    ASSERT_TRUE(Helper::insertReadRecordWithChatIdRecordIds(7, "12,"));
    // After sign-out every write and lookup fails, and each list selector returns empty.
    signOut();
    EXPECT_FALSE(Helper::insertReadRecordWithChatIdRecordIds(7, "13,"));
    EXPECT_FALSE(Helper::deleteReadRecordWithChatIdRecordIds(7, "12,"));
    EXPECT_TRUE(Helper::selectAllFailReadRecords().empty());
    EXPECT_FALSE(Helper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(7, 1, 5, false));
    EXPECT_FALSE(Helper::selectReceiveMessageWithContactIdMessageCode(7, 5));
    EXPECT_FALSE(Helper::updateReceiveMessageSuccess({record(7, 5, 1)}));
    EXPECT_TRUE(Helper::selectAllFailReceiveMessages().empty());
    EXPECT_FALSE(Helper::insertReadRecord(record(7, 5, 1)));
}

}  // namespace
