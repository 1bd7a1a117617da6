/*
 * Shared fixture and fakes for the send line tests: SendLinesTest registers the send handlers on
 * the local service, signs in uid 1001 and creates a fresh DVSendMessageManager wired to a
 * RecordingDelegate and a peer contact. Tests build stored messages with make() or text(), pass
 * them to send(), then read the service's request log through sends() and sentGuids() and the
 * delegate's event texts. RecordingDelegate turns each callback into one string in an EventLog, so
 * order across messages is compared by index. FakeUploader stands in for the file service: it
 * records each upload and answers on its own serial queue, either at once through autoAnswer or
 * later when the test calls finish() or progress().
 */
#pragma once
// Shared by the send line tests: a signed-in interpreter against a local service that
// answers "customer.visitor.msg.send", a recording delegate, and a scripted file service.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Classes/Network/UdpTestSupport.h"
#include "DVSendMessageManager.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "imlink/ConfigApi.h"
#include "imlink/FileClient.h"
#include "kits/KLPhotoKit.h"
#include "service/SendHandlers.h"

namespace sendtest {

// sends() keeps only the requests made to this interface.
inline constexpr const char* kSend = "customer.visitor.msg.send";

// Returns 99 when no row has the guid, a value the tests never expect, so a missing message fails
// any status check.
inline KLMessageStatus storedStatus(const std::string& guid) {
    auto m = KLMessageDBHelper::selectMessageWithGuid(guid);
    return m ? m->status() : static_cast<KLMessageStatus>(99);
}

// Every callback as one text: "begin:<guid>:<isUploading>:<stored status>",
// "finish:<guid>:<msgid>", "fail:<guid>", "progress:<guid>" (values kept apart).
class RecordingDelegate : public DVSendMessageManagerDelegate {
public:
    // The status is read from the store when the callback runs, so the text shows what was stored
    // before the report, e.g. ":0:2".
    void sendMessageBeginSendingIndexIdIsUploading(const std::string& guid, int32_t, bool isUploading) override {
        log.add("begin:" + guid + ":" + (isUploading ? "1" : "0") + ":" + std::to_string(storedStatus(guid)));
    }
    // The record id is dropped; the text is "finish:<guid>:<msgid>:<indexId>", which is why tests
    // append ":0" after the msgid.
    void sendMessageFinishWithGuidMsgidRecordIdIndexId(const std::string& guid, int64_t msgid, int64_t,
                                                       int32_t indexId) override {
        log.add("finish:" + guid + ":" + std::to_string(msgid) + ":" + std::to_string(indexId));
    }
    void sendMessageFailWithGuidIndexId(const std::string& guid, int32_t) override { log.add("fail:" + guid); }
    // Fractions are kept in their own vector under the mutex, since callbacks may arrive off the
    // test thread; the log gets only the guid.
    void sendMessageUploadingFileProgressGuidIndexId(double progress, const std::string& guid, int32_t) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.push_back(progress);
        }
        log.add("progress:" + guid);
    }
    std::vector<double> progress() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_;
    }
    // The callbacks of one message, in order, with repeats of a progress report folded.
    std::vector<std::string> eventsOf(const std::string& guid) const {
        std::vector<std::string> out;
        for (const auto& e : log.all()) {
            if (e.find(guid) == std::string::npos) continue;
            // Only back-to-back identical progress texts are folded; repeated begin or finish
            // texts are kept.
            if (!out.empty() && out.back() == e && e.rfind("progress:", 0) == 0) continue;
            out.push_back(e);
        }
        return out;
    }
    // Returns the log size when the event is absent, so an EXPECT_LT on a missing event fails
    // unless the other side is missing too.
    size_t indexOf(const std::string& event) const {
        auto all = log.all();
        return static_cast<size_t>(std::find(all.begin(), all.end(), event) - all.begin());
    }
    // Prefix match, so finished() and failed() match whatever msgid or suffix follows the guid.
    bool has(const std::string& prefix) const {
        for (const auto& e : log.all())
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
    size_t countPrefix(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : log.all()) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    vstest::EventLog log;

private:
    // Mutable so the const progress() accessor can lock it.
    mutable std::mutex mutex_;
    std::vector<double> progress_;
};

// A file service whose answers the test gives: each upload waits for finish()/progress()
// unless `autoAnswer` answers it; handlers run on a queue of their own, as the library's do.
class FakeUploader : public std::enable_shared_from_this<FakeUploader> {
public:
    struct Call {
        std::string path;
        int32_t uid = 0;
        double at = 0;           // fnd::Clock::now() when it started
        // Read when the upload starts, so later rewrites of the path do not change what the test
        // compares.
        std::string bytes;       // the file as it was when the upload started
        KLUdpFileProgressHandler progress;
        KLUdpFileCompletionHandler completion;
    };
    using Answer = std::function<std::optional<std::pair<uint64_t, std::string>>(size_t index, const Call&)>;

    // The lambdas capture a shared_ptr to the fake, keeping it alive as long as the manager holds
    // them; shared_from_this requires the fake itself to be owned by a shared_ptr.
    DVSendFileUploader uploader() {
        auto self = shared_from_this();
        DVSendFileUploader u;
        u.upload = [self](const std::string& path, int32_t uid, KLUdpFileProgressHandler p,
                          KLUdpFileCompletionHandler c) -> int64_t {
            // The file is read before the mutex is taken, keeping disk reads out of the lock.
            Call call{path, uid, fnd::Clock::now(), vs::readFile(path), std::move(p), std::move(c)};
            size_t index;
            Answer answer;
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->calls_.push_back(call);
                index = self->calls_.size() - 1;
                // autoAnswer is copied under the lock but called outside it, since it may call
                // finish(), which takes the same mutex through call().
                answer = self->autoAnswer;
            }
            if (answer) {
                // An answer of nullopt leaves the upload pending until the test calls finish().
                if (auto a = answer(index, call)) self->finish(index, a->first, a->second);
            }
            // Upload ids are index + 1, so the first upload gets id 1; cancel() records these ids,
            // which is why a cancel is compared with uploadsBefore + 1.
            return static_cast<int64_t>(index + 1);
        };
        u.cancel = [self](int64_t id) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->cancelled_.push_back(id);
        };
        return u;
    }

    // The Call is copied out so the completion runs on queue_ without the mutex held; the third
    // argument passed is empty.
    void finish(size_t index, uint64_t code, const std::string& url) {
        auto c = call(index);
        queue_.async([c, code, url] {
            if (c.completion) c.completion(code, url, "");
        });
    }
    // The first argument given to the progress handler is always 1.
    void progress(size_t index, float fraction) {
        auto c = call(index);
        queue_.async([c, fraction] {
            if (c.progress) c.progress(static_cast<int64_t>(1), fraction);
        });
    }
    // at() throws for an index no upload has reached.
    Call call(size_t index) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.at(index);
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }
    std::vector<int64_t> cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

    Answer autoAnswer;  // set before the first upload

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<int64_t> cancelled_;
    // One serial queue, so completions and progress reports run in the order they were posted, off
    // the test thread.
    fnd::SerialQueue queue_{"test.fake.upload"};
};

class SendLinesTest : public vstest::ServiceTest {
protected:
    static constexpr int32_t kUid = 1001;

    void SetUp() override {
        vstest::ServiceTest::SetUp();
        svc::registerSendHandlers(*service);
        KLDatabaseManager::closeUserTableDatabase();
        signIn(kUid);
        // A manager created per test, so no queue or state carries over between tests.
        manager = DVSendMessageManager::create();
        delegate = std::make_shared<RecordingDelegate>();
        manager->setSendCommonMessageDelegate(delegate);
        peer = std::make_shared<KLContactItem>();
        peer->setGroupId(31);
        peer->setContactId(77);
        peer->setNickname(std::string("Ann"));
    }
    void TearDown() override {
        // The lines are emptied before the manager is dropped.
        manager->deleteAllSendMessage();
        manager.reset();
        // Waits up to 10 s for active file clients to finish before the service is torn down.
        waitFor([] { return im::FileClient::activeCount() == 0; }, 10.0);
        vstest::ServiceTest::TearDown();
        // After the service goes down, the store, account, uid, cookie and photo assets are all
        // cleared so the next test starts blank.
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        im::ConfigApi::setUid(0);
        im::ConfigApi::setCookie("");
        KLPhotoLibrary::shared().removeAllAssets();
    }

    // A per-user database stays bound to the uid it was opened for: close it first.
    // The link presents the account's session, which the service knows.
    void signIn(int32_t uid) {
        KLDatabaseManager::closeUserTableDatabase();
        // For uid 1001 the session is "session-1001", and the cookie below becomes
        // "session_id=session-1001".
        const std::string session = std::string("session-") + std::to_string(uid);
        // The service learns the uid with its session and a phone number "1380000" followed by the
        // uid.
        service->addUser({static_cast<uint64_t>(uid), session, "1380000" + std::to_string(uid), "tester", ""});
        auto account = std::make_shared<KLAccount>();
        account->setUid(uid);
        account->setSessionId(session);
        KLAccountManager::sharedAccountManager().setAccount(account);
        im::ConfigApi::setUid(static_cast<uint64_t>(uid));
        im::ConfigApi::setCookie("session_id=" + session);
    }
    // What the account manager's sign-out does to the store and the session, without the
    // send lines (tests of the lines' own sign-out handling).
    static void signOut() {
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        im::ConfigApi::setUid(0);
        im::ConfigApi::setCookie("");
    }

    KLMessageItem::Ptr make(KLMessageType type, const std::optional<std::string>& content,
                            const std::optional<std::string>& filepath = std::nullopt, int32_t w = 0, int32_t h = 0,
                            const std::optional<std::string>& localIdentifier = std::nullopt,
                            const std::optional<std::string>& filename = std::nullopt, bool isOriginal = false) {
        // The factory stores the message as it builds it, with file size 0 and no red packet id,
        // which is why tests can read a queued status right after make().
        return KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                type, peer, content, filename, filepath, 0, w, h, localIdentifier, isOriginal, std::nullopt);
    }
    KLMessageItem::Ptr text(const std::string& content) { return make(KLMessageTypeText, content); }

    // Every message is handed over with the second argument 1.
    void send(const KLMessageItem::Ptr& m) { manager->sendMessageSendMessageType(m, 1); }

    // A message without a guid yields "".
    static std::string guidOf(const KLMessageItem::Ptr& m) { return m->guid().value_or(""); }

    // The send requests the service received, in order.
    std::vector<svc::RequestRecord> sends() const {
        std::vector<svc::RequestRecord> out;
        for (auto& r : service->requests())
            if (r.interface == kSend) out.push_back(r);
        return out;
    }
    std::vector<std::string> sentGuids() const {
        std::vector<std::string> out;
        // A send without pro_msg_id contributes "".
        for (auto& r : sends()) out.push_back(r.params.value("pro_msg_id", std::string()));
        return out;
    }
    bool finished(const KLMessageItem::Ptr& m) const { return delegate->has("finish:" + guidOf(m)); }
    bool failed(const KLMessageItem::Ptr& m) const { return delegate->has("fail:" + guidOf(m)); }

    std::shared_ptr<DVSendMessageManager> manager;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<KLContactItem> peer;
};

}  // namespace sendtest
