// Resumable downloads through the facade: whole files only, resume with Range after a
// stop, recovery from servers that ignore Range and from damaged partial files, error
// statuses that leave the target alone, and TLS that is always verified.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "platform/net/TlsTestServer.h"
#include "HttpTestSupport.h"
#include "KLNetwork.h"
#include "KLNetworkAgent.h"
#include "KLNetworkConfig.h"
#include "foundation/AppHome.h"
#include "net/Url.h"

namespace {

// Fills n bytes from a Mersenne Twister seeded with seed, keeping the low 8 bits of each draw. The
// same seed always gives the same content, and each test passes its own seed. The result holds
// arbitrary binary bytes, zeros included.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

// Records what a download's completion handler saw. calls counts invocations, so a test can tell
// one report from several. onMain is taken at the moment of the call.
struct Result {
    bool called = false;
    int calls = 0;
    bool success = false;
    bool onMain = false;
    bool hadData = false;
    std::optional<net::Error> error;
};

// Fixture over vs::NetworkTestCase. The helpers below only wrap the facade and service calls that
// the tests repeat.
class DownloadTest : public vs::NetworkTestCase {
protected:
    // Starts a download through the facade and returns its request, so a test can stop it. The
    // handler holds result by reference, so result must stay alive until the handler has run or
    // the request is stopped.
    std::shared_ptr<KLBaseRequest> download(const std::string& url, const std::string& path, Result& result,
                                            KLProgressBlock progress = nullptr) {
        return KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
            url, path, std::move(progress),
            [&result](bool ok, const std::optional<std::vector<uint8_t>>& data, const std::optional<net::Error>& e) {
                result.called = true;
                ++result.calls;
                result.success = ok;
                // Sampled inside the handler, so true shows that the facade delivered the
                // completion on the main thread.
                result.onMain = fnd::isMainThread();
                // A download writes to the path, so a successful one is expected to hand back no
                // data.
                result.hadData = data.has_value();
                result.error = e;
            });
    }
    // Returns the Range header of every logged request for path, in order, with "" for a request
    // that sent none. For example, a first request followed by a resume of 131072 kept bytes gives
    // {"", "bytes=131072-"}.
    std::vector<std::string> rangeHeaders(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& r : service.httpRequests())
            if (r.target == path) out.push_back(r.headers.count("range") ? r.headers.at("range") : "");
        return out;
    }
    // Download targets live under the app home's Documents folder.
    std::string target(const std::string& name) { return home() + "/Documents/" + name; }
};

TEST_F(DownloadTest, SucceedsWithAnIdenticalFileOnTheMainThread) {
    std::string content = randomBytes(300 * 1024, 1);
    std::string url = service.putFile("voice.aac", content);
    std::string path = target("voice.aac");
    // An existing file at the target must end up replaced by the download, not kept or appended
    // to.
    ASSERT_TRUE(vs::writeFile(path, "an older file that gets replaced"));
    std::atomic<bool> progressOnMain{false};
    std::atomic<int> progressCalls{0};
    Result r;
    // Only progress calls whose total equals the full 307200 bytes are counted, which shows the
    // total is the whole file's length. A call on the main thread sets progressOnMain.
    download(url, path, r, [&](const net::Progress& p) {
        if (fnd::isMainThread()) progressOnMain = true;
        if (p.totalUnitCount == int64_t(300 * 1024)) ++progressCalls;
    });
    ASSERT_TRUE(waitFor([&] { return r.called; }));
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.onMain);
    EXPECT_FALSE(r.hadData);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(vs::readFile(path), content);
    EXPECT_GT(progressCalls.load(), 0);
    // Unlike the completion, progress is expected to arrive off the main thread.
    EXPECT_FALSE(progressOnMain.load());
    // After a success, no record or partial bytes are left in the incomplete directory.
    EXPECT_TRUE(vs::listDir(KLNetworkAgent::incompleteDirectory()).empty());
}

TEST_F(DownloadTest, StoppedHalfWayThenResumedToTheSamePath) {
    // One pass against a server that honours Range on the resume and one against a server that
    // ignores it. Each pass has its own file name and seed, so leftovers from the first pass
    // cannot satisfy the second.
    for (bool ignoreRange : {false, true}) {
        SCOPED_TRACE(ignoreRange ? "server ignores Range" : "server honours Range");
        // Clearing the log lets rangeHeaders see only this pass. Range is honoured for the first,
        // stopped transfer in both passes.
        service.clearHttpRequests();
        service.setIgnoreRange(false);
        std::string name = ignoreRange ? "b.bin" : "a.bin";
        std::string content = randomBytes(256 * 1024, ignoreRange ? 2 : 3);
        std::string url = service.putFile(name, content);
        std::string path = target(name);
        // Half the file, then nothing until released: the stop comes half-way however
        // late this thread sees the progress.
        service.holdDownloadsAfter(128 * 1024);

        // Atomic because the progress block runs off the main thread.
        std::atomic<int64_t> received{0};
        Result first;
        auto request = download(url, path, first, [&](const net::Progress& p) { received = p.completedUnitCount; });
        ASSERT_TRUE(waitFor([&] { return received.load() >= 128 * 1024; }));
        request->stop();
        // Idle queues and a drained main run loop give a late completion every chance to run
        // before the check that it did not.
        fnd::waitAllQueuesIdle();
        fnd::RunLoop::main().drain();
        EXPECT_FALSE(first.called);  // a stopped download never reports
        // The stopped download leaves the target untouched and keeps a record plus partial bytes
        // at paths derived from the target.
        EXPECT_FALSE(vs::fileExists(path));
        EXPECT_TRUE(vs::fileExists(KLNetworkAgent::partialRecordPath(path)));
        int64_t kept = int64_t(vs::readFile(KLNetworkAgent::partialBytesPath(path)).size());
        // The kept bytes equal the held amount exactly, and this is the offset the resume must
        // request.
        ASSERT_EQ(kept, 128 * 1024);

        service.releaseHeldDownloads();  // the resumed answer is not held
        // With ignoreRange the resumed answer is the whole body, and the agent must still produce
        // exactly content.
        service.setIgnoreRange(ignoreRange);
        Result second;
        download(url, path, second);
        ASSERT_TRUE(waitFor([&] { return second.called; }));
        EXPECT_TRUE(second.success);
        EXPECT_EQ(vs::readFile(path), content);
        // Exactly two requests: the first has no Range, and the second asks from the kept offset
        // whether or not the server honours it.
        EXPECT_EQ(rangeHeaders("/files/" + name),
                  (std::vector<std::string>{"", "bytes=" + std::to_string(kept) + "-"}));
        // Both partial files are removed once the download completes.
        EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialRecordPath(path)));
        EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialBytesPath(path)));
        // The first handler still has not run, even after the second download finished.
        EXPECT_FALSE(first.called);
    }
}

TEST_F(DownloadTest, DamagedPartialStateStartsAFreshDownload) {
    std::string content = randomBytes(40 * 1024, 4);
    std::string url = service.putFile("d.bin", content);
    struct Case {
        const char* what;
        std::string record;
        std::string bytes;
    };
    // Each case is partial state that must not be resumed: a record that is not a record, one for
    // a different URL, and one claiming offset 5000 while only 1000 bytes are kept.
    const std::vector<Case> cases = {
        {"record is garbage", "\x89PNG not a record", std::string(1000, 'x')},
        {"record for another address",
         R"({"vsResume":1,"url":"http://127.0.0.1:9/elsewhere","offset":1000})", std::string(1000, 'x')},
        {"record longer than the bytes", R"({"vsResume":1,"url":")" + url + R"(","offset":5000})",
         std::string(1000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service.clearHttpRequests();
        std::string path = target("d.bin");
        // The incomplete directory may not exist yet, so it is created before the partial files
        // are planted.
        ASSERT_TRUE(fnd::AppHome::ensureDirectory(KLNetworkAgent::incompleteDirectory()));
        ASSERT_TRUE(vs::writeFile(KLNetworkAgent::partialRecordPath(path), c.record));
        ASSERT_TRUE(vs::writeFile(KLNetworkAgent::partialBytesPath(path), c.bytes));
        Result r;
        download(url, path, r);
        ASSERT_TRUE(waitFor([&] { return r.called; }));
        EXPECT_TRUE(r.success);
        EXPECT_EQ(vs::readFile(path), content);
        // A single request without Range shows that the damaged state was discarded instead of
        // resumed.
        EXPECT_EQ(rangeHeaders("/files/d.bin"), std::vector<std::string>{""});
        EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialRecordPath(path)));
    }
}

TEST_F(DownloadTest, ErrorStatusFailsAndLeavesTheTargetAlone) {
    std::string url = service.putFile("gone.aac", "audio");
    // The file exists on the service, but its path is forced to answer 404.
    service.setStatusForPath("/files/gone.aac", 404);
    // One pass with no file at the target, and one with an earlier file that must survive the
    // failed download.
    for (bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "existing target" : "no target");
        std::string path = target(targetExists ? "kept.aac" : "none.aac");
        if (targetExists) {
            ASSERT_TRUE(vs::writeFile(path, "the earlier voice file"));
        }
        Result r;
        download(url, path, r);
        ASSERT_TRUE(waitFor([&] { return r.called; }));
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.hadData);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, -1011);
        // The error answer's body neither replaces the existing target nor creates a new one.
        if (targetExists) EXPECT_EQ(vs::readFile(path), "the earlier voice file");
        else EXPECT_FALSE(vs::fileExists(path));
        // No partial state is kept after an error status.
        EXPECT_TRUE(vs::listDir(KLNetworkAgent::incompleteDirectory()).empty());
    }
}

TEST_F(DownloadTest, DownloadToAFolderUsesASafeNameInsideIt) {
    std::string folder = home() + "/Documents/inbox";
    ASSERT_TRUE(fnd::AppHome::ensureDirectory(folder));
    auto& agent = KLNetworkAgent::sharedAgent();
    // When the first argument is a directory, the name is the URL path's last component, and the
    // query is ignored, so "?x=/.." has no effect. A ".." or empty component is replaced by the
    // MD5 hex of the whole URL. A path that is not an existing directory is used as given.
    EXPECT_EQ(agent.downloadTargetPath(folder, "http://h/files/a.aac?x=/.."), folder + "/a.aac");
    EXPECT_EQ(agent.downloadTargetPath(folder, "http://h/files/.."), folder + "/" + net::md5Hex("http://h/files/.."));
    EXPECT_EQ(agent.downloadTargetPath(folder, "http://h/"), folder + "/" + net::md5Hex("http://h/"));
    EXPECT_EQ(agent.downloadTargetPath(folder + "/file.aac", "http://h/x"), folder + "/file.aac");

    std::string url = service.putFile("in.bin", "payload");
    Result r;
    // With the folder itself as the target, the file is saved under the URL's last component,
    // in.bin.
    download(url, folder, r);
    ASSERT_TRUE(waitFor([&] { return r.called; }));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(vs::readFile(folder + "/in.bin"), "payload");
}

TEST_F(DownloadTest, SecondDownloadToAPathInUseFailsAndTheFirstCompletes) {
    std::string content = randomBytes(64 * 1024, 5);
    std::string url = service.putFile("busy.bin", content);
    // 64 KiB at 128 KiB per second keeps the first download running while the second starts for
    // the same path.
    service.setThrottleBytesPerSecond(128 * 1024);
    std::string path = target("busy.bin");
    Result first, second;
    download(url, path, first);
    download(url, path, second);
    ASSERT_TRUE(waitFor([&] { return first.called && second.called; }));
    EXPECT_TRUE(first.success);
    // The second download fails instead of writing alongside the first, and the file holds exactly
    // the first download's content.
    EXPECT_FALSE(second.success);
    EXPECT_EQ(vs::readFile(path), content);
}

// The agent goes with the statics at exit while the shared workers that handled its results
// live on: a stopped download's result, handled by a worker that reports nothing back, must
// be over before the tables go. In a process of its own (started afresh), so that the exit
// is the agent's end; ThreadSanitizer tells tables torn down unsynchronised with that worker.
TEST_F(DownloadTest, AStoppedDownloadsResultIsHandledBeforeTheAgentGoesAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 3 means the request never reached the server's hold, and 0 is a clean exit. Any
    // crash or sanitizer abort in the child fails the expectation.
    EXPECT_EXIT(
        {
            std::string url = service.putFile("exit.bin", "payload");
            const std::string path = net::parseUrl(url).path;
            service.holdPath(path);
            Result r;
            auto request = download(url, target("exit.bin"), r);
            if (!waitFor([&] { return service.heldRequests(path) == 1; })) _exit(3);
            request->stop();
            // Time for the worker to take the stopped result: nothing it does can be waited
            // for without synchronising with it, which would hide the fault.
            usleep(200000);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(DownloadTest, InvalidCertificateFailsEvenWhenTheConfigAllowsIt) {
    // Allows invalid certificates and checks that the policy reflects this, domain names included.
    // The failure below must therefore come from the download path itself.
    KLNetworkConfig::sharedConfig().setAllowInvalidCertificates(true);
    EXPECT_TRUE(KLNetworkConfig::sharedConfig().securityPolicy().allowInvalidCertificates);
    EXPECT_FALSE(KLNetworkConfig::sharedConfig().securityPolicy().validatesDomainName);
    vs::TlsTestServer tls;
    std::string path = target("tls.bin");
    Result r;
    download("https://127.0.0.1:" + std::to_string(tls.port()) + "/tls.bin", path, r);
    // Passes an explicit wait limit of 10 for the TLS exchange.
    ASSERT_TRUE(waitFor([&] { return r.called; }, 10));
    EXPECT_FALSE(r.success);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, net::ErrorCode::ServerCertificateUntrusted);
    // No file is created at the target when the certificate is refused.
    EXPECT_FALSE(vs::fileExists(path));
}

}  // namespace
