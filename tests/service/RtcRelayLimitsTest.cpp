// The calls' relay against connections that never become calls: what a connection may send
// before it joins, how many the relay holds, and how long it keeps those that never join or
// are left alone in a room. Real clock, with short limits.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/rtc/RtcTestPeer.h"
#include "media/rtc/RtcWire.h"
#include "service/RawSocket.h"
#include "service/RtcRelay.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

namespace wire = media::rtcwire;

// A raw client of the relay that reads its frames back.
struct RelayClient : RawSocket {
    using RawSocket::RawSocket;
    // The next whole frame of `type` that has come (earlier frames of other types are
    // passed over); none yet: nullopt.
    std::optional<std::string> frameOf(wire::Type type) {
        in += readAvailable();
        while (in.size() >= wire::kHeader) {
            const uint32_t n = wire::getU32(reinterpret_cast<const uint8_t*>(in.data()));
            if (in.size() < 4 + size_t(n)) return std::nullopt;
            const auto t = wire::Type(in[4]);
            std::string payload = in.substr(wire::kHeader, n - 1);
            in.erase(0, 4 + size_t(n));
            if (t == type) return payload;
        }
        return std::nullopt;
    }
    std::string in;  // what is not yet a whole frame
};

class RtcRelayLimitsTest : public TestCase {
protected:
    void start(svc::RtcRelay::Limits limits) {
        relay.setLimits(limits);
        ASSERT_TRUE(relay.start());
    }
    void TearDown() override {
        relay.stop();
        TestCase::TearDown();
    }
    static svc::RtcRelay::Limits patient() {
        svc::RtcRelay::Limits limits;
        limits.joinTimeoutSeconds = 600;
        limits.idleTimeoutSeconds = 600;
        return limits;
    }
    svc::RtcRelay relay;
};

// Before its join a connection may send a Join and nothing else: a header announcing a
// large body, a Join longer than a Join, or any other frame (an empty one too) ends it,
// where before each stayed open with what its header had reserved. A Join with a wrong
// secret is an answer, not a fault.
TEST_F(RtcRelayLimitsTest, BeforeItsJoinAConnectionMaySendOnlyAJoin) {
    start(patient());
    const std::string secret = relay.openRoom(7, {1, 2});
    ASSERT_FALSE(secret.empty());
    auto header = [](uint32_t length, wire::Type type) {
        std::string h;
        wire::putU32(h, length);
        h.push_back(char(type));
        return h;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the header of a full-size picture", header(wire::kMaxFrame, wire::Type::Media)},
        {"the header of a Join too long to be one", header(14 + wire::kMaxSecret, wire::Type::Join)},
        {"an empty frame of a type the relay sends", wire::frame(wire::Type::KeyframeAsk)},
        {"an empty frame of an unknown type", header(1, wire::Type(99))},
        {"a notify text", wire::frame(wire::Type::Notify, "hello")},
        {"a picture", wire::frame(wire::Type::Media, wire::mediaPayload(wire::MediaKind::Video, true, 0, "x"))},
    };
    RelayClient wrongSecret(relay.port());
    ASSERT_TRUE(wrongSecret.send(wire::frame(wire::Type::Join, wire::joinPayload(1, 7, std::string(32, '0')))));
    std::vector<std::unique_ptr<RawSocket>> clients;
    for (const auto& c : cases) {
        clients.push_back(std::make_unique<RawSocket>(relay.port()));
        ASSERT_TRUE(clients.back()->send(c.bytes)) << c.name;
    }
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE(waitFor([&] { return clients[i]->closedByPeer(); }, 10)) << cases[i].name;
    ASSERT_TRUE(waitFor([&] { return wrongSecret.frameOf(wire::Type::JoinResult).has_value(); }, 10));
    EXPECT_FALSE(wrongSecret.closedByPeer());
    EXPECT_TRUE(waitFor([&] { return relay.sessionCount() == 1; }));
}

// The largest frame a client may send (the wire's limit) still goes through a joined call
// whole, however slowly its bytes come.
TEST_F(RtcRelayLimitsTest, TheLargestFrameAClientMaySendStillPasses) {
    start(patient());
    const std::string secret = relay.openRoom(8, {1, 2});
    RelayClient a(relay.port()), b(relay.port());
    ASSERT_TRUE(a.send(wire::frame(wire::Type::Join, wire::joinPayload(1, 8, secret))));
    ASSERT_TRUE(b.send(wire::frame(wire::Type::Join, wire::joinPayload(2, 8, secret))));
    ASSERT_TRUE(waitFor([&] { return a.frameOf(wire::Type::ChatStart).has_value(); }, 10));
    ASSERT_TRUE(waitFor([&] { return b.frameOf(wire::Type::ChatStart).has_value(); }, 10));

    std::string picture(wire::kMaxFrame - 1 - 6, '\0');
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = char(i * 131 + 7);
    const std::string payload = wire::mediaPayload(wire::MediaKind::Video, true, 3, picture);
    const std::string frame = wire::frame(wire::Type::Media, payload);
    ASSERT_EQ(wire::getU32(reinterpret_cast<const uint8_t*>(frame.data())), wire::kMaxFrame);
    // Its header and first bytes first, the rest after.
    ASSERT_TRUE(a.send(frame.substr(0, 1000)));
    ASSERT_TRUE(a.send(frame.substr(1000)));
    std::optional<std::string> got;
    ASSERT_TRUE(waitFor([&] { return (got = b.frameOf(wire::Type::Media)).has_value(); }, 10));
    EXPECT_TRUE(*got == payload);
    EXPECT_EQ(relay.forwardedMedia(), 1u);
}

// Connections beyond the cap are closed at once, and a slot given back is taken again.
TEST_F(RtcRelayLimitsTest, ConnectionsAreCapped) {
    auto limits = patient();
    limits.maxSessions = 3;
    start(limits);
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawSocket>(relay.port()));
    ASSERT_TRUE(waitFor([&] { return relay.sessionCount() == 3; }));
    RawSocket extra(relay.port());
    ASSERT_TRUE(extra.connected);
    EXPECT_TRUE(waitFor([&] { return extra.closedByPeer(); }, 10));
    for (auto& c : held) EXPECT_FALSE(c->closedByPeer());

    held.pop_back();
    ASSERT_TRUE(waitFor([&] { return relay.sessionCount() == 2; }));
    RawSocket again(relay.port());
    EXPECT_TRUE(waitFor([&] { return relay.sessionCount() == 3; }));
    EXPECT_FALSE(again.closedByPeer());
}

// A connection that never joins is closed after the join time; one left alone in its room
// after the idle time. A call whose two sides are both there stays, however quiet: it
// joined before the lone client and sends nothing either, so were quiet enough to cut it,
// it would go first.
TEST_F(RtcRelayLimitsTest, ThoseThatNeverJoinOrAreLeftAloneAreClosedButAQuietCallStays) {
    svc::RtcRelay::Limits limits;
    limits.joinTimeoutSeconds = 0.3;
    limits.idleTimeoutSeconds = 0.3;
    start(limits);
    const std::string call = relay.openRoom(9, {1, 2}), lone = relay.openRoom(10, {3});
    media::RtcTestPeer a(relay.addressWithSecret(call), 1, 9), b(relay.addressWithSecret(call), 2, 9);
    a.join();
    b.join();
    ASSERT_TRUE(waitFor([&] { return a.heard("chatStart 2") && b.heard("chatStart 1"); }, 10));

    RawSocket silent(relay.port());
    RelayClient alone(relay.port());
    ASSERT_TRUE(alone.send(wire::frame(wire::Type::Join, wire::joinPayload(3, 10, lone))));
    EXPECT_TRUE(waitFor([&] { return silent.closedByPeer(); }, 10));
    EXPECT_TRUE(waitFor([&] { return alone.closedByPeer(); }, 10));
    EXPECT_TRUE(alone.frameOf(wire::Type::JoinResult).has_value());
    EXPECT_EQ(relay.memberCount(9), 2u);
    for (const auto* peer : {&a, &b})
        for (const auto& e : peer->events()) EXPECT_NE(e.text.rfind("close", 0), 0u) << e.text;
    a.leave();
    b.leave();
}

}  // namespace
}  // namespace vs
