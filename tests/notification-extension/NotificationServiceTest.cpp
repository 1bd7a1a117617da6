// The extension on the virtual clock against an in-memory notification centre.
#include <memory>
#include <string>
#include <vector>

#include "NotificationService.h"
#include "UserNotificationCenter.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"

using fnd::Json;
using notif::Notification;
using notif::NotificationContent;
using notif::NotificationRequest;

namespace {

Json payloadWith(Json server, const std::string& body = "新消息") {
    Json p{{"aps", {{"alert", {{"title", "Vesparin"}, {"body", body}}}, {"sound", "default"}, {"badge", 2}}},
           {"klPush", {{"pushUrl", R"({"page":"wop://index"})"}}}};
    if (!server.is_discarded()) p["server"] = std::move(server);
    return p;
}

Json serverWith(Json msgid) { return Json{{"msgid", std::move(msgid)}}; }

NotificationRequest request(const std::string& id, const Json& payload) {
    return NotificationRequest{id, notif::contentFromPayload(payload)};
}

Notification shown(const std::string& id, const Json& payload) { return Notification{request(id, payload), 0}; }

std::vector<std::string> identifiers(const notif::UserNotificationCenter& center) {
    std::vector<std::string> ids;
    for (const auto& n : center.deliveredNotifications()) ids.push_back(n.request.identifier);
    return ids;
}

std::string bytes(const NotificationContent& c) { return fnd::dumpJson(notif::contentToJson(c)); }

class NotificationServiceTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        center_ = std::make_shared<notif::UserNotificationCenter>();
        service_ = std::make_shared<NotificationService>(center_);
    }
    void TearDown() override {
        service_.reset();
        center_.reset();
        vs::TestCase::TearDown();
    }
    // Runs the extension on the request; what it hands back lands in handedBack_.
    void receive(const NotificationRequest& req) {
        service_->didReceiveNotificationRequestWithContentHandler(
            req, [this](const NotificationContent& c) { handedBack_.push_back(c); });
    }
    // The scan finishes (centre queue and main queue), without moving time.
    void finishScan() { fnd::RunLoop::main().runUntilIdle(); }
    void advance(double s) {
        fnd::Clock::advance(s);
        fnd::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<notif::UserNotificationCenter> center_;
    std::shared_ptr<NotificationService> service_;
    std::vector<NotificationContent> handedBack_;
};

TEST_F(NotificationServiceTest, PayloadsWithoutAUsableMessageIdGoBackAtOnceUnchanged) {
    struct Row {
        const char* name;
        Json payload;
    };
    const Json discarded = Json(Json::value_t::discarded);
    const std::vector<Row> rows = {
        {"no aps", Json{{"server", serverWith(12)}}},
        {"no server", payloadWith(discarded)},
        {"server not an object", payloadWith("12")},
        {"no msgid", payloadWith(Json{{"id", 12}})},
        {"msgid 0", payloadWith(serverWith(0))},
        {"msgid -1", payloadWith(serverWith(-1))},
        {"msgid \"-5\"", payloadWith(serverWith("-5"))},
        {"msgid \"x\"", payloadWith(serverWith("x"))},
        {"msgid \"12abc\"", payloadWith(serverWith("12abc"))},
        {"msgid \" 12\"", payloadWith(serverWith(" 12"))},
        {"msgid \"\"", payloadWith(serverWith(""))},
        {"msgid 12.5", payloadWith(serverWith(12.5))},
        {"msgid true", payloadWith(serverWith(true))},
        {"msgid beyond 64 bits", payloadWith(serverWith("99999999999999999999"))},
        {"msgid unsigned beyond int64", payloadWith(serverWith(18446744073709551615ull))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        handedBack_.clear();
        // On screen: one notification of message 12 (what "12abc" would wrongly match).
        center_ = std::make_shared<notif::UserNotificationCenter>(
            std::vector<Notification>{shown("old-12", payloadWith(serverWith(12)))});
        service_ = std::make_shared<NotificationService>(center_);
        auto req = request("new", row.payload);
        receive(req);
        ASSERT_EQ(handedBack_.size(), 1u);  // before any queue or timer ran
        EXPECT_EQ(bytes(handedBack_[0]), bytes(req.content));
        advance(1);
        EXPECT_EQ(handedBack_.size(), 1u);
        EXPECT_TRUE(center_->removals().empty());
        EXPECT_EQ(identifiers(*center_), std::vector<std::string>{"old-12"});
    }
}

TEST_F(NotificationServiceTest, NumberAndNumericTextMessageIdsMatchEachOther) {
    struct Row {
        const char* name;
        Json incoming;
        Json onScreen;
    };
    const std::vector<Row> rows = {
        {"number vs text", 123, "123"},
        {"text vs number", "123", 123},
        {"large", "9007199254740993", int64_t{9007199254740993}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        handedBack_.clear();
        center_ = std::make_shared<notif::UserNotificationCenter>(
            std::vector<Notification>{shown("old", payloadWith(serverWith(row.onScreen)))});
        service_ = std::make_shared<NotificationService>(center_);
        receive(request("new", payloadWith(serverWith(row.incoming))));
        EXPECT_TRUE(handedBack_.empty());
        finishScan();
        EXPECT_TRUE(identifiers(*center_).empty());
        advance(NotificationService::kHandBackDelay);
        EXPECT_EQ(handedBack_.size(), 1u);
    }
}

TEST_F(NotificationServiceTest, SecondNotificationOfAMessageReplacesTheFirstAfterTheScan) {
    const Json otherServer{{"msgid", 8}};
    center_->deliver(shown("no-server", payloadWith(Json(Json::value_t::discarded))));
    center_->deliver(shown("other-message", payloadWith(otherServer)));
    center_->deliver(shown("bad-msgid", payloadWith(serverWith("7x"))));

    // The first notification of message 7 finds nothing to remove and is shown.
    auto first = request("first", payloadWith(serverWith(7), "first"));
    receive(first);
    finishScan();
    advance(NotificationService::kHandBackDelay);
    ASSERT_EQ(handedBack_.size(), 1u);
    center_->deliver(Notification{first, 0});
    // A second copy already on screen (the system showed it when the extension timed out).
    center_->deliver(shown("first-copy", payloadWith(serverWith("7"))));

    auto second = request("second", payloadWith(serverWith(7), "second"));
    receive(second);
    finishScan();
    const std::vector<std::string> untouched{"no-server", "other-message", "bad-msgid"};
    EXPECT_EQ(identifiers(*center_), untouched);
    auto removals = center_->removals();
    ASSERT_EQ(removals.size(), 2u);  // one call per match, made on the centre's queue
    EXPECT_EQ(removals[0].identifiers, std::vector<std::string>{"first"});
    EXPECT_EQ(removals[1].identifiers, std::vector<std::string>{"first-copy"});
    EXPECT_TRUE(removals[0].onCallbackQueue && removals[1].onCallbackQueue);

    // Handed back 0.1 s after the scan, on the main queue, unchanged.
    advance(0.05);
    EXPECT_EQ(handedBack_.size(), 1u);
    advance(0.05);
    ASSERT_EQ(handedBack_.size(), 2u);
    EXPECT_EQ(bytes(handedBack_[1]), bytes(second.content));
    EXPECT_EQ(bytes(*service_->bestAttemptContent()), bytes(second.content));
}

TEST_F(NotificationServiceTest, ExpiryAndHandBackTogetherCallTheHandlerOnce) {
    auto req = request("n1", payloadWith(serverWith(55)));
    center_->deliver(shown("old", payloadWith(serverWith(55))));

    // Expiry while the scan is still queued: the unchanged content goes back at once.
    receive(req);
    service_->serviceExtensionTimeWillExpire();
    ASSERT_EQ(handedBack_.size(), 1u);
    EXPECT_EQ(bytes(handedBack_[0]), bytes(req.content));
    finishScan();
    advance(1);
    EXPECT_EQ(handedBack_.size(), 1u);
    EXPECT_TRUE(identifiers(*center_).empty());  // the scan still removed the old one

    // Expiry after the hand-back calls nothing.
    handedBack_.clear();
    receive(request("n2", payloadWith(serverWith(56))));
    finishScan();
    advance(NotificationService::kHandBackDelay);
    ASSERT_EQ(handedBack_.size(), 1u);
    service_->serviceExtensionTimeWillExpire();
    service_->serviceExtensionTimeWillExpire();
    EXPECT_EQ(handedBack_.size(), 1u);

    // Expiry of a notification handed back at once, and of an extension that got nothing.
    handedBack_.clear();
    receive(request("n3", payloadWith(serverWith(0))));
    service_->serviceExtensionTimeWillExpire();
    EXPECT_EQ(handedBack_.size(), 1u);
    NotificationService idle(center_);
    idle.serviceExtensionTimeWillExpire();
    EXPECT_FALSE(idle.contentHandler());
}

}  // namespace

// Like a phone's, the centre keeps its newest notifications only, however many were shown
// over time: a scan then costs the same after a year as after a day.
TEST_F(NotificationServiceTest, TheCentreKeepsABoundedNumberOfItsNewestNotifications) {
    constexpr size_t kMax = notif::UserNotificationCenter::kMaxDelivered;
    static_assert(kMax >= 20 && kMax <= 1000);
    auto numbered = [](size_t i) { return shown("n" + std::to_string(i), payloadWith(serverWith(int64_t(i) + 1))); };
    std::vector<std::string> newest;
    for (size_t i = 20001 - kMax; i < 20001; ++i) newest.push_back("n" + std::to_string(i));

    for (size_t i = 0; i < 20001; ++i) center_->deliver(numbered(i));
    EXPECT_EQ(identifiers(*center_), newest) << "delivered one by one";

    std::vector<Notification> kept;
    for (size_t i = 0; i < 20001; ++i) kept.push_back(numbered(i));
    EXPECT_EQ(identifiers(notif::UserNotificationCenter(std::move(kept))), newest) << "made from a kept list";

    // The extension still finds and removes the newest one's twin.
    receive(request("again", payloadWith(serverWith(20001))));
    finishScan();
    newest.pop_back();
    EXPECT_EQ(identifiers(*center_), newest);
}
