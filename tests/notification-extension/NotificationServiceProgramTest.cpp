// The notification-service program itself, run on payload files with a state file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "NotificationContent.h"
#include "NotificationServiceProgram.h"
#include "foundation/Json.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"

using fnd::Json;

namespace {

// Captures one run of the program: its exit code (−1 when it did not exit normally) and everything
// it wrote to stdout and stderr.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    // Wraps the string in single quotes for the shell and replaces each inner quote with '\''
    // (close, escaped quote, reopen). So it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class NotificationServiceProgramTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        // Each test gets a fresh temporary directory. The state path inside it is only named here;
        // the program creates the file on its first run.
        dir_ = vs::tempDir("vs-notif");
        state_ = dir_ + "/delivered.json";
    }
    std::string payloadFile(const std::string& name, const Json& payload) {
        std::string path = dir_ + "/" + name;
        // EXPECT rather than ASSERT: a failed write is reported but the path is still returned,
        // and the run that follows then fails visibly.
        EXPECT_TRUE(vs::writeFile(path, payload.dump()));
        return path;
    }
    ProgramRun runProgram(const std::vector<std::string>& args) {
        std::string cmd = quoted(std::string(VS_BINARY_DIR) + "/notification-service");
        for (const auto& a : args) cmd += " " + quoted(a);
        // std::system does not capture output, so stdout and stderr go to files in the test
        // directory. Every run overwrites them, and they are read back once the program has
        // exited.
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
        // An unreadable state file records a failure and returns an empty list, so the comparison
        // that follows fails as well.
        if (!state.is_object()) {
            ADD_FAILURE() << "the state file does not read";
            return entries;
        }
        for (const auto& n : state.value("delivered", Json::array())) {
            // The message id is read from content.userInfo.server.msgid; an entry without one
            // becomes a null Json.
            const Json* msgid = fnd::jsonPath(n, "content.userInfo.server.msgid");
            entries.emplace_back(n.value("identifier", ""), msgid ? *msgid : Json());
        }
        return entries;
    }

    // Writes the text as given, for payloads whose exact bytes matter and could not come from
    // dumping a Json.
    std::string payloadTextFile(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        EXPECT_TRUE(vs::writeFile(path, text));
        return path;
    }
    static const Json* stateEntry(const Json& state, const std::string& identifier) {
        const Json* list = fnd::jsonPath(state, "delivered");
        // Returns the first entry with the identifier. It returns null when "delivered" is
        // missing, is not an array, or has no match.
        if (!list || !list->is_array()) return nullptr;
        for (const auto& n : *list)
            if (n.value("identifier", "") == identifier) return &n;
        return nullptr;
    }
    std::vector<std::string> asideFiles() {
        std::vector<std::string> aside;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) aside.push_back(e.path());
        return aside;
    }

    std::string dir_;
    std::string state_;
};

Json payload(Json msgid, const std::string& body) {
    Json p{{"aps", {{"alert", {{"title", "Vesparin"}, {"body", body}}}, {"sound", "default"}, {"badge", 1}}}};
    // server.msgid is added only for a non-null id, and the id may be a number or a string.
    if (!msgid.is_null()) p["server"] = {{"msgid", std::move(msgid)}};
    return p;
}

TEST_F(NotificationServiceProgramTest, RepeatedRunsLeaveOneNotificationPerMessageId) {
    const auto p123 = payload(123, "first of 123");
    const auto p123text = payload("123", "again 123");
    const auto p456 = payload(456, "456");
    const auto plain = payload(nullptr, "no server");
    // The runs go in order. Run c carries "123" as a string, d carries 123 again, e and f have no
    // id, and g repeats 456. Each message id keeps only its latest run: a and c give way to d, b
    // gives way to g. Runs without an id all stay, which leaves d, e, f, g.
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
    // No --identifier is given, yet the run succeeds and writes a non-empty state file that the
    // rows below must leave untouched.
    ASSERT_EQ(runProgram({"--payload", payloadFile("ok.json", payload(5, "five")), "--delivered", state_}).exitCode, 0);
    const std::string before = vs::readFile(state_);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(vs::writeFile(dir_ + "/broken.json", R"({"aps": {"alert": "x"}, "server": {"msgid": 5)"));
    ASSERT_TRUE(vs::writeFile(dir_ + "/array.json", "[1, 2]"));
    // Valid JSON, one byte over what a remote notification carries.
    Json big = payload(6, "");
    // The body gets 4096 − N + 1 characters, where N is the dump's size with an empty body. The
    // whole dump is then exactly 4097 bytes.
    big["aps"]["alert"]["body"] = std::string(4096 - big.dump().size() + 1, 'x');
    ASSERT_EQ(big.dump().size(), 4097u);
    ASSERT_TRUE(vs::writeFile(dir_ + "/big.json", big.dump()));
    const std::string ok = dir_ + "/ok.json";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string stateFile;
    };
    // Each row must exit with 2, print a message starting with the program's name to stderr, print
    // nothing to stdout and leave the state file byte for byte. Because /dev/zero never ends, that
    // row can only finish if reading stops at a bound.
    const std::vector<Row> rows = {
        {"not JSON", {"--payload", dir_ + "/broken.json", "--delivered", state_}, state_},
        {"not an object", {"--payload", dir_ + "/array.json", "--delivered", state_}, state_},
        {"missing file", {"--payload", dir_ + "/absent.json", "--delivered", state_}, state_},
        {"a folder", {"--payload", dir_, "--delivered", state_}, state_},
        {"no payload", {"--delivered", state_}, state_},
        {"bad expiry", {"--payload", ok, "--delivered", state_, "--expire-after", "soon"}, state_},
        {"unknown option", {"--payload", ok, "--delivered", state_, "--verbose", "1"}, state_},
        {"over 4 KB", {"--payload", dir_ + "/big.json", "--delivered", state_}, state_},
        {"endless", {"--payload", "/dev/zero", "--delivered", state_}, state_},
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
    // After every bad run, the file is still exactly as the first good run left it.
    EXPECT_EQ(vs::readFile(state_), before);
}

// Runs of the program side by side on one state file, as the system starts them for
// pushes that arrive together. Each gets its own message and identifier.
std::vector<ProgramRun> runTogether(const std::string& dir, const std::string& state, int n) {
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        const std::string id = "n" + std::to_string(i);
        const std::string payloadPath = dir + "/" + id + ".json";
        // Each child gets its own payload with message id 1000 + i, plus its own output files
        // named after its identifier.
        EXPECT_TRUE(vs::writeFile(payloadPath, payload(1000 + i, id).dump()));
        const std::string program = std::string(VS_BINARY_DIR) + "/notification-service";
        const std::string out = dir + "/" + id + ".out", err = dir + "/" + id + ".err";
        // Spawned, not forked: the test process has threads of its own.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions open the child's fd 1 and fd 2 onto its own files, readable only by the
        // user.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {program, "--payload", payloadPath, "--delivered", state, "--identifier", id};
        std::vector<char*> argv;
        // The argv pointers point into args, so args must outlive posix_spawn. The list ends with
        // the null pointer execve requires.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn uses the path as given, with no PATH search, and the child inherits this
        // process's environment.
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        pids.push_back(pid);
    }
    std::vector<ProgramRun> runs;
    // All children are started before the first wait, so their runs overlap. They are then reaped
    // in start order.
    for (int i = 0; i < n; ++i) {
        int status = 0;
        ::waitpid(pids[static_cast<size_t>(i)], &status, 0);
        const std::string id = "n" + std::to_string(i);
        runs.push_back({WIFEXITED(status) ? WEXITSTATUS(status) : -1, vs::readFile(dir + "/" + id + ".out"),
                        vs::readFile(dir + "/" + id + ".err")});
    }
    return runs;
}

TEST_F(NotificationServiceProgramTest, ConcurrentRunsKeepEveryNotificationOnce) {
    for (int n : {2, 16}) {
        SCOPED_TRACE(n);
        const std::string state = dir_ + "/together-" + std::to_string(n) + ".json";
        for (const auto& r : runTogether(dir_, state, n)) EXPECT_EQ(r.exitCode, 0) << r.err;
        // state_ is switched to this round's file so stateEntries reads it.
        state_ = state;
        auto entries = stateEntries();
        // Runs finish in no fixed order, so entries are sorted by message id; 1000 + i then lines
        // up with identifier "n" + i.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<std::pair<std::string, Json>> expected;
        for (int i = 0; i < n; ++i) expected.emplace_back("n" + std::to_string(i), 1000 + i);
        EXPECT_EQ(entries, expected);
    }
}

// The removal of a message's earlier notification takes nothing of another message that
// happens to carry the same identifier.
TEST_F(NotificationServiceProgramTest, SharedIdentifiersRemoveOnlyTheirOwnMessage) {
    const std::vector<std::pair<std::string, Json>> runs = {
        {"same", payload(1, "one")}, {"same", payload(2, "two")}, {"other", payload(1, "one again")}};
    int i = 0;
    for (const auto& [id, p] : runs) {
        auto r = runProgram({"--payload", payloadFile("p" + std::to_string(i++) + ".json", p), "--delivered", state_,
                             "--identifier", id});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(stateEntries(), (std::vector<std::pair<std::string, Json>>{{"same", 2}, {"other", 1}}));
}

TEST_F(NotificationServiceProgramTest, StateFilesAreTheUsersAlone) {
    const auto mode = [](const std::string& path) {
        // Keeps only the permission bits, so the comparison ignores the file-type bits.
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    };
    ASSERT_EQ(runProgram({"--payload", payloadFile("p.json", payload(1, "x")), "--delivered", state_}).exitCode, 0);
    EXPECT_EQ(mode(state_), 0600u);
    // One written by an older version, readable by all, is private after the next run.
    ASSERT_EQ(::chmod(state_.c_str(), 0644), 0);
    ASSERT_EQ(runProgram({"--payload", payloadFile("q.json", payload(2, "y")), "--delivered", state_}).exitCode, 0);
    EXPECT_EQ(mode(state_), 0600u);
    // Tightening the mode must not cost any content: both notifications are still there.
    EXPECT_EQ(stateEntries().size(), 2u);
}

TEST_F(NotificationServiceProgramTest, ADamagedStateFileIsMovedAsideAndTheNotificationStillShows) {
    // Four kinds of damage: truncated JSON, "delivered" not a list, an identifier that is not a
    // string, and an empty file.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"not JSON", R"({"delivered": [)"},
        {"not a list", R"({"delivered": {"identifier": "a"}})"},
        {"unreadable entry", R"({"delivered": [{"identifier": 3}]})"},
        {"empty", ""},
    };
    int i = 0;
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        // Each case gets its own directory, so exactly one set-aside file can be counted per case.
        const std::string sub = vs::tempDir("vs-notif-damaged");
        state_ = sub + "/delivered.json";
        ASSERT_TRUE(vs::writeFile(state_, text));
        // Message ids 40, 41 and so on keep each case's notification distinct.
        const auto p = payload(40 + i++, "still shown");
        auto r = runProgram({"--payload", payloadFile("d.json", p), "--delivered", state_, "--identifier", "fresh"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, fnd::dumpJson(notif::contentToJson(notif::contentFromPayload(p))) + "\n");
        EXPECT_NE(r.err.find("moved to"), std::string::npos) << r.err;
        EXPECT_EQ(stateEntries(), (std::vector<std::pair<std::string, Json>>{{"fresh", p["server"]["msgid"]}}));
        std::vector<std::string> aside;
        for (const auto& e : std::filesystem::directory_iterator(sub))
            if (e.path().filename().string().rfind("delivered.json.corrupt-", 0) == 0) aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u);
        // The set-aside copy holds exactly the damaged text.
        EXPECT_EQ(vs::readFile(aside[0]), text);
    }
}

// A payload may nest as deep as the payload reader allows, but in the state file it sits
// four levels further down. Its notification is shown whole, kept without the fields the
// file cannot hold, still found by its message id, and the centre loses nothing.
TEST_F(NotificationServiceProgramTest, APayloadTooDeepForTheStateFileCostsTheCentreNothing) {
    // 252 opening and 252 closing brackets; per the comment above, a payload the reader accepts
    // but the state file cannot hold at its depth.
    const std::string nest = std::string(252, '[') + std::string(252, ']');
    const std::string pad(400, 'x');
    struct Row {
        const char* name;
        std::string text;
        Json keptUserInfo;
    };
    // In both rows only "extra" is dropped; aps, server.msgid and pad are kept. The second row
    // carries the id as the string "77".
    const std::vector<Row> rows = {
        {"a deep field beside them",
         R"({"aps":{"alert":"deep"},"server":{"msgid":77},"extra":)" + nest + R"(,"pad":")" + pad + R"("})",
         Json{{"aps", {{"alert", "deep"}}}, {"server", {{"msgid", 77}}}, {"pad", pad}}},
        {"a deep field in server",
         R"({"aps":{"alert":"deep"},"pad":")" + pad + R"(","server":{"msgid":"77","extra":)" + nest + "}}",
         Json{{"aps", {{"alert", "deep"}}}, {"server", {{"msgid", "77"}}}, {"pad", pad}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dir_ = vs::tempDir("vs-notif-deep");
        state_ = dir_ + "/delivered.json";
        std::vector<std::pair<std::string, Json>> expected;
        // Five ordinary notifications, p0 to p4 with ids 1 to 5, are written first, so a damaged
        // write would show as losses among them.
        for (int i = 0; i < 5; ++i) {
            const std::string id = "p" + std::to_string(i);
            auto r = runProgram({"--payload", payloadFile(id + ".json", payload(i + 1, id)), "--delivered", state_,
                                 "--identifier", id});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            expected.emplace_back(id, i + 1);
        }
        const auto deep = fnd::tryParseJson(row.text);
        // The text is checked to parse, so the expected stdout can be built from it.
        ASSERT_TRUE(deep.has_value());
        auto r = runProgram({"--payload", payloadTextFile("deep.json", row.text), "--delivered", state_,
                             "--identifier", "deep"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, fnd::dumpJson(notif::contentToJson(notif::contentFromPayload(*deep))) + "\n");
        EXPECT_NE(r.err.find("notification deep is kept without"), std::string::npos) << r.err;
        expected.emplace_back("deep", row.keptUserInfo["server"]["msgid"]);

        // A further run must still read the file: every earlier entry survives and nothing is set
        // aside.
        r = runProgram({"--payload", payloadFile("next.json", payload(nullptr, "next")), "--delivered", state_,
                        "--identifier", "next"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expected.emplace_back("next", Json());
        EXPECT_EQ(stateEntries(), expected);
        EXPECT_EQ(asideFiles(), std::vector<std::string>{});
        const Json state = fnd::parseJson(vs::readFile(state_));
        const Json* kept = stateEntry(state, "deep");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ((*kept)["content"]["userInfo"], row.keptUserInfo);
        EXPECT_EQ((*kept)["content"]["body"], "deep");

        // Its message's next notification still replaces it.
        r = runProgram({"--payload", payloadFile("again.json", payload(77, "again")), "--delivered", state_,
                        "--identifier", "again"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The list ends with deep then next, so erasing end − 2 drops deep. Message 77 replaces it
        // whether the kept id was the number 77 or the string "77".
        expected.erase(expected.end() - 2);
        expected.emplace_back("again", 77);
        EXPECT_EQ(stateEntries(), expected);
    }
}

// A 4 KB payload of 240 nested arrays around 1,780 zeros. Written indented, as before, each
// took about 1 MB of the state file; each now costs about its own size, so a hundred of them
// leave a file the next push reads quickly. A file written indented still reads.
TEST_F(NotificationServiceProgramTest, BigPayloadsKeepTheStateFileSmall) {
    std::string zeros = "0";
    // One leading zero plus 1779 more joined by commas gives 1780 zeros.
    for (int i = 1; i < 1780; ++i) zeros += ",0";
    std::string big = R"({"aps":{"alert":"big"},"z":)" + std::string(240, '[') + zeros + std::string(240, ']') + "}";
    // The 9 extra bytes are the fixed characters of ,"pad":"" around the padding. The pad is
    // inserted before the closing brace, so the total comes to exactly 4096.
    big.insert(big.size() - 1, R"(,"pad":")" + std::string(4096 - big.size() - 9, 'p') + '"');
    ASSERT_EQ(big.size(), 4096u);
    const auto bigPayload = fnd::tryParseJson(big);
    ASSERT_TRUE(bigPayload.has_value());

    // Two of them as the older program left them: indented.
    Json old = Json::array();
    for (const char* id : {"old0", "old1"})
        old.push_back(notif::notificationToJson({{id, notif::contentFromPayload(*bigPayload)}, 0}));
    ASSERT_TRUE(vs::writeFile(state_, Json{{"delivered", old}}.dump(2) + "\n"));

    const std::string bigFile = payloadTextFile("big.json", big);
    // Allows each notification 512 bytes of overhead above the payload's own size.
    const size_t perEntry = big.size() + 512;
    for (int i = 0; i < 3; ++i) {
        auto r = runProgram({"--payload", bigFile, "--delivered", state_, "--identifier", "big" + std::to_string(i)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // After run i the file holds the two old entries plus i + 1 new ones, so i + 3 entries in
        // all.
        ASSERT_LE(std::filesystem::file_size(state_), (i + 3) * perEntry) << "after " << i + 1;
    }
    // Up to the centre's hundred as the program writes them (a run each would take long
    // in a debug build).
    auto delivered = notif::deliveredFromStateText(vs::readFile(state_));
    ASSERT_TRUE(delivered.has_value());
    ASSERT_EQ(delivered->size(), 5u);
    // The remaining 95 entries are built in this process: 5 + 95 = 100.
    for (int i = 3; i < 98; ++i)
        delivered->push_back({{"big" + std::to_string(i), notif::contentFromPayload(*bigPayload)}, 0});
    ASSERT_TRUE(vs::writeFile(state_, notif::stateTextOfDelivered(*delivered)));
    ASSERT_LE(std::filesystem::file_size(state_), 100 * perEntry);
    // This run makes 101 entries, so the oldest, old0, is dropped and 100 remain: old1, big0 to
    // big97, and plain.
    auto r = runProgram({"--payload", payloadFile("plain.json", payload(nullptr, "plain")), "--delivered", state_,
                         "--identifier", "plain"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LE(std::filesystem::file_size(state_), 100 * perEntry);
    EXPECT_EQ(asideFiles(), std::vector<std::string>{});

    // The newest hundred, the big ones whole.
    std::vector<std::pair<std::string, Json>> expected = {{"old1", Json()}};
    for (int i = 0; i < 98; ++i) expected.emplace_back("big" + std::to_string(i), Json());
    expected.emplace_back("plain", Json());
    EXPECT_EQ(stateEntries(), expected);
    const Json state = fnd::parseJson(vs::readFile(state_));
    for (const char* id : {"old1", "big0", "big97"}) {
        const Json* kept = stateEntry(state, id);
        ASSERT_NE(kept, nullptr) << id;
        // Only the last entry has a small payload, so these three show that every big payload is
        // kept whole.
        EXPECT_EQ((*kept)["content"]["userInfo"], *bigPayload) << id;
    }
}

notif::Notification stored(const std::string& id, const Json& userInfo, const std::string& body = "b") {
    notif::NotificationContent content;
    content.body = body;
    content.userInfo = userInfo;
    // The fractional date lets the round trip check that the time is stored exactly.
    return {{id, content}, 1700000000.5};
}

std::vector<std::string> identifiersOf(const std::vector<notif::Notification>& delivered) {
    std::vector<std::string> ids;
    for (const auto& n : delivered) ids.push_back(n.request.identifier);
    return ids;
}

// The state file's bound in bytes, whatever its notifications hold: the oldest go first,
// and one notification too large to keep whole costs the others nothing.
TEST(NotificationStateFileTest, IsBoundedByBytesKeepingTheNewest) {
    const Json small{{"aps", {{"alert", "s"}}}, {"server", {{"msgid", 1}}}};
    // large carries a 30,000-byte blob, while hugePayload carries 2 << 20 = 2,097,152 bytes.
    const Json large{{"aps", {{"alert", "l"}}}, {"blob", std::string(30000, 'b')}};
    const Json hugePayload{{"aps", {{"alert", "h"}}}, {"server", {{"msgid", "9"}}}, {"blob", std::string(2 << 20, 'h')}};
    struct Row {
        const char* name;
        std::vector<notif::Notification> delivered;
        std::vector<std::string> kept;
        std::vector<std::string> reduced;
        std::vector<std::string> notKept;
    };
    std::vector<Row> rows;
    {
        Row row{"many large ones", {}, {}, {}, {}};
        for (int i = 0; i < 100; ++i) row.delivered.push_back(stored("n" + std::to_string(i), large));
        // 1 MiB over entries of a little more than 30,000 bytes.
        for (int i = 66; i < 100; ++i) row.kept.push_back("n" + std::to_string(i));
        rows.push_back(std::move(row));
    }
    {
        // Its body is small, so huge is kept but reduced; it keeps only server.msgid, as checked
        // below.
        Row row{"one with a huge payload", {}, {}, {"huge"}, {}};
        for (int i = 0; i < 5; ++i) row.delivered.push_back(stored("s" + std::to_string(i), small));
        row.delivered.push_back(stored("huge", hugePayload));
        row.kept = {"s0", "s1", "s2", "s3", "s4", "huge"};
        rows.push_back(std::move(row));
    }
    {
        Row row{"one too large to keep", {}, {}, {}, {"huge"}};
        for (int i = 0; i < 5; ++i) row.delivered.push_back(stored("s" + std::to_string(i), small));
        // With a 2 MiB body as well, huge cannot fit even when reduced. It is not kept, and the
        // later "after" still is.
        row.delivered.push_back(stored("huge", hugePayload, std::string(2 << 20, 'h')));
        row.delivered.push_back(stored("after", small));
        row.kept = {"s0", "s1", "s2", "s3", "s4", "after"};
        rows.push_back(std::move(row));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        notif::StateWriteNotes notes;
        const std::string text = notif::stateTextOfDelivered(row.delivered, &notes);
        EXPECT_LE(text.size(), notif::kMaxStateBytes);
        auto back = notif::deliveredFromStateText(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(identifiersOf(*back), row.kept);
        EXPECT_EQ(notes.reduced, row.reduced);
        EXPECT_EQ(notes.notKept, row.notKept);
        // Row one drops 100 − 34 − 0 = 66 entries for bytes. Rows two and three drop none, since
        // for row three 7 − 6 − 1 = 0.
        EXPECT_EQ(notes.droppedForBytes, row.delivered.size() - row.kept.size() - row.notKept.size());
        for (const auto& n : *back) {
            if (n.request.identifier == "huge") {
                EXPECT_EQ(n.request.content.userInfo, (Json{{"server", {{"msgid", "9"}}}}));
            } else {
                const auto& original = *std::find_if(row.delivered.begin(), row.delivered.end(), [&](const auto& d) {
                    return d.request.identifier == n.request.identifier;
                });
                EXPECT_EQ(n.request.content, original.request.content) << n.request.identifier;
                EXPECT_EQ(n.date, original.date);
            }
        }
        // Written again, the same text.
        EXPECT_EQ(notif::stateTextOfDelivered(*back), text);
    }
}

}  // namespace

// A state file from before the centre was bounded, with 20,001 notifications: the run keeps
// the newest of them (and its own), and writes no more back.
TEST_F(NotificationServiceProgramTest, AnOverlongStateFileIsCutToTheNewestNotifications) {
    Json list = Json::array();
    for (int i = 0; i < 20001; ++i) {
        // Message ids run from 1 to 20001, so old20000 carries 20001, the same id as the new run.
        notif::Notification n{{"old" + std::to_string(i), notif::contentFromPayload(payload(i + 1, "old"))}, 0};
        list.push_back(notif::notificationToJson(n));
    }
    ASSERT_TRUE(vs::writeFile(state_, Json{{"delivered", list}}.dump()));
    // The newest kept one's message again: it is replaced.
    auto r = runProgram({"--payload", payloadFile("p.json", payload(20001, "new")), "--delivered", state_,
                         "--identifier", "new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto entries = stateEntries();
    // Only a bounded tail, between 2 and 1000 entries, is kept.
    ASSERT_LE(entries.size(), 1000u);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back(), (std::pair<std::string, Json>{"new", 20001}));
    EXPECT_EQ(entries[entries.size() - 2].first, "old19999");
    // old20000 shares message 20001 with the new run, so it is replaced, leaving old19999 just
    // before new.
    for (const auto& e : entries) EXPECT_NE(e.first, "old20000");
}
