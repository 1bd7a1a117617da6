// File upload through the IM library to the local service's file host.
#include <atomic>
#include <mutex>

#include "KLUdpFileNetwork.h"
#include "foundation/AppHome.h"
#include "UdpTestSupport.h"
#include "imlink/FileClient.h"

namespace {

// Upload is shared by the test thread and the upload handlers. The mutex guards the fractions,
// result fields and thread flags, while done is atomic so waitFor can poll it without the lock.
// Code starts at 99, which the mapping table never produces, so a result that was never set cannot
// pass as success.
struct Upload {
    std::mutex m;
    std::vector<float> fractions;
    // This flag stays true once any single progress call ran on the main thread.
    bool progressOnMain = false;
    std::atomic<bool> done{false};
    uint64_t code = 99;
    std::string url, msg;
    bool finishOnMain = false;
};

class UdpFileNetworkTest : public vstest::ServiceTest {
protected:
    std::shared_ptr<Upload> upload(const std::string& path) {
        presentSession();  // the file host takes uploads from signed-in sessions only
        auto u = std::make_shared<Upload>();
        // Type 0 and uid 1 are passed for every upload here. Both handlers hold the shared record,
        // so it outlives this helper even when callbacks arrive after it returns.
        int64_t id = KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
            0, path, 1,
            [u](int64_t, float f) {
                std::lock_guard<std::mutex> lock(u->m);
                u->fractions.push_back(f);
                u->progressOnMain = u->progressOnMain || fnd::isMainThread();
            },
            [u](uint64_t code, const std::string& url, const std::string& msg) {
                std::lock_guard<std::mutex> lock(u->m);
                u->code = code;
                u->url = url;
                u->msg = msg;
                u->finishOnMain = fnd::isMainThread();
                u->done = true;
            });
        EXPECT_GT(id, 0);
        return u;
    }
};

TEST_F(UdpFileNetworkTest, UploadReportsCappedProgressAndUrlOffMain) {
    const std::string path = home() + "/tmp/voice.aac";
    // The file is 256 KiB. The service must hold exactly these bytes at the returned url. Both
    // handlers must run off the main thread, and no reported fraction may exceed 0.99, so only the
    // completion marks the end.
    const std::string bytes(256 * 1024, 'v');
    ASSERT_TRUE(vs::writeFile(path, bytes));
    auto u = upload(path);
    ASSERT_TRUE(waitFor([&] { return u->done.load(); }, 10.0));
    std::lock_guard<std::mutex> lock(u->m);
    EXPECT_EQ(u->code, 0u);
    EXPECT_EQ(u->msg, "");
    EXPECT_EQ(service->fileBytes(u->url), bytes);
    EXPECT_FALSE(u->finishOnMain);
    EXPECT_FALSE(u->progressOnMain);
    for (float f : u->fractions) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 0.99f);
    }
}

TEST_F(UdpFileNetworkTest, FailuresCarryTheirMessages) {
    // Both uploads start before the wait, so the missing file and the zero-length file run side by
    // side. The missing file gives code 2 and the empty file gives code 4.
    auto missing = upload(home() + "/tmp/none.jpg");
    const std::string empty = home() + "/tmp/empty.jpg";
    ASSERT_TRUE(vs::writeFile(empty, ""));
    auto zero = upload(empty);
    ASSERT_TRUE(waitFor([&] { return missing->done.load() && zero->done.load(); }, 10.0));
    EXPECT_EQ(missing->code, 2u);
    EXPECT_EQ(missing->msg, "读取文件失败");
    EXPECT_EQ(zero->code, 4u);
    EXPECT_EQ(zero->msg, "文件大小异常");
}

TEST_F(UdpFileNetworkTest, PathsOutsideTheAppHomeAreNeverUploaded) {
    // A forwarded or resent message names the file; a name from elsewhere must not make
    // the app upload a file outside its home.
    const std::string outside = vs::tempDir("vs-outside") + "/secret.txt";
    ASSERT_TRUE(vs::writeFile(outside, "secret"));
    ASSERT_TRUE(fnd::AppHome::ensureDirectory(home() + "/Documents/a"));
    // Dropping the leading '/' lets the absolute outside path be appended to a home-based path.
    // The three ".." steps climb from Documents/a to above the home, so the text starts with the
    // home prefix yet points outside it.
    const std::string escaping = home() + "/Documents/a/../../../" + outside.substr(1);
    // The request count is taken before the uploads. If it is unchanged afterwards, neither upload
    // reached the file host, and both fail as read failures with code 2.
    const size_t before = service->httpRequests().size();
    auto direct = upload(outside);
    auto traversal = upload(escaping);
    ASSERT_TRUE(waitFor([&] { return direct->done.load() && traversal->done.load(); }, 10.0));
    EXPECT_EQ(direct->code, 2u);
    EXPECT_EQ(traversal->code, 2u);
    EXPECT_EQ(service->httpRequests().size(), before);
}

TEST_F(UdpFileNetworkTest, EmptyHandlersStillUpload) {
    const std::string path = home() + "/tmp/a.txt";
    ASSERT_TRUE(vs::writeFile(path, "abc"));
    presentSession();
    const size_t before = service->httpRequests().size();
    int64_t id = KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(0, path, 1, {}, {});
    EXPECT_GT(id, 0);
    // With no handlers there is no completion to wait on, so the test watches the library's active
    // client count drop to 0.
    ASSERT_TRUE(waitFor([&] { return im::FileClient::activeCount() == 0; }, 10.0));
    EXPECT_GT(service->httpRequests().size(), before);
}

TEST(UdpFileNetworkMapping, CodesAndMessages) {
    // Library codes 0 to 5 keep their value, while 6 and 9 both fold into 3 and its timeout
    // message. Code 0 carries an empty message.
    struct Row { uint32_t lib; uint64_t code; const char* msg; } rows[] = {
        {0, 0, ""}, {1, 1, "连接文件服务器失败"}, {2, 2, "读取文件失败"}, {3, 3, "文件上传超时"},
        {4, 4, "文件大小异常"}, {5, 5, "文件服务器失败"}, {6, 3, "文件上传超时"}, {9, 3, "文件上传超时"},
    };
    for (const auto& r : rows) {
        uint64_t code = KLUdpFileNetwork::codeForLibraryCode(r.lib);
        EXPECT_EQ(code, r.code) << r.lib;
        EXPECT_EQ(KLUdpFileNetwork::messageForCode(code), r.msg) << r.lib;
    }
}

TEST(UdpFileNetworkMapping, FractionNeverReachesOne) {
    // The fraction is sent divided by total, capped at 0.99: 989/1000 gives 0.989, and 990/1000 is
    // held at 0.99. A zero total does not divide: with 5 sent it gives the cap, and with nothing
    // sent it gives 0.
    struct Row { uint64_t total, sent; float fraction; } rows[] = {
        {0, 5, 0.99f}, {0, 0, 0.0f}, {100, 100, 0.99f}, {4, 1, 0.25f}, {1000, 990, 0.99f}, {1000, 989, 0.989f},
    };
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(KLUdpFileNetwork::fractionForProgress(r.total, r.sent), r.fraction) << r.total << "/" << r.sent;
    }
}

}  // namespace
