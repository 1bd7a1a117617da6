/*
 * Gives each IM-library test a freshly started in-process service, library settings aimed at it
 * with short time-outs and quick reconnects, and one recorder that both the IM client and the
 * request client report to. SetUp starts the service before making the clients, so they are
 * created after its URL and the tuning are set. TearDown drops both clients, then waits until no
 * FileClient is active before the base teardown. The recorder keeps every report under one mutex
 * with the id of the thread it came on, and its readers return copies, so tests can poll it from
 * their own thread.
 */
#pragma once
// A fresh in-process service per test, the library pointed at it with short time-outs,
// and a delegate that records every report with the thread it came on.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "imlink/ConfigApi.h"
#include "imlink/FileClient.h"
#include "imlink/IMClient.h"
#include "imlink/ReqClient.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"

namespace vs {

struct LinkRecorder : im::IMClientDelegate, im::ReqClientDelegate {
    struct Response {
        uint32_t id, code;
        std::string data;
    };

    mutable std::mutex m;
    std::vector<uint32_t> states;
    std::vector<std::string> messages;
    std::vector<std::string> otherLogins;
    std::vector<Response> responses;
    // Ids of every thread any callback ran on; anyOnThread lets a test check that no report came
    // on its own thread.
    std::set<std::thread::id> threads;

    void onNetStat(uint32_t state) override {
        std::lock_guard<std::mutex> lk(m);
        states.push_back(state);
        threads.insert(std::this_thread::get_id());
    }
    // Acknowledges each push at once, unless told to hold the acknowledgements back.
    std::atomic<bool> holdAcks{false};
    // While holdAcks is set, acknowledgements are stored here and not called; clearing the flag
    // only affects later pushes, so held ones stay pending until a test calls them.
    std::vector<im::PushAck> heldAcks;
    void onMessage(const std::string& json, const im::PushAck& ack) override {
        std::lock_guard<std::mutex> lk(m);
        messages.push_back(json);
        if (holdAcks) heldAcks.push_back(ack);
        else if (ack) ack();
        threads.insert(std::this_thread::get_id());
    }
    void onOtherLogin(const std::string& info) override {
        std::lock_guard<std::mutex> lk(m);
        otherLogins.push_back(info);
        threads.insert(std::this_thread::get_id());
    }
    void onResponceCodeData(uint32_t id, uint32_t code, const std::string& data) override {
        std::lock_guard<std::mutex> lk(m);
        responses.push_back({id, code, data});
        threads.insert(std::this_thread::get_id());
    }

    size_t stateCount(uint32_t s) const {
        std::lock_guard<std::mutex> lk(m);
        return static_cast<size_t>(std::count(states.begin(), states.end(), s));
    }
    std::vector<uint32_t> stateList() const {
        std::lock_guard<std::mutex> lk(m);
        return states;
    }
    std::vector<std::string> messageList() const {
        std::lock_guard<std::mutex> lk(m);
        return messages;
    }
    // Ids are compared after a cast to uint32_t, so a negative request id still matches its
    // report: -2000 matches 4294965296.
    std::vector<Response> responsesFor(int32_t id) const {
        std::lock_guard<std::mutex> lk(m);
        std::vector<Response> out;
        for (auto& r : responses)
            if (r.id == static_cast<uint32_t>(id)) out.push_back(r);
        return out;
    }
    size_t responseCount() const {
        std::lock_guard<std::mutex> lk(m);
        return responses.size();
    }
    bool anyOnThread(std::thread::id id) const {
        std::lock_guard<std::mutex> lk(m);
        return threads.count(id) > 0;
    }
};

class ImLinkTest : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
        im::ConfigApi::setServiceUrl(service.imUrl());
        im::ConfigApi::Tuning t;
        t.requestTimeout = 1.0;  // generous: slow (sanitizer) builds must still get their replies
        t.connectTimeout = 2;
        t.loginTimeout = 1;
        t.pingInterval = 30;
        t.pongTimeout = 1.0;
        t.reconnectInitialDelay = 0.02;
        t.reconnectMaxDelay = 0.1;
        t.uploadStallTimeout = 5;  // the stall test sets its own
        t.uploadConnectTimeout = 2;
        im::ConfigApi::setTuning(t);
        im::ConfigApi::setProject("KL_RUX");
        im::ConfigApi::setEnv("test");
        im::ConfigApi::setUserAgent("PlinthReqUAID/translate/44/iPhone X//1.0/IOS/0/");
        // ConfigApi is set through static calls, so each test starts signed out here rather than
        // keep what an earlier test left.
        im::ConfigApi::setUid(0);
        im::ConfigApi::setCookie("");
        rec = std::make_shared<LinkRecorder>();
        imClient = std::make_unique<im::IMClient>();
        // One recorder serves both clients, so its thread set and logs cover reports from either.
        imClient->setDelegate(rec);
        reqClient = std::make_unique<im::ReqClient>();
        reqClient->setDelegate(rec);
    }

    void TearDown() override {
        // Both clients go first, then the wait for transfers, so nothing can report into the
        // recorder or log sink as they are cleared.
        imClient.reset();
        reqClient.reset();
        waitFor([] { return im::FileClient::activeCount() == 0; }, 5);
        im::IMClient::setLogSink(nullptr);
        TestCase::TearDown();
    }

    std::string loginJson(const svc::User& u, const std::string& token) const {
        nlohmann::json j = {{"uid", u.uid}, {"deviceid", "device-1"}, {"token", token},
                            {"push", {{"type", "apns"}}}, {"projectid", "44"}};
        // Indented with four spaces.
        return j.dump(4);
    }

    // Signs the first fixture user in, as the app's wrapper does, and waits for state 0.
    // Requests go out with a seeded user's session (the service answers only proven uids).
    svc::User presentSession() {
        // Assumes the service seeded at least one user. Unlike signIn, this sets no user agent and
        // sends no login, so nothing waits for a state report.
        svc::User u = service.users().front();
        im::ConfigApi::setUid(u.uid);
        im::ConfigApi::setCookie("session_id=" + u.session);
        return u;
    }

    svc::User signIn() {
        svc::User u = service.users().front();
        im::ConfigApi::setUid(u.uid);
        im::ConfigApi::setCookie("session_id=" + u.session);
        // Puts the session and uid into their fields of the agent string.
        im::ConfigApi::setUserAgent("PlinthReqUAID/translate/44/iPhone X/" + u.session + "/1.0/IOS/0/" +
                                    std::to_string(u.uid));
        // Counts sign-in reports before logging in so the wait needs exactly one more: with one
        // already recorded, it waits for two.
        size_t before = rec->stateCount(im::kNetStatSignedIn);
        imClient->login(loginJson(u, u.session));
        // EXPECT, not ASSERT: a missed sign-in fails the test but the user is still returned.
        EXPECT_TRUE(waitFor([&] { return rec->stateCount(im::kNetStatSignedIn) == before + 1; }));
        return u;
    }

    svc::LocalService service;
    std::shared_ptr<LinkRecorder> rec;
    std::unique_ptr<im::IMClient> imClient;
    std::unique_ptr<im::ReqClient> reqClient;
};

}  // namespace vs
