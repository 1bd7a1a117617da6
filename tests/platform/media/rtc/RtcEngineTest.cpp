// The call engine over the real relay: two clients in one test, real sockets, real VP8
// and Opus. Waits are predicates on the main run loop (real time, as the media flows in
// real time), never sleeps.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "foundation/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "media/rtc/RtcAudioSession.h"
#include "media/rtc/RtcClient.h"
#include "media/rtc/RtcTestPeer.h"
#include "media/rtc/RtcWire.h"
#include "service/RawSocket.h"
#include "service/RtcRelay.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"

namespace {

using media::RtcTestPeer;

constexpr double kWait = 10.0;  // generous: a loaded machine encodes slowly

class RtcEngineTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        media::RtcClient::resetForTesting();
        ASSERT_TRUE(relay.start());
        secret = relay.openRoom(kRoom);
        ASSERT_EQ(secret.size(), 32u);
        address = relay.addressWithSecret(secret);
    }
    void TearDown() override {
        relay.stop();
        media::RtcClient::resetForTesting();
        vs::TestCase::TearDown();
    }
    bool until(const std::function<bool()>& pred) { return waitFor(pred, kWait); }
    // Both peers joined and told the call started.
    void connectBoth(RtcTestPeer& a, RtcTestPeer& b) {
        a.join();
        ASSERT_TRUE(until([&] { return a.heard("join 0"); }));
        b.join();
        ASSERT_TRUE(until([&] { return a.heard("chatStart 2") && b.heard("chatStart 1"); }));
    }

    static constexpr int32_t kRoom = 4242;
    svc::RtcRelay relay;
    std::string secret, address;  // kRoom's
};

std::vector<std::string> texts(const RtcTestPeer& p) {
    std::vector<std::string> out;
    for (const auto& e : p.events()) out.push_back(e.text);
    return out;
}

TEST_F(RtcEngineTest, BothJoinThenTheCallStartsAndThePictureArrivesInItsColours) {
    RtcTestPeer a(address, 1, kRoom), b(address, 2, kRoom);
    // Sending before the peer is there: the relay's request for a keyframe at its arrival
    // is what lets the late side start decoding.
    a.join();
    ASSERT_TRUE(until([&] { return a.heard("join 0"); }));
    a.startVideo();
    ASSERT_TRUE(until([&] { return a.client()->sentVideoFrames() > 20; }));
    b.join();
    ASSERT_TRUE(until([&] { return b.heard("firstFrame") && b.remoteFrames() >= 3; }));

    EXPECT_EQ(texts(a), (std::vector<std::string>{"join 0", "chatStart 2"}));
    auto bt = texts(b);
    ASSERT_GE(bt.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(bt.begin(), bt.begin() + 2), (std::vector<std::string>{"join 0", "chatStart 1"}));
    EXPECT_NE(std::find(bt.begin(), bt.end(), "mediaStart video 1"), bt.end());
    EXPECT_EQ(std::count(bt.begin(), bt.end(), "firstFrame"), 1);

    // The middle of the fourth of seven bars is green (0, 0.75, 0); the moving marker
    // sweeps lower down and the labels sit on top.
    auto frame = b.lastRemoteFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 320);
    ASSERT_EQ(frame->height, 240);
    const uint8_t* px = &frame->bgra[(size_t(120) * 320 + 160) * 4];
    EXPECT_NEAR(px[0], 0, 40);    // blue
    EXPECT_NEAR(px[1], 191, 40);  // green
    EXPECT_NEAR(px[2], 0, 40);    // red
    EXPECT_GE(a.client()->sentKeyframes(), 2);  // at the start and at the peer's arrival

    for (const auto* p : {&a, &b})
        for (const auto& e : p->events()) EXPECT_FALSE(e.onMainThread) << e.text;
}

TEST_F(RtcEngineTest, EveryStartOfThePeersVideoIsFollowedByAFirstFrame) {
    RtcTestPeer a(address, 1, kRoom), b(address, 2, kRoom);
    connectBoth(a, b);
    auto firstFrames = [&] {
        auto t = texts(b);
        return std::count(t.begin(), t.end(), "firstFrame");
    };
    for (int round = 1; round <= 3; ++round) {
        a.startVideo();
        ASSERT_TRUE(until([&] { return firstFrames() == round; })) << "round " << round;
        const int64_t seen = b.remoteFrames();
        ASSERT_TRUE(until([&] { return b.remoteFrames() >= seen + 3; })) << "round " << round;
        a.stopVideo();
        ASSERT_TRUE(until([&] {
            auto t = texts(b);
            return std::count(t.begin(), t.end(), "mediaStop video 1") == round;
        }));
    }
    // In order: each start is told before its first picture.
    std::vector<std::string> video;
    for (const auto& t : texts(b))
        if (t == "firstFrame" || t.find(" video ") != std::string::npos) video.push_back(t);
    EXPECT_EQ(video, (std::vector<std::string>{"mediaStart video 1", "firstFrame", "mediaStop video 1",
                                               "mediaStart video 1", "firstFrame", "mediaStop video 1",
                                               "mediaStart video 1", "firstFrame", "mediaStop video 1"}));
}

TEST_F(RtcEngineTest, StoppingVideoIsToldAndNotifyTextArrivesUnchanged) {
    RtcTestPeer a(address, 1, kRoom), b(address, 2, kRoom);
    connectBoth(a, b);
    a.startVideo();
    ASSERT_TRUE(until([&] { return b.heard("mediaStart video 1") && b.heard("firstFrame"); }));
    EXPECT_EQ(b.client()->droppedVideoFrames(), 0);  // sending starts with a keyframe
    a.stopVideo();
    ASSERT_TRUE(until([&] { return b.heard("mediaStop video 1"); }));
    EXPECT_FALSE(a.client()->isSendVideo());
    EXPECT_EQ(a.client()->lastSendMode(true), 2);

    const std::string text = "{\"type\":\"0\",\"note\":\"通话 ✓\\n\"}";
    a.notify(text);
    ASSERT_TRUE(until([&] { return b.heard("notify " + text); }));
    relay.sendNetStat(2, 2);
    ASSERT_TRUE(until([&] { return b.heard("netStat 2"); }));
    EXPECT_FALSE(a.heard("netStat 2"));
}

TEST_F(RtcEngineTest, OnlyAClientThatPlaysSoundOpensAStreamAndAfterMuteItsTapGoesQuiet) {
    media::AudioOutput::install(nullptr);
    // `a` plays the scripted customer, in the same process as the app's client `b`: one
    // voice reaches the speakers, never the customer's copy of the interpreter's.
    media::RtcEngineClient::Options quiet;
    quiet.playsSound = false;
    RtcTestPeer a(address, 1, kRoom, quiet), b(address, 2, kRoom);
    connectBoth(a, b);
    auto output = std::dynamic_pointer_cast<media::NullAudioOutput>(media::AudioOutput::shared());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->openStreams(), 1u);
    b.startAudio();

    a.startAudio();
    auto tap = b.client()->audioTap();
    // A 0.3 tone has an RMS of about 0.21.
    ASSERT_TRUE(until([&] { return tap->level() > 0.1; })) << tap->level();
    a.stopAudio();
    ASSERT_TRUE(until([&] { return b.heard("mediaStop audio 1") && tap->level() < 0.01; })) << tap->level();
    EXPECT_EQ(b.client()->droppedAudioFrames(), 0);
    EXPECT_EQ(a.client()->audioTap()->level(), 0.0);  // b's voice reached a, which plays none
    b.leave();
    a.leave();
    EXPECT_EQ(output->openStreams(), 0u);
}

TEST_F(RtcEngineTest, LeavingClosesThePeerWithThreeAndALostRelayWithOne) {
    {
        RtcTestPeer a(address, 1, kRoom), b(address, 2, kRoom);
        connectBoth(a, b);
        a.leave();
        ASSERT_TRUE(until([&] { return b.heard("close 3"); }));
        EXPECT_FALSE(a.heard("close 3"));  // a closed client reports nothing more
        // The room is over: a late join is told the peer cancelled.
        RtcTestPeer c(address, 3, kRoom);
        c.join();
        ASSERT_TRUE(until([&] { return c.heard("join 3"); }));
    }
    const std::string next = relay.addressWithSecret(relay.openRoom(kRoom + 1));
    RtcTestPeer a(next, 1, kRoom + 1), b(next, 2, kRoom + 1);
    connectBoth(a, b);
    relay.stop();
    ASSERT_TRUE(until([&] { return a.heard("close 1") && b.heard("close 1"); }));
}

TEST_F(RtcEngineTest, JoinFailuresAreReportedNeverCrash) {
    uint16_t closedPort = 0;
    int fd = vs::listenOnLoopback(closedPort);
    ::close(fd);  // nobody listens there now
    const std::string room77 = relay.addressWithSecret(relay.openRoom(77, {5}));
    // Reopening draws a new secret: the old one opens nothing any more.
    const std::string stale = relay.addressWithSecret(relay.openRoom(kRoom + 2));
    ASSERT_FALSE(relay.openRoom(kRoom + 2).empty());
    struct Case {
        const char* name;
        std::string address;
        int32_t room;
        int64_t uid;
        std::string expected;
    } cases[] = {
        {"empty address", "", kRoom, 1, "join 1"},
        {"not an address", "relay", kRoom, 1, "join 1"},
        {"nobody listening", "127.0.0.1:" + std::to_string(closedPort), kRoom, 1, "join 1"},
        {"room 0", address, 0, 1, "join 2"},
        {"unknown room", address, 999, 1, "join 2"},
        {"a uid the room is not for", room77, 77, 6, "join 2"},
        {"no secret", relay.address(), kRoom, 1, "join 2"},
        {"a wrong secret", "0123456789abcdef0123456789abcdef@" + relay.address(), kRoom, 1, "join 2"},
        {"another room's secret", room77, kRoom, 1, "join 2"},
        {"a secret of the room before it was reopened", stale, kRoom + 2, 1, "join 2"},
    };
    for (const auto& c : cases) {
        RtcTestPeer p(c.address, c.uid, c.room);
        p.join();
        EXPECT_TRUE(until([&] { return !p.events().empty(); })) << c.name;
        EXPECT_EQ(texts(p), std::vector<std::string>{c.expected}) << c.name;
    }
    // A full room: the third client is turned away, the two inside are not disturbed.
    RtcTestPeer a(address, 1, kRoom), b(address, 2, kRoom), c(address, 3, kRoom);
    connectBoth(a, b);
    c.join();
    ASSERT_TRUE(until([&] { return c.heard("join 2"); }));
    EXPECT_EQ(relay.memberCount(kRoom), 2u);
}

TEST_F(RtcEngineTest, DamagedPicturesAreDroppedAndCountedAndBrokenFramesDropTheSender) {
    namespace wire = media::rtcwire;
    RtcTestPeer b(address, 2, kRoom);
    b.join();
    ASSERT_TRUE(until([&] { return b.heard("join 0"); }));
    {
        vs::RawSocket raw(relay.port());  // sends what no engine would
        ASSERT_TRUE(raw.send(wire::frame(wire::Type::Join, wire::joinPayload(1, kRoom, secret))));
        ASSERT_TRUE(until([&] { return b.heard("chatStart 1"); }));
        std::string junk(700, '\x5a');
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(raw.send(wire::frame(wire::Type::Media, wire::mediaPayload(wire::MediaKind::Video, true, i, junk))));
        ASSERT_TRUE(raw.send(wire::frame(wire::Type::Media, wire::mediaPayload(wire::MediaKind::Audio, false, 0, ""))));
        ASSERT_TRUE(until([&] { return b.client()->droppedVideoFrames() == 3 && b.client()->droppedAudioFrames() == 1; }));
        EXPECT_FALSE(b.heard("firstFrame"));
        // A length beyond the limit is a broken client: the relay drops it, and its peer
        // hears that it left.
        std::string header;
        wire::putU32(header, wire::kMaxFrame + 1);
        header.push_back(char(wire::Type::Notify));
        ASSERT_TRUE(raw.send(header));
        ASSERT_TRUE(until([&] { return b.heard("close 3"); }));
    }
}

TEST_F(RtcEngineTest, ClassLevelCallbacksComeOffTheMainThread) {
    struct Seen {
        std::mutex m;
        std::vector<std::pair<std::string, bool>> items;
        void add(std::string s) {
            std::lock_guard<std::mutex> lock(m);
            items.emplace_back(std::move(s), fnd::isMainThread());
        }
        size_t size() {
            std::lock_guard<std::mutex> lock(m);
            return items.size();
        }
    };
    auto seen = std::make_shared<Seen>();
    media::RtcClient::setHeadsetCallback([seen](bool present) { seen->add(present ? "headset in" : "headset out"); });
    media::RtcClient::setHeadsetPlugged(true);
    EXPECT_TRUE(media::RtcClient::hasHeadset());
    media::RtcClient::setHeadsetPlugged(true);  // no change, no call
    media::RtcClient::setHeadsetPlugged(false);
    media::RtcClient::checkMedia("facetimeServer", 7, [seen](int64_t type, int64_t peer, const std::string& guid) {
        seen->add("check " + std::to_string(type) + " " + std::to_string(peer) + " " + guid);
    });
    media::RtcClient::setCheckMediaAnswer(1, 9, "g-1");
    media::RtcClient::checkMedia("facetimeServer", 7, [seen](int64_t type, int64_t peer, const std::string& guid) {
        seen->add("check " + std::to_string(type) + " " + std::to_string(peer) + " " + guid);
    });

    struct SessionDelegate : media::RtcAudioSessionDelegate {
        std::shared_ptr<Seen> seen;
        void audioSessionDidBeginInterruption() override { seen->add("began"); }
        void audioSessionDidEndInterruption(bool resume) override { seen->add(resume ? "ended resume" : "ended"); }
    };
    auto& session = media::RtcAudioSession::sharedInstance();
    session.resetForTesting();
    auto d = std::make_shared<SessionDelegate>();
    d->seen = seen;
    session.addDelegate(d);
    session.addDelegate(d);  // once only
    {
        auto gone = std::make_shared<SessionDelegate>();
        gone->seen = seen;
        session.addDelegate(gone);
    }  // held weakly: never called once gone
    session.fireInterruptionBegan();
    session.fireInterruptionEnded(true);
    session.waitDelivered();
    EXPECT_EQ(session.delegateCount(), 1u);

    ASSERT_TRUE(until([&] { return seen->size() == 6; }));
    std::vector<std::string> names;
    for (const auto& [name, onMain] : seen->items) {
        names.push_back(name);
        EXPECT_FALSE(onMain) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"began", "check -1 0 ", "check 1 9 g-1", "ended resume", "headset in",
                                               "headset out"}));
    session.resetForTesting();
}

TEST_F(RtcEngineTest, TheLoudspeakerSetsTheOutputsRoute) {
    media::RtcClient::setLoudSpeaker(true);
    EXPECT_EQ(media::AudioOutput::shared()->route(), media::AudioOutput::Route::Speaker);
    media::RtcClient::setLoudSpeaker(false);
    EXPECT_EQ(media::AudioOutput::shared()->route(), media::AudioOutput::Route::Earpiece);
    EXPECT_FALSE(media::RtcClient::isLoudSpeaker());
}

}  // namespace
