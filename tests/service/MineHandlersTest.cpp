// The profile and feedback interfaces of the service, and failing one chosen upload.
#include <gtest/gtest.h>

#include "app/MainModule/home/HomeTestSupport.h"
#include "service/AccountHandlers.h"
#include "service/MineHandlers.h"
#include "TestHttp.h"

namespace {

class MineHandlers : public hometest::HomeServiceTest {
protected:
    // Sends one request through the shared network client and runs the client's loop until the
    // handler fires; if it never does, the EXPECT fails and state 99 is returned, so the reply
    // reads as a failure.
    std::pair<uint64_t, std::string> ask(const char* interface, const fnd::Json& params) {
        std::optional<std::pair<uint64_t, std::string>> reply;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            interface, params,
            [&](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) { reply = {state, msg}; });
        EXPECT_TRUE(runUntilWithClock([&] { return reply.has_value(); }, 0.0));
        return reply.value_or(std::pair<uint64_t, std::string>{99, ""});
    }
    // The test user's stored profile, or an empty Json when there is none, so a key lookup yields
    // null.
    fnd::Json profile() { return service->accounts().profile(msgtest::kUid).value_or(fnd::Json()); }
};

TEST_F(MineHandlers, SetUserInfoTakesOneCheckedField) {
    const std::string hosted = service->putFile("a.png", "png-bytes");
    struct Case { const char* name; fnd::Json params; bool ok; const char* key; fnd::Json stored; };
    // The cases run in order, and each stored value is whatever is left after the earlier cases: a
    // rejected case must leave the last accepted value, as "sex 3" keeps the 2 from "sex 2". The
    // emoji takes two UTF-16 units, so 18 letters plus it make 20 (accepted) and 19 make 21
    // (rejected).
    const Case cases[] = {
        {"sex 2", {{"sex", "2"}}, true, "sex", 2},
        {"sex 3", {{"sex", "3"}}, false, "sex", 2},
        {"sex number", {{"sex", 1}}, false, "sex", 2},
        {"nickname", {{"nickname", "  林 "}}, true, "nickname", "  林 "},
        {"20 units", {{"nickname", std::string(18, 'a') + "😀"}}, true, "nickname", std::string(18, 'a') + "😀"},
        {"21 units", {{"nickname", std::string(19, 'a') + "😀"}}, false, "nickname", std::string(18, 'a') + "😀"},
        {"empty name", {{"nickname", ""}}, false, "nickname", std::string(18, 'a') + "😀"},
        {"hosted photo", {{"profile_photo", hosted}}, true, "profile_photo", hosted},
        {"foreign photo", {{"profile_photo", "http://evil.example/a.png"}}, false, "profile_photo", hosted},
        {"missing file", {{"profile_photo", service->httpBase() + "/files/none.png"}}, false, "profile_photo", hosted},
        {"two fields", {{"sex", "1"}, {"nickname", "x"}}, false, "sex", 2},
        {"nothing", fnd::Json::object(), false, "sex", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [state, msg] = ask(svc::kSetUserInfoInterface, c.params);
        EXPECT_EQ(state == 0, c.ok) << msg;
        if (!c.ok) {
            EXPECT_FALSE(msg.empty());
        }
        // Checked on failures too, which proves a rejected request leaves the profile unchanged.
        EXPECT_EQ(profile()[c.key], c.stored);
    }
}

TEST_F(MineHandlers, FeedbackIsCheckedAndKept) {
    const std::string u1 = service->putFile("1.png", "one"), u2 = service->putFile("2.png", "two");
    struct Case { const char* name; fnd::Json params; bool ok; };
    // The note limit sits between 2000 and 2001 units; pic is a comma-separated list of files on
    // this service, and an empty entry after a trailing comma is refused.
    const Case cases[] = {
        {"plain", {{"type", "0"}, {"note", "好"}}, true},
        {"pictures", {{"type", "4"}, {"note", std::string(2000, 'n')}, {"pic", u1 + "," + u2}}, true},
        {"type 5", {{"type", "5"}, {"note", "x"}}, false},
        {"no note", {{"type", "1"}}, false},
        {"empty note", {{"type", "1"}, {"note", ""}}, false},
        {"2001 units", {{"type", "1"}, {"note", std::string(2001, 'n')}}, false},
        {"foreign picture", {{"type", "1"}, {"note", "x"}, {"pic", u1 + ",http://evil.example/x.png"}}, false},
        {"trailing comma", {{"type", "1"}, {"note", "x"}, {"pic", u1 + ","}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(svc::kAddFeedbackInterface, c.params).first == 0, c.ok);
    }
    // Only the two accepted cases are kept, in the order they came, so kept[1] is the one with
    // pictures.
    auto kept = svc::feedbacks(*service);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].type, "4");
    EXPECT_EQ(kept[1].pictures, (std::vector<std::string>{u1, u2}));
    EXPECT_EQ(kept[0].uid, static_cast<uint64_t>(msgtest::kUid));
}

TEST_F(MineHandlers, OnlyTheChosenUploadFails) {
    // Only the second upload is failed on purpose: the expected statuses are 200, 500, 200, so the
    // first and third still succeed.
    service->failUploadNumber(2);
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        auto r = vs::httpFetch("POST", service->httpBase() + "/upload?name=f" + std::to_string(i) + ".txt",
                               {{"Cookie", "session_id=" + service->users().front().session}}, "body" + std::to_string(i));
        statuses.push_back(static_cast<int>(r.status));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 500, 200}));
}

}  // namespace
