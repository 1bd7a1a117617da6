// Transfers against the local service: data tasks, downloads that only ever place a
// whole 2xx file, resume data, TLS verification and stalls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>

#include "TlsTestServer.h"
#include "foundation/RunLoop.h"
#include "net/HttpClient.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"

namespace {

// Fills n bytes from an mt19937 seeded with seed, keeping the low eight bits of each draw; the
// same seed always gives the same bytes, so each case's file differs by seed yet every comparison
// is repeatable.
std::string randomBytes(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

// onMainThread is recorded inside the completion itself, so it tells on which thread the
// completion ran.
struct Outcome {
    net::TaskResult result;
    bool onMainThread = false;
};

class HttpClientTest : public vs::TestCase {
protected:
    // Starts the local service before any session exists and makes the download folder; mkdir
    // returning 0 requires that dl not yet exist under home().
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
        session = std::make_unique<net::Session>();
        dir = home() + "/dl";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    }
    // Releases the session before stopping the service, the reverse of the order SetUp builds them
    // in.
    void TearDown() override {
        session.reset();
        service.stop();
        TestCase::TearDown();
    }

    // A completion that hands its result to `future`.
    net::Completion capture(std::future<Outcome>& future) {
        // The promise is shared so the completion, which outlives this call, keeps it alive; the
        // future goes back through the reference, and as a promise can be fulfilled only once,
        // each capture serves one task.
        auto p = std::make_shared<std::promise<Outcome>>();
        future = p->get_future();
        return [p](const std::shared_ptr<net::Task>&, net::TaskResult r) {
            p->set_value(Outcome{std::move(r), fnd::isMainThread()});
        };
    }
    // A timeout only records a failure: get() still blocks until the completion fires.
    static Outcome await(std::future<Outcome>& f) {
        EXPECT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return f.get();
    }
    // The partial file sits beside the destination with a .part suffix, for example dl/a.bin.part
    // for dl/a.bin.
    net::DownloadFiles files(const std::string& name) { return {dir + "/" + name + ".part", dir + "/" + name}; }
    // Returns the Range header of the last recorded request to path; "(none)" stands both for no
    // such request and for a last request without Range.
    std::string lastRangeHeader(const std::string& path) {
        std::string range = "(none)";
        for (const auto& r : service.httpRequests())
            if (r.target == path) range = r.headers.count("range") ? r.headers.at("range") : "(none)";
        return range;
    }

    svc::LocalService service;
    std::unique_ptr<net::Session> session;
    std::string dir;
};

TEST_F(HttpClientTest, DataTaskDeliversBodyAndResponseOffTheMainThread) {
    std::string url = service.putFile("hello.txt", "hello world");
    std::future<Outcome> f;
    net::HttpRequest req;
    req.url = url;
    auto task = session->dataTask(req, nullptr, nullptr, capture(f));
    task->resume();
    Outcome o = await(f);
    ASSERT_FALSE(o.result.error) << o.result.error->message;
    EXPECT_EQ(std::string(o.result.data.begin(), o.result.data.end()), "hello world");
    ASSERT_TRUE(o.result.response);
    EXPECT_EQ(o.result.response->statusCode, 200);
    EXPECT_EQ(o.result.response->expectedContentLength(), 11);
    EXPECT_FALSE(o.onMainThread);
    EXPECT_EQ(task->state(), net::Task::State::Completed);
}

TEST_F(HttpClientTest, DownloadPlacesOnlyA2xxBodyAtTheDestination) {
    struct Case {
        int status;
        bool succeeds;
    };
    // Status 0 leaves the service's own answer in place; each status also seeds its own file
    // content.
    for (Case c : {Case{0, true}, Case{404, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        std::string content = randomBytes(50000, unsigned(c.status));
        std::string name = "f" + std::to_string(c.status) + ".bin";
        std::string url = service.putFile(name, content);
        if (c.status) service.setStatusForPath("/files/" + name, c.status);
        auto fs = files(name);
        // A stale destination file shows that success replaces it and failure leaves it untouched.
        ASSERT_TRUE(vs::writeFile(fs.destinationPath, "previous file"));

        std::future<Outcome> f;
        std::atomic<bool> progressOnMain{false};
        std::atomic<int64_t> lastProgress{0};
        net::HttpRequest req;
        req.url = url;
        // The handler only records: the last completed count, and whether any call came on the
        // main thread.
        auto task = session->downloadTask(req, fs, [&](const net::Progress& p) {
            if (fnd::isMainThread()) progressOnMain = true;
            lastProgress = p.completedUnitCount;
        }, capture(f));
        task->resume();
        Outcome o = await(f);

        // In either outcome the .part file is gone.
        EXPECT_FALSE(vs::fileExists(fs.partialPath));
        if (c.succeeds) {
            ASSERT_FALSE(o.result.error) << o.result.error->message;
            EXPECT_EQ(o.result.location, fs.destinationPath);
            EXPECT_EQ(vs::readFile(fs.destinationPath), content);
            EXPECT_EQ(lastProgress.load(), int64_t(content.size()));
            EXPECT_FALSE(progressOnMain.load());
        } else {
            ASSERT_TRUE(o.result.error);
            EXPECT_EQ(o.result.error->code, net::ErrorCode::BadServerResponse);
            EXPECT_TRUE(o.result.location.empty());
            EXPECT_EQ(vs::readFile(fs.destinationPath), "previous file");
            // No progress is reported for a non-2xx body, so the counter stays at its initial 0.
            EXPECT_EQ(lastProgress.load(), 0);
        }
    }
}

// Stops a download held part-way, then continues it from its resume data.
TEST_F(HttpClientTest, ResumeContinuesFromThePartialFile) {
    for (bool ignoreRange : {false, true}) {
        SCOPED_TRACE(ignoreRange ? "server ignores Range" : "server honours Range");
        service.clearHttpRequests();
        // Resets the previous iteration's setting so the first, held transfer is served the same
        // way in both cases.
        service.setIgnoreRange(false);
        std::string name = ignoreRange ? "r1.bin" : "r0.bin";
        std::string content = randomBytes(192 * 1024, ignoreRange ? 1 : 2);
        std::string url = service.putFile(name, content);
        // A third of the file, then nothing until released: the cancel comes part-way
        // however late this thread sees the progress.
        service.holdDownloadsAfter(64 * 1024);
        auto fs = files(name);

        // received is written by the progress handler on another thread, so it is read and written
        // under m, and cv wakes the waiting test thread.
        std::mutex m;
        std::condition_variable cv;
        int64_t received = 0;
        std::future<Outcome> f1;
        net::HttpRequest req;
        req.url = url;
        auto task = session->downloadTask(req, fs, [&](const net::Progress& p) {
            std::lock_guard<std::mutex> lock(m);
            received = p.completedUnitCount;
            cv.notify_all();
        }, capture(f1));
        task->resume();
        {
            std::unique_lock<std::mutex> lock(m);
            // Waits until at least 64 KiB has been reported; as the service holds the answer
            // there, the cancel lands with exactly 65536 bytes in the partial file.
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return received >= 64 * 1024; }));
        }
        // Produces resume data and still delivers the completion, with Cancelled, through f1.
        std::vector<uint8_t> resume = task->cancelByProducingResumeData();
        ASSERT_FALSE(resume.empty());
        Outcome cancelled = await(f1);
        ASSERT_TRUE(cancelled.result.error);
        EXPECT_EQ(cancelled.result.error->code, net::ErrorCode::Cancelled);
        EXPECT_FALSE(vs::fileExists(fs.destinationPath));
        std::string partial = vs::readFile(fs.partialPath);
        ASSERT_GT(partial.size(), 0u);
        ASSERT_LT(partial.size(), content.size());
        EXPECT_EQ(partial.size(), 64u * 1024);
        EXPECT_EQ(partial, content.substr(0, partial.size()));

        service.releaseHeldDownloads();  // the resumed answer is not held
        // Only the resumed request sees the ignore-Range setting.
        service.setIgnoreRange(ignoreRange);
        std::future<Outcome> f2;
        auto resumed = session->downloadTaskWithResumeData(req, resume, fs, nullptr, capture(f2));
        ASSERT_TRUE(resumed);
        resumed->resume();
        Outcome o = await(f2);
        ASSERT_FALSE(o.result.error) << o.result.error->message;
        EXPECT_EQ(vs::readFile(fs.destinationPath), content);
        EXPECT_FALSE(vs::fileExists(fs.partialPath));
        // The resume asks from the partial file's length on: bytes=65536-.
        EXPECT_EQ(lastRangeHeader("/files/" + name), "bytes=" + std::to_string(partial.size()) + "-");
        // 206 when the range is honoured; with 200 the full body arrives, and the equality check
        // above shows it replaced the partial bytes rather than being appended to them.
        EXPECT_EQ(o.result.response->statusCode, ignoreRange ? 200 : 206);
    }
}

// Resume data made after the last byte but before the transfer ended names the whole
// file: the resume asks for what is missing, the server answers 416 "bytes */N", and the
// partial file is the download. A partial file longer than the server's file is another
// file: that one starts afresh.
TEST_F(HttpClientTest, ResumeThatFindsNothingMissingKeepsThePartialFile) {
    struct Case {
        const char* what;
        size_t extra;  // bytes in the partial file past the server's file
        bool fetchedAgain;
    };
    for (Case c : {Case{"the partial file is whole", 0, false}, Case{"the partial file is longer", 10, true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = c.fetchedAgain ? "longer.bin" : "whole.bin";
        const std::string content = randomBytes(64 * 1024, c.fetchedAgain ? 3 : 4);
        const std::string url = service.putFile(name, content);
        auto fs = files(name);
        // For the longer case the partial file is the 65536 served bytes plus 10 x bytes, 65546 in
        // all.
        const std::string partial = content + std::string(c.extra, 'x');
        ASSERT_TRUE(vs::writeFile(fs.partialPath, partial));
        // Resume data built by hand in the same JSON shape, with the offset set to the partial
        // file's full length.
        const std::string resume =
            R"({"vsResume":1,"url":")" + url + R"(","offset":)" + std::to_string(partial.size()) + "}";
        net::HttpRequest req;
        req.url = url;
        std::future<Outcome> f;
        auto task = session->downloadTaskWithResumeData(req, std::vector<uint8_t>(resume.begin(), resume.end()), fs,
                                                        nullptr, capture(f));
        ASSERT_TRUE(task);
        task->resume();
        Outcome o = await(f);
        ASSERT_FALSE(o.result.error) << o.result.error->message;
        EXPECT_EQ(o.result.location, fs.destinationPath);
        EXPECT_EQ(vs::readFile(fs.destinationPath), content);
        EXPECT_FALSE(vs::fileExists(fs.partialPath));
        // Collects the Range of every request to this file in order, with "" for a request without
        // one.
        std::vector<std::string> ranges;
        for (const auto& r : service.httpRequests())
            if (r.target == "/files/" + name) ranges.push_back(r.headers.count("range") ? r.headers.at("range") : "");
        // Whole: one request, bytes=65536-. Longer: bytes=65546- and then a plain request with no
        // Range that fetches the file afresh.
        std::vector<std::string> expected{"bytes=" + std::to_string(partial.size()) + "-"};
        if (c.fetchedAgain) expected.push_back("");
        EXPECT_EQ(ranges, expected);
    }
}

// The good resume data gives a task; each case below changes one thing and must give none.
TEST_F(HttpClientTest, ResumeDataThatCannotContinueIsRefused) {
    std::string url = service.putFile("x.bin", randomBytes(1000));
    auto fs = files("x.bin");
    ASSERT_TRUE(vs::writeFile(fs.partialPath, std::string(500, 'a')));
    auto data = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::string good = R"({"vsResume":1,"url":")" + url + R"(","offset":500,"etag":"","lastModified":""})";
    net::HttpRequest req;
    req.url = url;
    EXPECT_TRUE(session->downloadTaskWithResumeData(req, data(good), fs, nullptr, nullptr));

    struct Case {
        const char* what;
        std::string resume;
        bool removePartial;
    };
    std::vector<Case> cases = {
        {"not JSON", "\x01\x02garbage", false},
        {"empty", "", false},
        {"another address", R"({"vsResume":1,"url":"http://127.0.0.1:1/other","offset":500})", false},
        {"offset beyond the partial file", R"({"vsResume":1,"url":")" + url + R"(","offset":501})", false},
        {"no offset", R"({"vsResume":1,"url":")" + url + R"("})", false},
        {"partial file missing", good, true},
    };
    // Only the last case removes the partial file, so every earlier case is refused for its resume
    // data alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removePartial) ::unlink(fs.partialPath.c_str());
        EXPECT_FALSE(session->downloadTaskWithResumeData(req, data(c.resume), fs, nullptr, nullptr));
    }
}

// The destination is a folder with a file in it, which the download must not replace.
TEST_F(HttpClientTest, DestinationThatIsNotARegularFileIsLeftAlone) {
    std::string url = service.putFile("d.bin", "data");
    auto fs = files("d.bin");
    ASSERT_EQ(::mkdir(fs.destinationPath.c_str(), 0755), 0);
    ASSERT_TRUE(vs::writeFile(fs.destinationPath + "/keep", "kept"));
    std::future<Outcome> f;
    net::HttpRequest req;
    req.url = url;
    session->downloadTask(req, fs, nullptr, capture(f))->resume();
    Outcome o = await(f);
    ASSERT_TRUE(o.result.error);
    // Placing the file fails with CannotMoveFile; the folder's contents stay and the .part file is
    // still cleaned up.
    EXPECT_EQ(o.result.error->code, net::ErrorCode::CannotMoveFile);
    EXPECT_EQ(vs::readFile(fs.destinationPath + "/keep"), "kept");
    EXPECT_FALSE(vs::fileExists(fs.partialPath));
}

// handshakesAttempted of at least 1 shows the failure came from the certificate check on a reached
// server, not from failing to connect.
TEST_F(HttpClientTest, SelfSignedCertificateFailsTheTransfer) {
    vs::TlsTestServer tls;
    std::future<Outcome> f;
    net::HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/file.bin";
    auto fs = files("tls.bin");
    session->downloadTask(req, fs, nullptr, capture(f))->resume();
    Outcome o = await(f);
    ASSERT_TRUE(o.result.error);
    EXPECT_EQ(o.result.error->code, net::ErrorCode::ServerCertificateUntrusted) << o.result.error->message;
    EXPECT_GE(tls.handshakesAttempted(), 1);
    EXPECT_FALSE(vs::fileExists(fs.destinationPath));
    EXPECT_FALSE(vs::fileExists(fs.partialPath));
}

// The service waits 3 s before answering while the request allows only 0.3 s.
TEST_F(HttpClientTest, StalledAnswerTimesOut) {
    std::string url = service.putFile("slow.bin", "late");
    service.setDelayForPath("/files/slow.bin", 3.0);
    std::future<Outcome> f;
    net::HttpRequest req;
    req.url = url;
    req.timeoutInterval = 0.3;
    session->dataTask(req, nullptr, nullptr, capture(f))->resume();
    Outcome o = await(f);
    ASSERT_TRUE(o.result.error);
    EXPECT_EQ(o.result.error->code, net::ErrorCode::TimedOut);
    service.setDelayForPath("/files/slow.bin", 0);
}

// At 16 KiB/s the 64 KiB file takes about four seconds, so a cancel issued right after resume
// lands while the transfer is still running.
TEST_F(HttpClientTest, CancelBeforeAndDuringTheTransferReportsCancelled) {
    std::string url = service.putFile("c.bin", randomBytes(64 * 1024));
    service.setThrottleBytesPerSecond(16 * 1024);
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "running" : "never resumed");
        std::future<Outcome> f;
        net::HttpRequest req;
        req.url = url;
        auto fs = files(started ? "c1.bin" : "c0.bin");
        auto task = session->downloadTask(req, fs, nullptr, capture(f));
        if (started) task->resume();
        task->cancel();
        Outcome o = await(f);
        ASSERT_TRUE(o.result.error);
        EXPECT_EQ(o.result.error->code, net::ErrorCode::Cancelled);
        // A plain cancel, unlike cancelByProducingResumeData, yields no resume data and removes
        // the partial file.
        EXPECT_TRUE(o.result.error->resumeData.empty());
        EXPECT_FALSE(vs::fileExists(fs.partialPath));
        EXPECT_FALSE(vs::fileExists(fs.destinationPath));
        task->resume();  // a cancelled task never starts again
        // Completed, not running, confirms the resume above was ignored.
        EXPECT_EQ(task->state(), net::Task::State::Completed);
    }
}

}  // namespace
