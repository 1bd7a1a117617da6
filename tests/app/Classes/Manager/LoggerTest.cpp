/*
 * Drives the app's file logger through its start and stop calls and the level macros. It runs on a
 * virtual clock starting at 1700000000.9 with the zone fixed at UTC+8, so file names and line
 * times are known in advance. Log files live in Library/Caches/Logs under the test home, each
 * named by its creation time. The tests read them back to check line format, which levels are
 * written, when lines reach the file, daily rolling, how many files are kept, reuse on restart,
 * the absence of a size limit and masking of session values.
 */
#include <regex>
#include <string>
#include <vector>

#include "KLLogFileManager.h"
#include "KLLogFormatter.h"
#include "KLLoggerManager.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {

class LoggerTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        // Stops any logger left running, so each test's startServer opens its file on this test's
        // clock.
        KLLoggerManager::stopServer();
        Clock::setFixedUtcOffset(8 * 3600);  // the device's zone, fixed for the test
        // The .9 checks that names and line times drop the fraction.
        useVirtualClock(1700000000.9);
    }
    void TearDown() override {
        KLLoggerManager::stopServer();
        // The shared logger outlives the test, so its level mask goes back to 31.
        Logger::shared().setLevelMask(31);
        vs::TestCase::TearDown();
    }
    std::string logsDir() const { return home() + "/Library/Caches/Logs"; }
    std::vector<std::string> logFiles() const { return vs::listDir(logsDir()); }
    // Joins every file in the folder, so a check for absent text also covers rolled files.
    std::string allLogText() const {
        std::string all;
        for (const auto& n : logFiles()) all += vs::readFile(logsDir() + "/" + n);
        return all;
    }
};

}  // namespace

TEST_F(LoggerTest, LineFormat) {
    KLLoggerManager::startServer();
    KLLogInfo("ABC");
    KLLogWarn("warn %d", 2);
    KLLogDebug("dbg");
    KLLogError("err");
    // Flushes buffered lines before the file is read.
    Logger::shared().flush();
    auto lines = vs::readLines(KLLoggerManager::getCurrentLogFilePath());
    ASSERT_EQ(lines.size(), 4u);
    const std::regex line(R"(^(🔥|⚠️|ℹ️|📣) \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \| .* $)");
    // Each line holds a level mark, the date and time to the second, " | ", the message and one
    // trailing space. Debug is written along with the other three levels.
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
    // The date in the local zone (UTC+8 here), whole seconds.
    EXPECT_EQ(lines[0], "ℹ️ 2023/11/15 06:13:20 | ABC ");
    EXPECT_EQ(lines[1], "⚠️ 2023/11/15 06:13:20 | warn 2 ");
    EXPECT_EQ(lines[2], "📣 2023/11/15 06:13:20 | dbg ");
    EXPECT_EQ(lines[3], "🔥 2023/11/15 06:13:20 | err ");
}

TEST_F(LoggerTest, FormatterMarks) {
    // An entry at time 0; with the offset set to 0, it prints the epoch as is.
    LogEntry e{LogLevel::Verbose, 0, "m"};
    Clock::setFixedUtcOffset(0);
    EXPECT_EQ(KLLogFormatter(true).format(e), "🐞 1970/01/01 00:00:00 | m ");
    // Without icons, the mark is the level's name.
    EXPECT_EQ(KLLogFormatter(false).format(e), "Verbose 1970/01/01 00:00:00 | m ");
    e.level = LogLevel::Error;
    EXPECT_EQ(KLLogFormatter(false).format(e), "Error 1970/01/01 00:00:00 | m ");
    EXPECT_EQ(KLLogFormatter::levelMark(LogLevel::Warning, false), "Warning");
    EXPECT_EQ(KLLogFormatter::levelMark(LogLevel::Info, false), "Info");
    EXPECT_EQ(KLLogFormatter::levelMark(LogLevel::Debug, false), "Debug");
    EXPECT_TRUE(KLLogFormatter::initWithOutputIcon(true)->outputIcon());
}

TEST_F(LoggerTest, VerboseIsNeverWritten) {
    KLLoggerManager::startServer();
    KLLogVerbose("hidden");
    // Verbose is dropped while Info passes, so the gap is that level alone.
    KLLogInfo("shown");
    Logger::shared().flush();
    std::string text = allLogText();
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("shown"), std::string::npos);
}

TEST_F(LoggerTest, ErrorEntryIsInTheFileWhenTheCallReturns) {
    KLLoggerManager::startServer();
    for (int i = 0; i < 100; ++i) KLLogInfo("before %d", i);
    // An error is written before the call returns, and it pushes out the 100 info lines ahead of
    // it in order, so entry index 100 is the error.
    KLLogError("KLAccount table ubs fail");
    // No flush: read the file straight away.
    auto lines = vs::readLines(KLLoggerManager::getCurrentLogFilePath());
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_NE(lines[99].find("before 99"), std::string::npos);
    EXPECT_NE(lines[100].find("KLAccount table ubs fail"), std::string::npos);
}

TEST_F(LoggerTest, FileNamedByCreationTimeInWholeSecondsInItsOwnFolder) {
    KLLoggerManager::startServer();
    KLLogInfo("x");
    Logger::shared().flush();
    // 1700000000.9 becomes 1700000000 in the name.
    EXPECT_EQ(KLLoggerManager::getCurrentLogFilePath(), logsDir() + "/1700000000.log");
    EXPECT_EQ(KLLoggerManager::logsDirectory(), logsDir());
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"1700000000.log"}));
    KLLogFileManager m(logsDir());
    // Fractions are cut toward zero (-5.9 gives -5), and a time too large is clamped to
    // 2147483647, the largest 32-bit int.
    EXPECT_EQ(m.newLogFileName(-5.9), "-5.log");
    EXPECT_EQ(m.newLogFileName(1e12), "2147483647.log");
    EXPECT_EQ(m.creationTimeOfLogFile("1700000000.log"), 1700000000.0);
}

TEST_F(LoggerTest, RollsAfterOneDay) {
    KLLoggerManager::startServer();
    KLLogInfo("day one");
    Logger::shared().flush();
    // 86399 seconds after the file was made is still the same day. One more second reaches the
    // full 86400, and the next entry opens 1700000000 + 86400 = 1700086400.log.
    Clock::advance(86399);
    KLLogInfo("still day one");
    Logger::shared().flush();
    EXPECT_EQ(logFiles().size(), 1u);
    Clock::advance(1);
    KLLogInfo("day two");
    Logger::shared().flush();
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"1700000000.log", "1700086400.log"}));
    EXPECT_EQ(KLLoggerManager::getCurrentLogFilePath(), logsDir() + "/1700086400.log");
    EXPECT_NE(vs::readFile(logsDir() + "/1700086400.log").find("day two"), std::string::npos);
    EXPECT_EQ(vs::readFile(logsDir() + "/1700086400.log").find("day one"), std::string::npos);
    // Names are sorted newest first by creation time.
    auto newestFirst = KLLoggerManager::sortedLogFileNames();
    EXPECT_EQ(newestFirst.front(), "1700086400.log");
}

TEST_F(LoggerTest, NineRollsLeaveSevenFiles) {
    KLLoggerManager::startServer();
    // Each day logs an entry and then advances, so entry k opens the file for 1700000000 + k *
    // 86400. Of the ten files, the three oldest (days 0 to 2) are removed.
    for (int day = 0; day < 10; ++day) {  // the first file and 9 rolls
        KLLogError("day %d", day);
        Clock::advance(86400);
    }
    auto files = logFiles();
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(files.front(), std::to_string(1700000000 + 3 * 86400) + ".log");
    EXPECT_EQ(files.back(), std::to_string(1700000000 + 9 * 86400) + ".log");
}

TEST_F(LoggerTest, EveryFileInTheFolderCountsAsALogFile) {
    vs::writeFile(logsDir() + "/notes.txt", "old");           // no number: its mtime (now, real) counts
    vs::writeFile(logsDir() + "/1600000000.log", "older");
    KLLoggerManager::startServer();
    KLLogError("start");
    auto names = KLLoggerManager::sortedLogFileNames();
    EXPECT_EQ(names.size(), 3u);  // both count, and the new file
    // Keeping seven files removes the oldest by creation time first, whether or not a file's name
    // is a number.
    for (int day = 0; day < 8; ++day) {
        KLLogError("day %d", day);
        Clock::advance(86400);
    }
    auto files = logFiles();
    EXPECT_EQ(files.size(), 7u);
    EXPECT_FALSE(vs::fileExists(logsDir() + "/1600000000.log"));  // the oldest went first
}

TEST_F(LoggerTest, RestartWithinTheDayAppendsToTheCurrentFile) {
    KLLoggerManager::startServer();
    KLLogError("first run");
    std::string first = KLLoggerManager::getCurrentLogFilePath();
    KLLoggerManager::stopServer();

    Clock::advance(3600);  // an hour later the app starts again
    // An hour after the first file was made, it is reused and the new line is appended.
    KLLoggerManager::startServer();
    KLLogError("second run");
    EXPECT_EQ(KLLoggerManager::getCurrentLogFilePath(), first);
    auto lines = vs::readLines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("second run"), std::string::npos);
    KLLoggerManager::stopServer();

    Clock::advance(86400);  // the next start a day later begins a new file
    // More than a day after that file's creation, a start opens a new one.
    KLLoggerManager::startServer();
    KLLogError("third run");
    EXPECT_NE(KLLoggerManager::getCurrentLogFilePath(), first);
    EXPECT_EQ(logFiles().size(), 2u);
}

TEST_F(LoggerTest, NeverSplitForSize) {
    KLLoggerManager::startServer();
    // The size limit is the largest 64-bit value, so only the day rolls the file.
    EXPECT_EQ(KLLoggerManager::getCurrentFileLogger()->maximumFileSize(), UINT64_MAX);
    std::string big(1000, 'x');
    for (int i = 0; i < 1000; ++i) KLLogInfo("%s", big.c_str());  // ~1 MB in one day
    Logger::shared().flush();
    EXPECT_EQ(logFiles().size(), 1u);
    EXPECT_EQ(vs::readLines(KLLoggerManager::getCurrentLogFilePath()).size(), 1000u);
}

TEST_F(LoggerTest, LogFilesHoldNoSecrets) {
    // Each value is masked wherever the message carries it: a session id in a reply, a cookie, a
    // verification code, a session id in text and a token. The other parts of the same lines stay.
    KLLoggerManager::startServer();
    const std::vector<std::string> secrets = {"S3ss10nVALUE", "C00kieVALUE", "7391", "T0kenVALUE", "0a1b2c3d4e5f"};
    KLLogInfo("login reply {\"code\":0,\"data\":{\"user_id\":5,\"session_id\":\"%s\"}}", secrets[0].c_str());
    KLLogDebug("UDP_set cookie kl_plinth_login_sid=%s; path=/", secrets[1].c_str());
    KLLogDebug("translate.User.Login.mobileLogin {\"phone\":\"13800000000\",\"verification_code\":\"%s\"}",
               secrets[2].c_str());
    KLLogWarn("web view sessionId: %s", secrets[3].c_str());
    KLLogInfo(">>>>>>>>>>>>token = %s", secrets[4].c_str());
    KLLogError("Message_Parser_Error = {\"sessionId\":\"%s\"}", secrets[0].c_str());
    Logger::shared().flush();
    std::string text = allLogText();
    ASSERT_FALSE(text.empty());
    for (const auto& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s;
    EXPECT_NE(text.find("13800000000"), std::string::npos);  // ordinary values stay readable
    EXPECT_NE(text.find("\"code\":0"), std::string::npos);
}
