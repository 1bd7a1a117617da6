/*
 * Tests uploads through im::FileClient against the fixture's local service. Each test writes a
 * file of pseudo-random bytes under the fixture's home folder and starts an upload. An
 * UploadRecorder collects that upload's progress and finish callbacks, and the test waits until
 * FileClient reports no active uploads before it reads them. The success test checks that progress
 * never falls, that it ends at the full size, that it comes off the test thread, and that the host
 * stores the same bytes under a hash-based name. A parameterised suite arranges one failure per
 * case, and two more tests cover cancelling and four concurrent uploads.
 */
#include <random>
#include <thread>

#include "ImLinkFixture.h"
#include "service/TestHttp.h"

namespace vs {
namespace {

// Records one upload's reports.
struct UploadRecorder {
    // Guards every field below, because callbacks run on library threads while the test thread
    // reads; tests that read the vectors directly take this lock first.
    std::mutex m;
    std::vector<std::pair<uint64_t, uint64_t>> progress;  // (total, sent)
    // One (code, url) pair per finish call; a failed upload is expected to report an empty url.
    std::vector<std::pair<uint32_t, std::string>> finishes;
    // Every thread that ran a callback, so a test can check the caller's thread never did.
    std::set<std::thread::id> threads;

    // The callback captures this, so the recorder must outlive the upload; the third progress
    // argument is ignored.
    im::FileClient::Progress onProgress() {
        return [this](uint64_t total, uint64_t sent, uint64_t) {
            std::lock_guard<std::mutex> lk(m);
            progress.emplace_back(total, sent);
            threads.insert(std::this_thread::get_id());
        };
    }
    im::FileClient::Finish onFinish() {
        return [this](uint32_t code, const std::string& url) {
            std::lock_guard<std::mutex> lk(m);
            finishes.emplace_back(code, url);
            threads.insert(std::this_thread::get_id());
        };
    }
    size_t finishCount() {
        std::lock_guard<std::mutex> lk(m);
        return finishes.size();
    }
    // Sent bytes of the latest report, or 0 before any arrives; the cancel test polls it to know
    // every byte went out.
    uint64_t lastSent() {
        std::lock_guard<std::mutex> lk(m);
        return progress.empty() ? 0 : progress.back().second;
    }
};

class FileClientTest : public ImLinkTest {
public:
    // Public so the failure cases' lambdas, which get a FileClientTest&, can reach the protected
    // home().
    std::string homeDir() const { return home(); }
    // The generator is seeded with 42, so a given size gives the same bytes on every run; a size
    // of 0 writes an empty file, which the Empty case relies on.
    std::string makeFile(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        std::mt19937 rng(42);
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::string path = home() + "/" + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
protected:
    // The file host takes uploads from signed-in sessions only.
    void SetUp() override {
        ImLinkTest::SetUp();
        presentSession();
    }
    int64_t upload(const std::string& path, UploadRecorder& r) {
        // The options JSON is passed through as is; the returned id is what cancel takes.
        return im::FileClient::uploadFileProgressFinishOptions(path, r.onProgress(), r.onFinish(),
                                                               R"({"cdn":"1","https":"1"})");
    }
    // Every test calls this before reading a recorder, so no callback can still be running when it
    // looks.
    void waitQuiet() { ASSERT_TRUE(waitFor([] { return im::FileClient::activeCount() == 0; })); }
};

TEST_F(FileClientTest, UploadsAMebibyteWithGrowingProgressAndOneFinish) {
    svc::User u = service.users().front();
    im::ConfigApi::setCookie("session_id=" + u.session);
    // 1 << 20 is 1048576 bytes; the name contains a space, and only its ".aac" extension appears
    // in the stored name.
    std::string path = makeFile("voice 1.aac", 1 << 20);
    UploadRecorder r;
    int64_t id = upload(path, r);
    EXPECT_GT(id, 0);
    waitQuiet();

    std::lock_guard<std::mutex> lk(r.m);
    ASSERT_EQ(r.finishes.size(), 1u);
    EXPECT_EQ(r.finishes[0].first, im::kFileOk);
    const std::string url = r.finishes[0].second;
    ASSERT_FALSE(r.progress.empty());
    // Equal neighbours are allowed; only a drop fails.
    for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i].second, r.progress[i - 1].second);
    EXPECT_EQ(r.progress.back(), std::make_pair(uint64_t{1} << 20, uint64_t{1} << 20));
    // No callback ran on the thread that started the upload.
    EXPECT_FALSE(r.threads.count(std::this_thread::get_id()));

    auto got = httpFetch("GET", url);
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.body == readFile(path));
    // The file host saw the session cookie and named the file itself: the content's hash
    // with the extension of the name given.
    auto http = service.httpRequests();
    ASSERT_FALSE(http.empty());
    EXPECT_EQ(http[0].headers["cookie"], "session_id=" + u.session);
    // The stored name is the last path segment of the url, 64 hash characters followed by ".aac",
    // 68 in all.
    const std::string stored = url.substr(url.rfind('/') + 1);
    EXPECT_EQ(stored.size(), 64u + 4u) << stored;
    EXPECT_EQ(stored.substr(64), ".aac");
}

struct FailureCase {
    const char* name;
    // Runs before the upload and may change the service or the global tuning; it returns the file
    // to upload.
    std::function<std::string(FileClientTest&, svc::LocalService&)> arrange;  // returns the path
    uint32_t code;
};

class FileFailureTest : public FileClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FileFailureTest, EndsWithOneFinishCarryingTheCode) {
    std::string path = GetParam().arrange(*this, service);
    UploadRecorder r;
    upload(path, r);
    waitQuiet();
    std::lock_guard<std::mutex> lk(r.m);
    ASSERT_EQ(r.finishes.size(), 1u);
    EXPECT_EQ(r.finishes[0].first, GetParam().code);
    // A failed upload finishes with an empty url.
    EXPECT_EQ(r.finishes[0].second, "");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FileFailureTest,
    ::testing::Values(
        FailureCase{"Missing", [](auto& t, auto&) { return t.homeDir() + "/nope.jpg"; }, im::kFileUnreadable},
        FailureCase{"Directory", [](auto& t, auto&) { return t.homeDir(); }, im::kFileUnreadable},
        FailureCase{"Empty", [](auto& t, auto&) { return t.makeFile("empty.jpg", 0); }, im::kFileBadSize},
        FailureCase{"TooLargeForTheHost",
                    [](auto& t, auto& s) {
                        // The host allows 1000 bytes and the file has 4000, so the host refuses it
                        // and reports the same code as our own limit.
                        s.setMaxUploadBytes(1000);
                        return t.makeFile("big.jpg", 4000);
                    },
                    im::kFileBadSize},
        FailureCase{"TooLargeForUs",
                    [](auto& t, auto&) {
                        auto tuning = im::ConfigApi::tuning();
                        // Our limit is 100 and the file has 101 bytes, one over.
                        tuning.uploadMaxBytes = 100;
                        im::ConfigApi::setTuning(tuning);
                        return t.makeFile("big.jpg", 101);
                    },
                    im::kFileBadSize},
        FailureCase{"HostStalls",
                    [](auto& t, auto& s) {
                        // The host holds /upload for 30, far past the 0.3 stall timeout, so the
                        // upload ends with kFileTimeout.
                        s.setDelayForPath("/upload", 30);
                        auto tuning = im::ConfigApi::tuning();
                        tuning.uploadStallTimeout = 0.3;
                        im::ConfigApi::setTuning(tuning);
                        return t.makeFile("a.jpg", 5000);
                    },
                    im::kFileTimeout},
        FailureCase{"HostFails",
                    [](auto& t, auto& s) {
                        s.setStatusForPath("/upload", 500);
                        return t.makeFile("a.jpg", 5000);
                    },
                    im::kFileServerFailed},
        FailureCase{"NotSignedIn",
                    [](auto& t, auto&) {
                        // Without a cookie the host refuses, which is reported like the 500 in
                        // HostFails.
                        im::ConfigApi::setCookie("");
                        return t.makeFile("a.jpg", 5000);
                    },
                    im::kFileServerFailed},
        FailureCase{"NoHost",
                    [](auto& t, auto&) {
                        // Nothing listens on port 1, and the upload follows this address, so the
                        // connection itself fails.
                        im::ConfigApi::setServiceUrl("ws://127.0.0.1:1/im");
                        return t.makeFile("a.jpg", 5000);
                    },
                    im::kFileConnectFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileClientTest, CancelledUploadNeverFinishes) {
    service.setDelayForPath("/upload", 30);
    auto t = im::ConfigApi::tuning();
    // Raised to 30 so that the held request does not time out before the cancel.
    t.uploadStallTimeout = 30;
    im::ConfigApi::setTuning(t);
    std::string path = makeFile("a.mp4", 200000);
    UploadRecorder r;
    int64_t id = upload(path, r);
    // The cancel only goes out once all 200000 bytes are reported sent, while the host still holds
    // its reply.
    ASSERT_TRUE(waitFor([&] { return r.lastSent() == 200000; }));
    im::FileClient::cancel(id);
    waitQuiet();
    // A cancelled upload gets no finish at all, not even a failure.
    EXPECT_EQ(r.finishCount(), 0u);
    im::FileClient::cancel(id);  // already gone: ignored
}

TEST_F(FileClientTest, ConcurrentUploadsGetDistinctIdsAndTheirOwnResults) {
    std::vector<std::unique_ptr<UploadRecorder>> recs;
    std::set<int64_t> ids;
    for (int i = 0; i < 4; ++i) {
        recs.push_back(std::make_unique<UploadRecorder>());
        // Sizes 1000, 2000, 3000 and 4000 let each finish url be matched to its own file by the
        // stored size.
        ids.insert(upload(makeFile("f" + std::to_string(i) + ".bin", 1000 * (i + 1)), *recs.back()));
    }
    EXPECT_EQ(ids.size(), 4u);
    waitQuiet();
    for (int i = 0; i < 4; ++i) {
        std::lock_guard<std::mutex> lk(recs[i]->m);
        ASSERT_EQ(recs[i]->finishes.size(), 1u);
        // Looks up what the host stored under the url this recorder's finish reported.
        auto bytes = service.fileBytes(recs[i]->finishes[0].second);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), 1000u * (i + 1));
    }
}

}  // namespace
}  // namespace vs
