// The service's data folder: what one run hands out, a later run on the same folder still
// knows; and file addresses carry the port the service is bound to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Json.h"
#include "service/AccountHandlers.h"
#include "service/LocalService.h"
#include "service/MessageHandlers.h"
#include "service/SendHandlers.h"
#include "service/ServiceStore.h"
#include "service/TestLink.h"
#include "service/TestHttp.h"
#include "support/TestSupport.h"

namespace {

constexpr uint64_t kUid = 10001;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(ServiceFiles, HandedOutAddressesCarryTheBoundPort) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    ASSERT_NE(service.port(), 0);
    auto profile = service.accounts().profile(kUid);
    ASSERT_TRUE(profile.has_value());
    const std::string photo = (*profile)["profile_photo"].get<std::string>();
    const std::string logo = (*profile)["sellerInfo"]["service_img"].get<std::string>();
    for (const auto& url : {photo, logo}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(startsWith(url, service.httpBase() + "/files/"));
        auto got = vs::httpFetch("GET", url);
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(startsWith(got.body, "\x89PNG"));
    }
}

class ServiceData : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        dir = vs::tempDir("vs-service-data");
    }
    svc::LocalService::Options options() const {
        svc::LocalService::Options o;
        o.dataDir = dir;
        return o;
    }
    std::string dir;
};

TEST_F(ServiceData, ALaterRunOnTheSameFolderGoesOnWhereTheLastStopped) {
    std::string session, fileUrl;
    int64_t lastMsgid = 0;
    size_t userCount = 0;
    {
        svc::LocalService first(options());
        ASSERT_TRUE(first.start());
        svc::MessageHandlers messages(first);
        session = first.user(kUid)->session;
        userCount = first.users().size();
        ASSERT_EQ(first.accounts().editUser({{"uid", kUid}, {"nickname", "林悦悦"}, {"order_state", 2}}), "");
        fileUrl = first.putFile("note.txt", "kept bytes");
        svc::ChatMessage m;
        m.gid = 7;
        m.from = 20001;
        m.guid = "g-1";
        m.content = {{"content", "你好"}};
        messages.pushChat(kUid, m);
        auto envelope = messages.chatEnvelope(m);
        lastMsgid = envelope["msgid"].get<int64_t>();
        first.stop();
    }
    // It holds the sessions: nobody but its owner reads it.
    namespace fs = std::filesystem;
    const auto perms = fs::status(dir + "/service.sqlite").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    svc::LocalService second(options());
    ASSERT_TRUE(second.start());
    svc::MessageHandlers messages(second);
    // The sessions handed out stay valid, and the fixture is not made again.
    ASSERT_TRUE(second.user(kUid).has_value());
    EXPECT_EQ(second.user(kUid)->session, session);
    EXPECT_EQ(second.users().size(), userCount);
    auto profile = second.accounts().profile(kUid);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ((*profile)["nickname"], "林悦悦");
    EXPECT_EQ((*profile)["order_state"], 2);
    // Files come back, under the address of this run.
    const std::string name = fileUrl.substr(fileUrl.find("/files/"));
    EXPECT_EQ(vs::httpFetch("GET", second.httpBase() + name).body, "kept bytes");
    const std::string photo = (*profile)["profile_photo"].get<std::string>();
    EXPECT_TRUE(startsWith(photo, second.httpBase() + "/files/")) << photo;
    EXPECT_EQ(vs::httpFetch("GET", photo).status, 200);
    // The conversation kept for the sync is there, and ids go on rather than repeat.
    EXPECT_EQ(messages.keptCount(kUid), 1u);
    svc::ChatMessage next;
    next.gid = 7;
    next.from = 20001;
    next.guid = "g-2";
    EXPECT_GT(messages.chatEnvelope(next)["msgid"].get<int64_t>(), lastMsgid);
}

// A send the service accepted is known by its client id in the next run as well: a resend
// after a restart is answered as the first was and stored once.
TEST_F(ServiceData, AResendAfterARestartIsAnsweredAsTheFirstAndStoredOnce) {
    im::detail::Reactor reactor{"test.sends"};
    auto sendOver = [&](svc::LocalService& service, const std::string& clientId) {
        vs::TestLink link(reactor, service.imUrl());
        EXPECT_TRUE(waitFor([&] { return link.isOpen(); }));
        link.sendFrame({{"t", "config"}, {"v", 1}, {"uid", kUid}, {"cookie", "session_id=" + service.user(kUid)->session}});
        const uint64_t id = link.send("customer.visitor.msg.send",
                                      {{"content", R"({"type":"0","content":"hello"})"}, {"pro_msg_id", clientId}});
        std::optional<nlohmann::json> reply;
        EXPECT_TRUE(waitFor([&] { return (reply = link.reply(id)).has_value(); }));
        return reply.value_or(nlohmann::json());
    };
    std::vector<std::pair<uint64_t, std::string>> kept;
    auto keeper = [&](uint64_t uid, uint64_t, const nlohmann::json&, const std::string& clientId, int64_t) -> int64_t {
        kept.emplace_back(uid, clientId);
        return 0;
    };
    nlohmann::json first;
    {
        svc::LocalService service(options());
        ASSERT_TRUE(service.start());
        svc::registerSendHandlers(service, keeper);
        first = sendOver(service, "client-10");
        ASSERT_EQ(first["code"], 0) << first.dump();
        service.stop();
    }
    svc::LocalService again(options());
    ASSERT_TRUE(again.start());
    svc::registerSendHandlers(again, keeper);
    const auto resent = sendOver(again, "client-10");
    EXPECT_EQ(resent, first);
    EXPECT_EQ(kept, (std::vector<std::pair<uint64_t, std::string>>{{kUid, "client-10"}}));
    // A new client id is a new message, with ids after the first run's.
    const auto fresh = sendOver(again, "client-11");
    EXPECT_GT(fresh["data"]["msgid"].get<int64_t>(), first["data"]["msgid"].get<int64_t>());
    EXPECT_EQ(kept.size(), 2u);
}

TEST_F(ServiceData, AFolderThatCannotBeUsedIsAClearFailure) {
    // A file where the folder should be.
    const std::string blocked = dir + "/blocked";
    std::ofstream(blocked) << "x";
    svc::LocalService::Options o;
    o.dataDir = blocked;
    svc::LocalService service(o);
    EXPECT_FALSE(service.start());
    EXPECT_NE(service.dataError().find(blocked), std::string::npos) << service.dataError();
    // A file that is not a database.
    const std::string damaged = dir + "/damaged";
    ASSERT_TRUE(vs::writeFile(damaged + "/service.sqlite", std::string(4096, 'z')));
    o.dataDir = damaged;
    svc::LocalService other(o);
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(other.dataError().empty());
}

}  // namespace
