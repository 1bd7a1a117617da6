// The notification-service program itself, run on payload files with a state file.
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "NotificationContent.h"
#include "foundation/Json.h"
#include "support/TestSupport.h"

using fnd::Json;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class NotificationServiceProgramTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        dir_ = vs::tempDir("vs-notif");
        state_ = dir_ + "/delivered.json";
    }
    std::string payloadFile(const std::string& name, const Json& payload) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(vs::writeFile(path, payload.dump()));
        return path;
    }
    ProgramRun runProgram(const std::vector<std::string>& args) {
        std::string cmd = quoted(std::string(VS_BINARY_DIR) + "/notification-service");
        for (const auto& a : args) cmd += " " + quoted(a);
        cmd += " >" + quoted(dir_ + "/out") + " 2>" + quoted(dir_ + "/err");
        int status = std::system(cmd.c_str());
        ProgramRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = vs::readFile(dir_ + "/out");
        r.err = vs::readFile(dir_ + "/err");
        return r;
    }
    // Delivered notifications in the state file: identifier → msgid as written (or null).
    std::vector<std::pair<std::string, Json>> stateEntries() {
        std::vector<std::pair<std::string, Json>> entries;
        auto state = fnd::parseJson(vs::readFile(state_));
        for (const auto& n : state.value("delivered", Json::array())) {
            const Json* msgid = fnd::jsonPath(n, "content.userInfo.server.msgid");
            entries.emplace_back(n.value("identifier", ""), msgid ? *msgid : Json());
        }
        return entries;
    }

    std::string dir_;
    std::string state_;
};

Json payload(Json msgid, const std::string& body) {
    Json p{{"aps", {{"alert", {{"title", "Vesparin"}, {"body", body}}}, {"sound", "default"}, {"badge", 1}}}};
    if (!msgid.is_null()) p["server"] = {{"msgid", std::move(msgid)}};
    return p;
}

TEST_F(NotificationServiceProgramTest, RepeatedRunsLeaveOneNotificationPerMessageId) {
    const auto p123 = payload(123, "first of 123");
    const auto p123text = payload("123", "again 123");
    const auto p456 = payload(456, "456");
    const auto plain = payload(nullptr, "no server");
    const std::vector<std::pair<std::string, Json>> runs = {
        {"a", p123}, {"b", p456}, {"c", p123text}, {"d", p123}, {"e", plain}, {"f", plain}, {"g", p456},
    };
    for (const auto& [id, p] : runs) {
        SCOPED_TRACE(id);
        auto r = runProgram({"--payload", payloadFile(id + ".json", p), "--delivered", state_, "--identifier", id});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The handed-back content, unchanged.
        EXPECT_EQ(r.out, fnd::dumpJson(notif::contentToJson(notif::contentFromPayload(p))) + "\n");
    }
    // 123 and 456 once each (the latest run's), notifications without a message id all kept.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"d", 123}, {"e", Json()}, {"f", Json()}, {"g", 456}};
    EXPECT_EQ(stateEntries(), expected);
}

TEST_F(NotificationServiceProgramTest, ExpiryBeforeTheHandBackStillShowsAndDeduplicates) {
    const auto p = payload(9, "nine");
    ASSERT_EQ(runProgram({"--payload", payloadFile("p.json", p), "--delivered", state_, "--identifier", "one"}).exitCode, 0);
    auto r = runProgram({"--payload", payloadFile("p.json", p), "--delivered", state_, "--identifier", "two",
                  "--expire-after", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, fnd::dumpJson(notif::contentToJson(notif::contentFromPayload(p))) + "\n");
    EXPECT_EQ(stateEntries(), (std::vector<std::pair<std::string, Json>>{{"two", 9}}));
}

TEST_F(NotificationServiceProgramTest, BadInputExitsTwoAndLeavesTheStateFileAlone) {
    ASSERT_EQ(runProgram({"--payload", payloadFile("ok.json", payload(5, "five")), "--delivered", state_}).exitCode, 0);
    const std::string before = vs::readFile(state_);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(vs::writeFile(dir_ + "/broken.json", R"({"aps": {"alert": "x"}, "server": {"msgid": 5)"));
    ASSERT_TRUE(vs::writeFile(dir_ + "/array.json", "[1, 2]"));
    const std::string badState = dir_ + "/bad-state.json";
    ASSERT_TRUE(vs::writeFile(badState, R"({"delivered": [{"identifier": 3}]})"));
    const std::string ok = dir_ + "/ok.json";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string stateFile;
    };
    const std::vector<Row> rows = {
        {"not JSON", {"--payload", dir_ + "/broken.json", "--delivered", state_}, state_},
        {"not an object", {"--payload", dir_ + "/array.json", "--delivered", state_}, state_},
        {"missing file", {"--payload", dir_ + "/absent.json", "--delivered", state_}, state_},
        {"a folder", {"--payload", dir_, "--delivered", state_}, state_},
        {"no payload", {"--delivered", state_}, state_},
        {"bad expiry", {"--payload", ok, "--delivered", state_, "--expire-after", "soon"}, state_},
        {"unknown option", {"--payload", ok, "--delivered", state_, "--verbose", "1"}, state_},
        {"unreadable state", {"--payload", ok, "--delivered", badState}, badState},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string stateBefore = vs::readFile(row.stateFile);
        auto r = runProgram(row.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("notification-service: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(vs::readFile(row.stateFile), stateBefore);
    }
    EXPECT_EQ(vs::readFile(state_), before);
}

}  // namespace
