// The voice download queue: one download at a time in the order asked, a notification
// after each stored file, bounded retries, and voice files that always land inside the
// voice folder.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatLoadManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "foundation/NotificationCenter.h"
#include "kits/KLFileManagerHelper.h"
#include "net/Url.h"

namespace {

// Each test runs with a fresh user database and an account with uid 5, so messages and the voice
// folder belong to that user. The observer records the guid of each download-finished notification
// and whether every one arrived on the main thread.
class ChatLoadTest : public vs::NetworkTestCase {
protected:
    void SetUp() override {
        NetworkTestCase::SetUp();
        KLDatabaseManager::closeUserTableDatabase();
        auto account = std::make_shared<KLAccount>();
        account->setUid(5);
        KLAccountManager::sharedAccountManager().setAccount(account);
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            DVNotificationVoiceDownloadFinish, [this](const fnd::Notification& n) {
                auto* m = static_cast<KLMessageItem*>(n.object.get());
                finished.push_back(m ? m->guid().value_or("?") : "(no object)");
                onMain = onMain && fnd::isMainThread();
            });
    }
    void TearDown() override {
        // Waits until the download queue is empty and nothing is loading before removing the
        // observer, closing the database and clearing the account.
        EXPECT_TRUE(waitFor([] { return idle(); }));
        token.remove();
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        NetworkTestCase::TearDown();
    }
    // Idle means the queue holds no messages and no download is in progress.
    static bool idle() {
        auto& m = KLChatLoadManager::shared();
        return m.audioList().empty() && !m.audioLoading();
    }
    // Inserts the voice message into the database first, so the stored row can be checked later
    // for the saved path and duration.
    std::shared_ptr<KLMessageItem> voice(const std::string& guid, const std::string& url) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(guid);
        m->setChatId(1);
        m->setMsgType(KLMessageTypeVoice);
        m->setFileurl(url);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        return m;
    }
    int getsOf(const std::string& path) {
        int n = 0;
        for (const auto& r : service.httpRequests()) n += r.method == "GET" && r.target == path;
        return n;
    }
    // Writes a real audio file of the given length and returns its bytes. Kind "wav" writes WAV;
    // any other kind is passed as the AAC container name.
    std::string audio(const char* kind, double seconds) {
        std::string path = home() + "/tmp/src";
        bool ok = std::string(kind) == "wav" ? vs::writeWavFile(path, seconds) : vs::writeAacFile(path, seconds, kind);
        EXPECT_TRUE(ok);
        return vs::readFile(path);
    }

    fnd::ObserverToken token;
    std::vector<std::string> finished;
    bool onMain = true;
};

TEST_F(ChatLoadTest, DownloadsInTheOrderAskedAndTellsAfterEachFile) {
    struct Voice {
        const char* guid;
        const char* file;
        const char* kind;
        double seconds;
        double stored;
    };
    // The stored durations are what the test expects after a download: 0.4 s becomes 1, 2.6 s
    // becomes 3, and 4.0 s becomes 4.
    const Voice voices[] = {{"g1", "one.aac", "adts", 0.4, 1},
                            {"g2", "two.m4a", "ipod", 2.6, 3},
                            {"g3", "three.wav", "wav", 4.0, 4}};
    std::vector<std::shared_ptr<KLMessageItem>> messages;
    for (const auto& v : voices) messages.push_back(voice(v.guid, service.putFile(v.file, audio(v.kind, v.seconds))));
    for (const auto& m : messages) KLChatLoadManager::shared().loadAudioMessage(m);
    // Asking again for messages that are already queued must not add downloads; the service still
    // sees exactly three GETs.
    KLChatLoadManager::shared().loadAudioMessage(messages[0]);  // asked again while queued
    KLChatLoadManager::shared().loadAudioMessage(messages[2]);

    ASSERT_TRUE(waitFor([&] { return finished.size() == 3 && idle(); }, 15));
    fnd::RunLoop::main().drain();
    EXPECT_EQ(finished, (std::vector<std::string>{"g1", "g2", "g3"}));
    EXPECT_TRUE(onMain);
    std::vector<std::string> order;
    for (const auto& r : service.httpRequests()) order.push_back(r.target);
    EXPECT_EQ(order, (std::vector<std::string>{"/files/one.aac", "/files/two.m4a", "/files/three.wav"}));

    // Each file is saved in the current user's voice folder under the last part of its URL, and
    // both the message in memory and its stored row point to that path.
    const std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(voices[i].guid);
        std::string path = folder + "/" + voices[i].file;
        EXPECT_EQ(vs::readFile(path), service.fileBytes(voices[i].file).value_or("?"));
        EXPECT_EQ(messages[i]->filepath(), std::optional<std::string>(path));
        EXPECT_EQ(messages[i]->duration(), voices[i].stored);
        auto stored = KLMessageDBHelper::selectMessageWithGuid(std::string(voices[i].guid));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->filepath(), std::optional<std::string>(path));
        EXPECT_EQ(stored->duration(), voices[i].stored);
    }
}

TEST_F(ChatLoadTest, FailingFileIsTriedSixTimesThenTheNextOneProceeds) {
    std::string bad = service.putFile("bad.aac", "x");
    // The 404 makes every attempt at bad.aac fail, while good.wav is queued behind it.
    service.setStatusForPath("/files/bad.aac", 404);
    std::string good = service.putFile("good.wav", audio("wav", 2.0));
    KLChatLoadManager::shared().loadAudioMessage(voice("bad", bad));
    KLChatLoadManager::shared().loadAudioMessage(voice("good", good));
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1 && idle(); }, 15));
    EXPECT_EQ(finished, std::vector<std::string>{"good"});
    // The failing file is fetched six times in all before it is dropped, and only then is good.wav
    // fetched, once.
    EXPECT_EQ(getsOf("/files/bad.aac"), 6);
    EXPECT_EQ(getsOf("/files/good.wav"), 1);
    auto stored = KLMessageDBHelper::selectMessageWithGuid(std::string("bad"));
    ASSERT_TRUE(stored);
    // A dropped download leaves no path on the message and no file in the voice folder.
    EXPECT_FALSE(stored->filepath());
    EXPECT_FALSE(vs::fileExists(KLFileManagerHelper::voiceDirectoryPathOfCurrentUser() + "/bad.aac"));

    // Dropped silently; it can be asked for again.
    KLChatLoadManager::shared().loadAudioMessage(stored);
    // Asking again starts a fresh round of six attempts, bringing the total to 12.
    ASSERT_TRUE(waitFor([&] { return getsOf("/files/bad.aac") == 12 && idle(); }, 15));
}

TEST_F(ChatLoadTest, MessagesWithoutAddressOrGuidAreNotQueued) {
    auto noUrl = std::make_shared<KLMessageItem>();
    noUrl->setGuid("g");
    noUrl->setFileurl("");
    auto noGuid = std::make_shared<KLMessageItem>();
    noGuid->setFileurl(service.putFile("n.aac", "x"));
    // An empty URL, a missing guid and a null message are all refused at once: the queue stays
    // idle and no request is made.
    for (const auto& m : {noUrl, noGuid, std::shared_ptr<KLMessageItem>()}) {
        KLChatLoadManager::shared().loadAudioMessage(m);
        EXPECT_TRUE(idle());
    }
    EXPECT_TRUE(service.httpRequests().empty());
}

TEST_F(ChatLoadTest, VoiceFilesStayInsideTheVoiceFolder) {
    const std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
    vs::ScriptedHttpServer server;
    server.setReply("*", {200, "audio/wav", audio("wav", 2.0)});
    const std::string base = server.base();
    struct Case {
        std::string url;
        std::string name;
    };
    // For a URL ending in ".." or "/", the name is the MD5 hex of the whole URL. Otherwise it is
    // the last path part with the query dropped, and percent-encoded slashes are kept as literal
    // characters.
    const Case cases[] = {
        {base + "/voice/..", net::md5Hex(base + "/voice/..")},
        {base + "/voice/", net::md5Hex(base + "/voice/")},
        {base + "/voice/a.wav?x=/../../escape.wav", "a.wav"},
        {base + "/voice/..%2F..%2Fescape.wav", "..%2F..%2Fescape.wav"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(KLChatLoadManager::savePathForFileUrl(c.url), folder + "/" + c.name);
        auto m = voice("v" + std::to_string(i++), c.url);
        KLChatLoadManager::shared().loadAudioMessage(m);
        // Waits for both the idle queue and a filepath on this message, so each case finishes
        // before the next one starts.
        ASSERT_TRUE(waitFor([&] { return idle() && m->filepath(); }));
        EXPECT_EQ(m->filepath(), std::optional<std::string>(folder + "/" + c.name));
        EXPECT_EQ(m->duration(), 2);
    }
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    // The voice folder must hold exactly the four expected names, and nothing may have been
    // written above it.
    EXPECT_EQ(vs::listDir(folder), expected);
    EXPECT_FALSE(vs::fileExists(folder + "/../escape.wav"));
    EXPECT_FALSE(vs::fileExists(folder + "/../../escape.wav"));
}

}  // namespace
