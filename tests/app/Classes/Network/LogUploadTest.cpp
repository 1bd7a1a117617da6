// Log pulls: which log files a window takes, the upload of each with bounded retries
// after growing pauses (virtual time), scrubbed copies, and the pending list archive.
#include <gtest/gtest.h>

#include "app/Classes/Network/UdpTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLogManager.h"
#include "KLMessageParserManager.h"
#include "KLUdpNetwork.h"
#include "service/MessageHandlers.h"
#include "KLLoggerManager.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

using Names = std::vector<std::string>;

TEST(LogUploadSelection, WindowTakesTheFilesThatCoverIt) {
    // Each case gives file names, newest first, named by their start second, a window from start
    // to end in seconds, and the expected names oldest first; what labels a failing case.
    struct Case {
        const char* what;
        Names newestFirst;
        int64_t start, end;
        Names expected;  // oldest first
    };
    const Case cases[] = {
        {"window inside the newest of several", {"300.log", "200.log", "100.log"}, 350, 400, {}},
        {"window inside the only file", {"100.log"}, 150, 400, {"100.log"}},
        {"file starting at the window start, and the one before", {"200.log", "100.log"}, 200, 400, {}},
        {"file one second after the start, with the one before", {"201.log", "100.log"}, 200, 400,
         {"100.log", "201.log"}},
        {"files inside the window", {"500.log", "300.log", "250.log", "100.log"}, 200, 400,
         {"100.log", "250.log", "300.log"}},
        {"a file starting at the end is not taken", {"400.log", "300.log"}, 250, 400, {"300.log"}},
        {"older files that ended before the window", {"150.log", "120.log", "100.log"}, 200, 400, {}},
        {"no files", {}, 0, 100, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KLLogManager::selectLogFileNames(c.newestFirst, c.start, c.end), c.expected) << c.what;
}

class LogUploadTest : public vs::TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        // Timers run on a virtual clock starting at a fixed epoch second, moved only by advance.
        useVirtualClock(1700000000.0);
        KLLoggerManager::startServer();
        manager.resetState();
        // Records the content of each uploaded copy and answers with the next scripted code, or 0
        // once codes is empty.
        manager.setUploader([this](const std::string& path, int32_t, KLLogManager::UploadCompletion done) {
            uploads.push_back(vs::readFile(path));
            uint64_t code = codes.empty() ? 0 : codes.front();
            if (!codes.empty()) codes.erase(codes.begin());
            done(code, code == 0 ? "http://files/" + std::to_string(uploads.size()) : "", "");
        });
        manager.setReporter([this](const fnd::Json& report, std::function<void(bool)> done) {
            reports.push_back(report);
            // Every report is accepted at once.
            done(true);
        });
    }
    void TearDown() override {
        manager.resetState();
        // Cleared so the shared manager keeps no callback that captures this fixture.
        manager.setUploader(nullptr);
        manager.setReporter(nullptr);
        KLLoggerManager::stopServer();
        TestCase::TearDown();
    }
    std::string logFile(int64_t start, const std::string& content) {
        // The file name is its start second, e.g. 1000 gives "<logs>/1000.log".
        std::string path = KLLoggerManager::logsDirectory() + "/" + std::to_string(start) + ".log";
        EXPECT_TRUE(vs::writeFile(path, content));
        return path;
    }
    static std::shared_ptr<KLLogItem> pull(const std::string& id, int64_t s, int64_t e) {
        auto item = std::make_shared<KLLogItem>();
        item->pullId = id;
        item->startTime = std::to_string(s);
        item->endTime = std::to_string(e);
        return item;
    }
    // The second drain runs work that the first one posted.
    void settle() {
        fnd::RunLoop::main().drain();
        fnd::RunLoop::main().drain();
    }
    void advance(double seconds) {
        // Moves virtual time, then settles so timers that came due fire.
        fnd::Clock::advance(seconds);
        settle();
    }

    KLLogManager& manager = KLLogManager::sharedLogManager();
    std::vector<std::string> uploads;  // content of each uploaded copy
    std::vector<uint64_t> codes;       // scripted results, then success
    std::vector<fnd::Json> reports;    // reports sent, each accepted
};

TEST_F(LogUploadTest, UploadsTheWindowsFilesOldestFirstAndEmptiesTheList) {
    logFile(1000, "first file\n");
    // The window 1500 to 2500 takes 1000.log and 2000.log but not 3000.log.
    logFile(2000, "second file\nsessionId=abc123secret\n");
    logFile(3000, "after the window\n");
    manager.didReceivePullLogReq(pull("p1", 1500, 2500));
    settle();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0], "first file\n");
    EXPECT_NE(uploads[1].find("second file\n"), std::string::npos);
    EXPECT_EQ(uploads[1].find("abc123secret"), std::string::npos);  // only scrubbed copies leave
    EXPECT_FALSE(manager.currentLogItem());
    EXPECT_TRUE(manager.logItems().empty());
    // The scrubbed copies under tmp/LogUpload are all removed once the list is empty.
    EXPECT_TRUE(vs::listDir(home() + "/tmp/LogUpload").empty());
}

TEST_F(LogUploadTest, FailedUploadIsRetriedAfterGrowingPausesAndGivenUpAtTheCap) {
    logFile(1000, "log\n");
    // The first two attempts fail with codes 1 and 3; the third succeeds.
    codes = {1, 3};
    manager.didReceivePullLogReq(pull("p1", 500, 2000));
    settle();
    EXPECT_EQ(uploads.size(), 1u);
    // No retry at 1.9 s; at 2.0 s the second attempt goes up, matching the first pause.
    advance(1.9);
    EXPECT_EQ(uploads.size(), 1u);
    advance(0.1);
    EXPECT_EQ(uploads.size(), 2u);  // 2 s after the first failure
    advance(2.0);
    EXPECT_EQ(uploads.size(), 3u);  // 2 s again, then success
    EXPECT_FALSE(manager.currentLogItem());

    // A file that never goes up is dropped after a bounded number of attempts.
    uploads.clear();
    // More failing codes than any number of attempts could use.
    codes.assign(100, 5);
    manager.resetState();
    manager.didReceivePullLogReq(pull("p2", 500, 2000));
    settle();
    // Up to 60 steps of 30 s, far more than the pauses need, even the random one of up to 22 s.
    for (int i = 0; i < 60 && manager.currentLogItem(); ++i) advance(30);
    EXPECT_EQ(int(uploads.size()), KLLogManager::kMaxUploadAttempts);
    EXPECT_FALSE(manager.currentLogItem());
    EXPECT_TRUE(manager.logItems().empty());
}

TEST_F(LogUploadTest, PauseSequence) {
    std::vector<double> pauses;
    for (int i = 0; i < 10; ++i) pauses.push_back(manager.getSyncRandomTime());
    // Two 2 s pauses and seven 8 s pauses are fixed; the tenth is compared with itself, so only
    // its range of 3 to 22 s is checked.
    EXPECT_EQ(pauses, (std::vector<double>{2, 2, 8, 8, 8, 8, 8, 8, 8, pauses[9]}));
    EXPECT_GE(pauses[9], 3);
    EXPECT_LE(pauses[9], 22);
}

TEST_F(LogUploadTest, PullsWithoutFilesAreDroppedWithTheirTwinsAndMissingFilesSkipped) {
    std::string gone = logFile(1000, "deleted by rotation\n");
    logFile(2000, "kept\n");
    auto first = pull("same", 1500, 2500);
    // This pull lists both files; 1000.log is removed below, before reading starts.
    first->logFileList.push_back(KLLogFileItem::factoryFileItemFilePathName("d", "1000.log"));
    first->logFileList.push_back(KLLogFileItem::factoryFileItemFilePathName("d", "2000.log"));
    manager.addLogItem(first);
    // Two pulls with the same id and no files, and one with an empty id.
    manager.addLogItem(pull("empty", 10, 20));
    manager.addLogItem(pull("empty", 30, 40));
    manager.addLogItem(pull("", 30, 40));
    ASSERT_EQ(manager.logItems().size(), 4u);
    ASSERT_EQ(::unlink(gone.c_str()), 0);

    manager.startReadLog();
    settle();
    // The missing file is skipped and only the kept one goes up.
    EXPECT_EQ(uploads, std::vector<std::string>{"kept\n"});
    // Both "empty" pulls went with the first that had no file; the one without id stays
    // until its own turn, when it finds no file either.
    EXPECT_TRUE(manager.logItems().empty());
    EXPECT_FALSE(manager.currentLogItem());
}

TEST_F(LogUploadTest, ArchiveSurvivesAndUnreadableArchiveReadsEmpty) {
    auto p = pull("p", 1, 2);
    // Only the name decides the path: filePath is the logs directory plus "5.log", whatever the
    // first argument.
    p->logFileList.push_back(KLLogFileItem::factoryFileItemFilePathName("1970-01-01", "5.log"));
    manager.addLogItem(p);
    auto items = manager.logItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->pullId, "p");
    ASSERT_EQ(items[0]->logFileList.size(), 1u);
    EXPECT_EQ(items[0]->logFileList[0]->filePath(), KLLoggerManager::logsDirectory() + "/5.log");
    // Replaces the head of the list in the archive, leaving one item.
    manager.replaceFirstLogItem(pull("q", 3, 4));
    ASSERT_EQ(manager.logItems().size(), 1u);
    EXPECT_EQ(manager.logItems()[0]->pullId, "q");

    // An archive that can't be read gives an empty list.
    ASSERT_TRUE(vs::writeFile(manager.logListArchiverPath(), "\x01 not an archive"));
    EXPECT_TRUE(manager.logItems().empty());
}

// The whole path against the local service: the pull comes through the parser's log-pull
// operation, the files go up to the file host, the service records each report, and the
// next pull is taken after the first one's reports are accepted.
class LogPullServiceTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        handlers = std::make_unique<svc::MessageHandlers>(*service);
        // The account uid comes from the service's present session, so reports carry that user.
        svc::User u = presentSession();
        auto account = std::make_shared<KLAccount>();
        account->setUid(static_cast<int32_t>(u.uid));
        KLAccountManager::sharedAccountManager().setAccount(account);
        KLLoggerManager::startServer();
        manager.resetState();
        // Cleared so uploads and reports go through the manager's own path to the service.
        manager.setUploader(nullptr);
        manager.setReporter(nullptr);
    }
    void TearDown() override {
        manager.resetState();
        KLLoggerManager::stopServer();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vstest::ServiceTest::TearDown();
    }
    void logFile(int64_t start, const std::string& content) {
        EXPECT_TRUE(vs::writeFile(KLLoggerManager::logsDirectory() + "/" + std::to_string(start) + ".log", content));
    }
    KLLogManager& manager = KLLogManager::sharedLogManager();
    std::unique_ptr<svc::MessageHandlers> handlers;
};

TEST_F(LogPullServiceTest, PullThroughTheParserIsUploadedReportedAndTheNextPullFollows) {
    logFile(1000, "first\n");
    logFile(2000, "second token=abc123\n");
    logFile(5000, "third\n");
    auto parser = KLMessageParserManager::create();
    // pull-1 covers 1000.log and 2000.log; pull-2, queued behind it, covers 5000.log.
    parser->messageTypeOfLogPullMessage(svc::MessageHandlers::logPullEnvelope("pull-1", 1500, 2500));
    parser->messageTypeOfLogPullMessage(svc::MessageHandlers::logPullEnvelope("pull-2", 5500, 6000));
    ASSERT_TRUE(waitFor([&] { return handlers->logReports().size() == 3 && !manager.currentLogItem(); }, 60.0));

    auto reports = handlers->logReports();
    std::vector<std::string> pulls, contents;
    for (const auto& r : reports) {
        pulls.push_back(r.pullId);
        // "<missing>" stands for an upload URL the file host does not know.
        contents.push_back(service->fileBytes(r.fileUrl).value_or("<missing>"));
        EXPECT_FALSE(r.fileName.empty());
    }
    EXPECT_EQ(pulls, (std::vector<std::string>{"pull-1", "pull-1", "pull-2"}));
    // The token's value is scrubbed to "***" before upload.
    EXPECT_EQ(contents, (std::vector<std::string>{"first\n", "second token=***\n", "third\n"}));
    EXPECT_TRUE(manager.logItems().empty());
}

// A report the service refuses is sent again; the file is not uploaded twice.
// (The waits' time-outs only end a hung test: a loaded sanitizer build took more than 10 s.)
TEST_F(LogPullServiceTest, RefusedReportIsSentAgainWithoutANewUpload) {
    useVirtualClock();
    logFile(1000, "only\n");
    // One refusal is queued; later report requests fall through to the normal handler.
    std::vector<svc::Reply> answers = {svc::Reply::fail(500, "busy")};
    handlers->setOverride([&answers](const svc::Request& r) -> std::optional<svc::Reply> {
        // Only log reports are overridden; nullopt leaves every other request to the default
        // handling.
        if (r.interface != svc::MessageHandlers::kLogReport || answers.empty()) return std::nullopt;
        svc::Reply reply = answers.front();
        answers.erase(answers.begin());
        return reply;
    });
    KLMessageParserManager::create()->messageTypeOfLogPullMessage(svc::MessageHandlers::logPullEnvelope("p", 500, 2000));
    ASSERT_TRUE(waitFor([&] { return service->requestCount(svc::MessageHandlers::kLogReport) == 1; }, 60.0));
    ASSERT_TRUE(waitFor([&] {
        // Held while the report waits for its real reply: a clock run past the request's
        // time-out would fail that attempt and send the report a third time.
        if (KLUdpNetwork::shared().pendingTaskCount() == 0) fnd::Clock::advance(0.5);
        return handlers->logReports().size() == 1 && !manager.currentLogItem();
    }, 60.0));
    // Two report requests: the refused one and the accepted one.
    EXPECT_EQ(service->requestCount(svc::MessageHandlers::kLogReport), 2u);
    size_t uploads = 0;
    // Counts HTTP requests whose target starts with "/upload"; the retry must reuse the uploaded
    // file.
    for (const auto& h : service->httpRequests()) uploads += h.target.rfind("/upload", 0) == 0;
    EXPECT_EQ(uploads, 1u);
}

}  // namespace
