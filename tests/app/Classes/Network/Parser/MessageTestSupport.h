#pragma once
// Shared by the parser, receipt and sync tests: a signed-in account with its per-user
// database, a local service with the message handlers, the push relay that the app
// delegate forms between the IM wrapper and the parser, and a notification recorder.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Classes/Network/UdpTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLDatabaseManager.h"
#include "KLIMClientManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageParserManager.h"
#include "KLUdpConfig.h"
#include "KLUdpNetwork.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "service/MessageHandlers.h"

namespace msgtest {

constexpr int32_t kUid = 4242;
constexpr const char* kSession = "sess-4242";
constexpr int64_t kServiceUid = 880;
constexpr int64_t kPeer = 77;

// What the app delegate does with the IM wrapper's reports: sign-in starts the parser, a
// time-out pauses it, every push goes into its list.
class PushRelay : public KLIMClientCallbackDelegate {
public:
    explicit PushRelay(std::shared_ptr<KLMessageParserManager> parser) : parser_(std::move(parser)) {}
    bool startOnSignIn = true;
    std::atomic<int> signIns{0};
    std::atomic<int> timeouts{0};
    std::atomic<int> received{0};  // pushes handed to a parser

    bool imClientDidOk() override {
        ++signIns;
        if (auto parser = this->parser(); parser && startOnSignIn) parser->updateParserState(KLMessageParserStateRunning);
        return true;
    }
    bool imClientDidTimeout() override {
        ++timeouts;
        if (auto parser = this->parser()) parser->updateParserState(KLMessageParserStatePause);
        return true;
    }
    bool imClientDidReceiveMessage(const std::string& message, const im::PushAck& ack) override {
        if (auto parser = this->parser()) {
            parser->receivedOnlineMessage(message, ack);
            ++received;
        }
        return true;
    }
    std::shared_ptr<KLMessageParserManager> parser() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return parser_;
    }
    // Hands later pushes to another parser (nullptr: to none, as after a crash).
    void setParser(std::shared_ptr<KLMessageParserManager> parser) {
        std::lock_guard<std::mutex> lock(mutex_);
        parser_ = std::move(parser);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<KLMessageParserManager> parser_;
};

// Notifications by name, in order, with their object and whether they came on the main thread.
class NotificationRecorder {
public:
    struct Entry {
        std::string name;
        std::shared_ptr<void> object;
        bool onMain = false;
    };

    void observe(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(name, [this](const fnd::Notification& n) {
                std::lock_guard<std::mutex> lock(mutex_);
                entries_.push_back({n.name, n.object, fnd::isMainThread()});
            }));
        }
    }
    std::vector<Entry> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : entries()) out.push_back(e.name);
        return out;
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : entries()) n += e.name == name;
        return n;
    }
    bool allOnMain() const {
        for (const auto& e : entries())
            if (!e.onMain) return false;
        return true;
    }
    template <class T>
    std::shared_ptr<T> last(const std::string& name) const {
        auto all = entries();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->name == name) return std::static_pointer_cast<T>(it->object);
        return nullptr;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<fnd::ObserverToken> tokens_;
};

// A signed-in interpreter (uid 4242, customer service 880) with a fresh per-user database,
// and a local service that answers the message interfaces for that uid.
class MessageServiceTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        KLDatabaseManager::closeUserTableDatabase();
        signIn(kUid);
        service->addUser({kUid, kSession, "13800000000", "tester", ""});
        handlers = std::make_unique<svc::MessageHandlers>(*service);
        // Requests of the shared channel reach the service as this user's, with the session.
        KLUdpConfig::setupUid(kUid);
        KLUdpConfig::setupCookie(std::string("session_id=") + kSession);
    }
    void TearDown() override {
        if (imManager) signOutAndTakeOutcome(*imManager);
        imManager.reset();
        KLUdpConfig::setupUid(0);
        KLUdpConfig::setupCookie("");
        fnd::RunLoop::main().runUntilIdle();
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vstest::ServiceTest::TearDown();
    }

    // Signs the link out and serves the main queue until the outcome is in. The outcome
    // comes from the link's thread; left to come after the test, its "signed out" would
    // reach the next test's main queue and end what that test has going (a call on screen,
    // messages being sent). Bounded by the link's own time-out for an unanswered sign-out.
    void signOutAndTakeOutcome(KLIMClientManager& manager) {
        bool settled = false;
        auto& center = fnd::NotificationCenter::defaultCenter();
        auto out = center.addObserver(KLUserDidUDPExistSuccessNotification, [&](const fnd::Notification&) { settled = true; });
        auto failed = center.addObserver(KLUserDidUDPExistFailNotification, [&](const fnd::Notification&) { settled = true; });
        manager.logout();
        waitFor([&] { return settled; }, 30.0);
    }

    static void signIn(int32_t uid) {
        auto account = std::make_shared<KLAccount>();
        account->setUid(uid);
        auto seller = std::make_shared<KLAccountSellerItem>();
        seller->setServiceUid(std::to_string(kServiceUid));
        seller->setServiceName(std::string("Service desk"));
        seller->setServiceLogo(std::string("http://h/service.png"));
        account->setSellerInfo(seller);
        KLAccountManager::sharedAccountManager().setAccount(account);
    }

    // Signs the IM link in, with the relay handing its pushes to `parser`.
    void connectIM(const std::shared_ptr<KLMessageParserManager>& parser, bool startOnSignIn = true) {
        relay = std::make_shared<PushRelay>(parser);
        relay->startOnSignIn = startOnSignIn;
        imManager = KLIMClientManager::create();
        imManager->setCallbackDelegate(relay);
        imManager->loginWithUidSessionId(kUid, kSession);
        ASSERT_TRUE(waitFor([&] { return relay->signIns >= 1; }));
    }

    // Serves the main queue, the background queues and due virtual timers until `pred`
    // holds, moving the virtual clock on by `step` each round, except while a request of the
    // shared channel waits for its reply: the reply comes in real time, and a clock run past
    // the request's time-out meanwhile (a round takes milliseconds, and a loaded machine
    // can take longer than the time-out's rounds to answer) would fail what the test waits
    // for. Real time bounds the wait only to end a test that hangs.
    bool runUntilWithClock(const std::function<bool()>& pred, double step = 0.03, double timeoutSeconds = 60.0) {
        return waitFor([&] {
            fnd::RunLoop::main().runUntilIdle();
            if (pred()) return true;
            if (fnd::Clock::isVirtual() && KLUdpNetwork::shared().pendingTaskCount() == 0) fnd::Clock::advance(step);
            return false;
        }, timeoutSeconds);
    }

    static KLMessageList storedMessages() {
        auto table = KLDatabaseManager::userTableOfMessage();
        return table ? table->select().value_or(KLMessageList()) : KLMessageList();
    }
    static std::shared_ptr<KLChatListItem> chatRow(int64_t gid) {
        return KLChatListDBHelper::selectChatListItemWithContactId(gid);
    }
    static int64_t rowCount(const char* tableName) {
        auto db = KLDatabaseManager::userDatabaseForTransactionUse();
        if (!db) return -1;
        int64_t n = -1;
        db->execute(std::string("SELECT COUNT(*) FROM ") + tableName, {}, [&](const store::Row& row) {
            n = row.int64(0);
            return false;
        });
        return n;
    }
    // A received message stored as the parser would have stored it.
    static std::shared_ptr<KLMessageItem> storedReceived(int64_t gid, const std::string& guid, int64_t msgid,
                                                          int64_t type = 0, int64_t version = 0) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(gid);
        m->setFromId(kPeer);
        m->setGuid(guid);
        m->setMsgid(msgid);
        m->setMsgTime(100);
        m->setVersionId(version);
        m->setMsgType(static_cast<KLMessageType>(type));
        m->setContent("stored " + guid);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        return m;
    }

    std::unique_ptr<svc::MessageHandlers> handlers;
    std::shared_ptr<KLIMClientManager> imManager;
    std::shared_ptr<PushRelay> relay;
};

}  // namespace msgtest
