/*
 * Tests the process-wide logger, whose entries pass a global level mask, then each output's own
 * mask and formatter, before reaching the output. Info entries go through a queue drained by a
 * background writer, while an error is written before its call returns, after everything queued
 * ahead of it. The cases check per-thread order across both paths, a bounded queue that makes
 * callers write for themselves when full, secret scrubbing before any output sees a message, and
 * the rolling file and console outputs. The fixture clears outputs and resets the mask to 31 on
 * both sides of each case, because `Logger::shared()` outlives every test.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/LogOutputs.h"
#include "foundation/Logger.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {

// Collects entries; optionally slow, to keep the background writer busy.
class MemoryOutput : public LogOutput {
public:
    // Sleeps before taking the lock, so a slow output holds up the writer without blocking
    // `snapshot` on the test thread; the lock is needed because writes and snapshots run on
    // different threads.
    void write(const LogEntry& e) override {
        if (slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> lk(m);
        // With no formatter set, the expected strings show `line(e)` giving only the message, e.g.
        // "bad thing" with no level prefix.
        lines.push_back(line(e));
        levels.push_back(e.level);
    }
    // Returns a copy taken under the lock, so the test compares a vector the writer can no longer
    // change.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lk(m);
        return lines;
    }
    std::mutex m;
    std::vector<std::string> lines;
    std::vector<LogLevel> levels;
    // Set before the output is added, so every entry is delayed, from the first one on.
    bool slow = false;
};

// Shows the level number in front, which makes the numbering visible: the expected strings show
// Info as 4 and Error as 1.
class Prefix : public LogFormatter {
public:
    std::string format(const LogEntry& e) const override { return "[" + std::to_string(int(e.level)) + "]" + e.message; }
};

class LoggerEngineTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        Logger::shared().removeAllOutputs();
        Logger::shared().setLevelMask(31);
    }
    void TearDown() override {
        Logger::shared().removeAllOutputs();
        Logger::shared().setLevelMask(31);
        vs::TestCase::TearDown();
    }
};

}  // namespace

// Masks are per output: `all` (31) gets both entries, formatted by its own `Prefix`, while
// `errorsOnly` (mask 1) gets just the error with no prefix, since formatters are not shared
// between outputs.
TEST_F(LoggerEngineTest, FormatterAndMasks) {
    auto all = std::make_shared<MemoryOutput>();
    auto errorsOnly = std::make_shared<MemoryOutput>();
    all->setFormatter(std::make_shared<Prefix>());
    Logger::shared().addOutput(all, 31);
    Logger::shared().addOutput(errorsOnly, 1);
    KLLogInfo("hello %d", 5);
    KLLogError("bad %s", "thing");
    // Waits until the queued Info entry has been written; without it the snapshot could miss that
    // line.
    Logger::shared().flush();
    EXPECT_EQ(all->snapshot(), (std::vector<std::string>{"[4]hello 5", "[1]bad thing"}));
    EXPECT_EQ(errorsOnly->snapshot(), (std::vector<std::string>{"bad thing"}));
}

TEST_F(LoggerEngineTest, LevelMaskDropsEntries) {
    auto out = std::make_shared<MemoryOutput>();
    Logger::shared().addOutput(out, 31);
    // Mask 15 clears the bit the test shows is Verbose, so "never" is dropped before any output
    // sees it, while Debug still passes.
    Logger::shared().setLevelMask(15);
    EXPECT_FALSE(Logger::shared().isEnabled(LogLevel::Verbose));
    KLLogVerbose("never");
    KLLogDebug("debug");
    Logger::shared().flush();
    EXPECT_EQ(out->snapshot(), (std::vector<std::string>{"debug"}));
}

// The slow output keeps the 20 Info entries waiting in the queue; the error must drain all of them
// and then write itself before returning, so 21 lines are there in order with no flush.
TEST_F(LoggerEngineTest, ErrorIsWrittenBeforeTheCallReturns) {
    auto out = std::make_shared<MemoryOutput>();
    out->slow = true;
    Logger::shared().addOutput(out, 31);
    for (int i = 0; i < 20; ++i) KLLogInfo("info %d", i);
    KLLogError("the error");
    // No flush: the error and everything queued before it are already written.
    auto lines = out->snapshot();
    ASSERT_EQ(lines.size(), 21u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[i], "info " + std::to_string(i));
    EXPECT_EQ(lines[20], "the error");
}

// Four threads log 300 lines each, 1200 in all, and every 17th line (i = 0, 17, …, 289, which is
// 18 per thread) is an error on the direct path. The check parses each line and requires each
// thread's numbers to rise by exactly one, so no Info line may be overtaken by a later error.
TEST_F(LoggerEngineTest, OrderIsKeptPerThreadAcrossBothPaths) {
    auto out = std::make_shared<MemoryOutput>();
    Logger::shared().addOutput(out, 31);
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                if (i % 17 == 0) {
                    KLLogError("t%d %d", t, i);
                } else {
                    KLLogInfo("t%d %d", t, i);
                }
            }
        });
    }
    for (auto& th : ts) th.join();
    Logger::shared().flush();
    auto lines = out->snapshot();
    ASSERT_EQ(lines.size(), 1200u);
    // The index expected next from each thread, advanced as each of its lines is seen.
    int next[4] = {0, 0, 0, 0};
    for (const auto& l : lines) {
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "t%d %d", &t, &i), 2) << l;
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }
}

// A file output whose first write on the background writer waits until the test opens
// the gate, so the queue can be filled; it notes the longest queue it saw while writing.
class GatedFileOutput : public RollingFileLogOutput {
public:
    using RollingFileLogOutput::RollingFileLogOutput;
    // Only the first write is held: it marks the gate entered, wakes `waitUntilEntered`, and
    // blocks until `open`; later writes pass straight through. Each write then records the largest
    // queue length seen.
    void write(const LogEntry& e) override {
        {
            std::unique_lock<std::mutex> lk(m_);
            if (!entered_) {
                entered_ = true;
                cv_.notify_all();
                cv_.wait(lk, [&] { return open_; });
            }
        }
        maxQueued_ = std::max(maxQueued_.load(), Logger::shared().queuedCount());
        RollingFileLogOutput::write(e);
    }
    void waitUntilEntered() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return entered_; });
    }
    void open() {
        std::lock_guard<std::mutex> lk(m_);
        open_ = true;
        cv_.notify_all();
    }
    size_t maxQueued() const { return maxQueued_.load(); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false, open_ = false;
    std::atomic<size_t> maxQueued_{0};
};

TEST_F(LoggerEngineTest, FullQueueMakesTheCallerWriteAndLosesNothing) {
    constexpr size_t kLimit = 8;
    constexpr int kLines = 2000;
    const size_t oldLimit = Logger::shared().queueLimit();
    Logger::shared().setQueueLimit(kLimit);
    auto out = std::make_shared<GatedFileOutput>(std::make_shared<LogFileManager>(vs::tempDir("vs-log") + "/Logs"));
    Logger::shared().addOutput(out, 31);

    KLLogInfo("line %d", 0);
    out->waitUntilEntered();  // the writer holds line 0
    for (int i = 1; i <= int(kLimit); ++i) KLLogInfo("line %d", i);
    EXPECT_EQ(Logger::shared().queuedCount(), kLimit);
    // Past the limit from another thread while the writer is still held, then let it go.
    std::atomic<bool> started{false};
    std::thread burst([&] {
        started = true;
        for (int i = int(kLimit) + 1; i < kLines; ++i) KLLogInfo("line %d", i);
    });
    while (!started) std::this_thread::yield();
    out->open();
    burst.join();
    Logger::shared().flush();

    EXPECT_LE(out->maxQueued(), kLimit);
    auto lines = vs::readLines(out->currentLogFilePath());
    ASSERT_EQ(lines.size(), size_t(kLines));
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines[size_t(i)], "line " + std::to_string(i));
    // Outputs are removed before the old limit comes back, so the next case starts with the shared
    // logger as it was.
    Logger::shared().removeAllOutputs();
    Logger::shared().setQueueLimit(oldLimit);
}

// Scrubbing runs before output: the value after `session_id=` reaches the output as `***`.
TEST_F(LoggerEngineTest, MessagesAreScrubbedBeforeOutputs) {
    auto out = std::make_shared<MemoryOutput>();
    Logger::shared().addOutput(out, 31);
    KLLogInfo("login ok session_id=%s", "s3cr3tSess10n");
    Logger::shared().flush();
    ASSERT_EQ(out->snapshot().size(), 1u);
    EXPECT_EQ(out->snapshot()[0], "login ok session_id=***");
}

// Covers `key=value` text, JSON `"key":"value"` pairs with or without spaces, `token` and
// `pushToken`, escaped JSON inside a string, and whole header lines: for `Cookie:` and
// `Authorization:` everything up to the newline becomes `***`.
TEST(ScrubTest, MasksSecrets) {
    EXPECT_EQ(scrubSecrets("session_id=abc123&uid=5"), "session_id=***&uid=5");
    EXPECT_EQ(scrubSecrets("cookie kl_plinth_login_sid=AbC.dEf; path=/"), "cookie kl_plinth_login_sid=***; path=/");
    EXPECT_EQ(scrubSecrets(R"({"sessionId":"abc","uid":5})"), R"({"sessionId":"***","uid":5})");
    EXPECT_EQ(scrubSecrets(R"({"session_id" : "abc"})"), R"({"session_id" : "***"})");
    EXPECT_EQ(scrubSecrets(R"({"token":"t0k","pushToken":"x"})"), R"({"token":"***","pushToken":"***"})");
    EXPECT_EQ(scrubSecrets(">>>>>>>>>>>>token = 0a1b2c3d"), ">>>>>>>>>>>>token = ***");
    EXPECT_EQ(scrubSecrets(R"({"phone":"13800000000","verification_code":"1234"})"),
              R"({"phone":"13800000000","verification_code":"***"})");
    EXPECT_EQ(scrubSecrets("Cookie: a=b; kl_plinth_login_sid=zz\nnext line"), "Cookie: ***\nnext line");
    EXPECT_EQ(scrubSecrets("Authorization: Bearer abc.def"), "Authorization: ***");
    EXPECT_EQ(scrubSecrets("using Bearer abc.def now"), "using Bearer *** now");
    EXPECT_EQ(scrubSecrets("password: hunter2"), "password: ***");
    // JSON inside a JSON string.
    EXPECT_EQ(scrubSecrets(R"("{\"session_id\":\"abc\"}")"), R"("{\"session_id\":\"***\"}")");
}

// The key `code` is masked only in some forms: the number 0, the unquoted `100010` and the
// one-digit string "0" stay as they are, while the nested four-digit string "5821" is masked.
TEST(ScrubTest, CodesOnlyWhenTheyLookLikeVerificationCodes) {
    EXPECT_EQ(scrubSecrets(R"({"code":0,"msg":"ok"})"), R"({"code":0,"msg":"ok"})");
    EXPECT_EQ(scrubSecrets("code=100010"), "code=100010");
    EXPECT_EQ(scrubSecrets(R"({"code":"0"})"), R"({"code":"0"})");
    EXPECT_EQ(scrubSecrets(R"({"data":{"code":"5821"}})"), R"({"data":{"code":"***"}})");
}

// Bare key names with no value, and words that merely contain a key, such as `guid` or `inside`,
// must come through unchanged.
TEST(ScrubTest, LeavesOrdinaryTextAlone) {
    for (std::string s : {"", "hello", "uid=5&type=3", "time: 12:30", "消息 = 你好", "side: left", "guid=abcdef",
                          "token", "session", "inside=1"}) {
        EXPECT_EQ(scrubSecrets(s), s);
    }
}

// The virtual clock starts at 1700000000 and five errors are logged 60 s apart, one file per roll:
// 1700000000 to 1700000240. Only the three newest are kept, and the first name is the newest,
// holding only "entry 4". Errors are written directly, so no flush is needed.
TEST_F(LoggerEngineTest, RollingFileOutputRollsAndKeepsAtMostTheMaximum) {
    useVirtualClock(1700000000.0);
    std::string dir = home() + "/logs";
    auto manager = std::make_shared<LogFileManager>(dir);
    manager->setMaximumNumberOfLogFiles(3);
    auto file = std::make_shared<RollingFileLogOutput>(manager);
    file->setRollingFrequency(60);
    Logger::shared().addOutput(file, 31);
    for (int i = 0; i < 5; ++i) {
        KLLogError("entry %d", i);
        Clock::advance(60);
    }
    auto names = manager->sortedLogFileNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "log-1700000240.log");
    EXPECT_EQ(vs::readFile(dir + "/" + names[0]), "entry 4\n");
    // Files not ending in ".log" are not log files for the default manager.
    vs::writeFile(dir + "/notes.txt", "x");
    EXPECT_EQ(manager->sortedLogFileNames().size(), 3u);
}

// The output is removed before `fclose`, so nothing can write to a closed stream; both lines are
// expected in the file without an explicit flush.
TEST_F(LoggerEngineTest, ConsoleOutputWritesLines) {
    std::string path = home() + "/console.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    auto console = std::make_shared<ConsoleLogOutput>(f);
    Logger::shared().addOutput(console, 31);
    KLLogWarn("w1");
    KLLogError("e1");
    Logger::shared().removeAllOutputs();
    std::fclose(f);
    EXPECT_EQ(vs::readFile(path), "w1\ne1\n");
}

// A 2000-character argument checks that long results come back whole, and an empty argument gives
// an empty string.
TEST(StrprintfTest, Formats) {
    EXPECT_EQ(strprintf("%s-%d", "a", 3), "a-3");
    std::string big(2000, 'x');
    EXPECT_EQ(strprintf("%s!", big.c_str()), big + "!");
    EXPECT_EQ(strprintf("%s", ""), "");
}
