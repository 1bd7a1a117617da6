/*
 * Runs several threads at once against the per-user message store of uid 3: four writers that
 * insert, update, list and fetch their own messages, one that inserts batches of three and marks
 * sending messages failed, one that opens a transaction and always rolls it back, and one that
 * closes and reopens the database. Every thread counts itself in and then spins until a shared
 * flag is set, so they start together. Inserts are retried up to a fixed limit. At the end the
 * stored guids must be exactly the writer and batch guids, with no row from the rolled-back
 * transaction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

namespace {

class DatabaseConcurrencyTest : public vs::TestCase {
protected:
    // Any per-user database left open is closed first, so the one used here is opened for the
    // account set just below.
    void SetUp() override {
        vs::TestCase::SetUp();
        KLDatabaseManager::closeUserTableDatabase();
        auto account = std::make_shared<KLAccount>();
        account->setUid(3);
        KLAccountManager::sharedAccountManager().setAccount(account);
    }
    // Closes the database before clearing the account, undoing SetUp in reverse order.
    void TearDown() override {
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vs::TestCase::TearDown();
    }
    static std::shared_ptr<KLMessageItem> msg(const std::string& guid, int64_t chatId) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(guid);
        m->setChatId(chatId);
        m->setStatus(KLMessageStatusQueued);
        m->setContent(std::string("text"));
        return m;
    }
};

// Writers, readers and updaters race a transaction that always rolls back and a thread that
// keeps closing and reopening the per-user database. A write may fail while the database
// is being closed (it is then retried); it must never land inside the other thread's
// transaction and vanish with its rollback.
TEST_F(DatabaseConcurrencyTest, StatementsTransactionsAndReopeningInterleaveSafely) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 60;
    constexpr int kBatches = 20;
    constexpr int kRollbacks = 25;
    constexpr int kReopens = 15;
    // Bounds each retry loop: an operation still failing after 2000 calls is counted in gaveUp
    // instead of looping without end.
    constexpr int kMaxAttempts = 2000;

    std::atomic<bool> go{false};
    // Counts threads parked in waitForGo; the main thread releases them only once this equals the
    // thread count.
    std::atomic<int> running{0};
    std::atomic<int> gaveUp{0};
    std::atomic<int> rolledBackRuns{0};
    auto waitForGo = [&] {
        running.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
    };
    // Calls op up to kMaxAttempts times and stops at the first true.
    auto retry = [&](const std::function<bool()>& op) {
        for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
            if (op()) return;
        gaveUp.fetch_add(1);
    };

    std::vector<std::thread> threads;
    // Filled before the threads start: 4 writers × 60 = 240 guids plus 20 batches × 3 = 60, so 300
    // in all.
    std::set<std::string> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kPerWriter; ++i) expected.insert("w" + std::to_string(w) + "-" + std::to_string(i));
        threads.emplace_back([&, w] {
            waitForGo();
            for (int i = 0; i < kPerWriter; ++i) {
                const std::string guid = "w" + std::to_string(w) + "-" + std::to_string(i);
                auto m = msg(guid, w);
                retry([&] { return KLMessageDBHelper::insertMessage(m); });
                // The results of the update and the two reads are ignored; they only add
                // contention with the other threads.
                KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusSending, guid);
                KLMessageDBHelper::selectMessageListWithChatIdOffset(w, 0);
                KLMessageDBHelper::selectMessageWithGuid(guid);
            }
        });
    }
    for (int b = 0; b < kBatches; ++b)
        for (int k = 0; k < 3; ++k) expected.insert("b" + std::to_string(b) + "-" + std::to_string(k));
    threads.emplace_back([&] {
        waitForGo();
        for (int b = 0; b < kBatches; ++b) {
            KLMessageList batch;
            for (int k = 0; k < 3; ++k) batch.push_back(msg("b" + std::to_string(b) + "-" + std::to_string(k), 90));
            retry([&] { return KLMessageDBHelper::insertMessages(batch); });
            // Its result is ignored; it adds writes that race the transaction thread.
            KLMessageDBHelper::updateSendingMessageFail();
        }
    });
    threads.emplace_back([&] {
        waitForGo();
        for (int r = 0; r < kRollbacks; ++r) {
            // Returns null while the reopen thread has the database closed; that run is then
            // skipped and not counted.
            auto db = KLDatabaseManager::userDatabaseForTransactionUse();
            if (!db) continue;  // caught between a close and the reopen
            // The lambda ends by returning false, so the transaction is rolled back and every "rb"
            // row it inserted must be gone afterwards.
            bool committed = db->withTransaction([&] {
                for (int k = 0; k < 4; ++k) {
                    auto table = db->table<KLMessageItem>(KLDatabaseManager::kMessageTable);
                    // The table can be null if the database was closed meanwhile; returning false
                    // ends the run as a rollback too.
                    if (!table) return false;
                    table->insert(*msg("rb" + std::to_string(r) + "-" + std::to_string(k), 91));
                    table->select(store::Query(KLMessageItem::Columns::chatId() == 91));
                    std::this_thread::yield();  // give the others every chance to slip in
                }
                return false;
            });
            EXPECT_FALSE(committed);
            rolledBackRuns.fetch_add(1);
        }
    });
    // Closes and reopens 15 times, so statements from the other threads can meet a closed
    // database.
    threads.emplace_back([&] {
        waitForGo();
        for (int r = 0; r < kReopens; ++r) {
            KLDatabaseManager::closeUserTableDatabase();
            std::this_thread::yield();
            KLDatabaseManager::userTableOfMessage();  // reopens
        }
    });

    while (running.load() < static_cast<int>(threads.size())) std::this_thread::yield();
    go.store(true);
    for (auto& t : threads) t.join();

    // Zero means every retried insert succeeded within kMaxAttempts.
    EXPECT_EQ(gaveUp.load(), 0);
    // Makes sure the rollback path actually ran at least once, not only the null-database skip.
    EXPECT_GT(rolledBackRuns.load(), 0);
    auto table = KLDatabaseManager::userTableOfMessage();
    ASSERT_TRUE(table);
    auto rows = table->select();
    ASSERT_TRUE(rows);
    std::set<std::string> stored;
    for (auto& m : *rows) stored.insert(m->guid().value_or(""));
    // The set comparison alone would hide duplicates or extra rows that collapse into one set
    // entry, such as two rows with an empty guid.
    EXPECT_EQ(stored, expected);  // every other row present, no rolled-back row
    // Row count must match too, e.g. 301 rows against 300 guids would fail here.
    EXPECT_EQ(rows->size(), expected.size());
}

}  // namespace
