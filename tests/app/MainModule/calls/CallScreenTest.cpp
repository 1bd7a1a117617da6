// The call manager and the call screen on the virtual clock, against the local service
// (for the call signals) and a scripted media client: the permission check, the banner's
// answer, the screen's set-up, media events, received signals, hang-up and the close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "DVFacetimeInfoView.h"
#include "KLCallMiniView.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLMessageParserManager.h"
#include "KLScreenMetrics.h"
#include "KLSuspendFaceTimeWindow.h"
#include "KLUdpNetwork.h"
#include "KLIMClientManager.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "app/common/ShellTestSupport.h"
#include "foundation/Clock.h"
#include "ui/Testing.h"
#include "kits/AudioSession.h"
#include "kits/CallObserver.h"
#include "kits/CaptureAuthorization.h"
#include "media/AudioPlayer.h"
#include "media/NullAudioOutput.h"
#include "media/rtc/RtcScriptedClient.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Hud.h"
#include "ui/NavigationController.h"
#include "ui/PopupContainer.h"

namespace {

using kits::CaptureAuthorization;
using kits::CaptureKind;
using S = kits::CaptureAuthorizationStatus;
// Service method the fixture's handler answers. Each call signal the screen or the banner sends in
// these tests is recorded under it and answered with reply_.
constexpr const char* kSignal = "translate.Msg.sendRequestVideo";
// Contact id of the caller in every test. Signals carry it as the string "9001" in toid, and the
// chat-start event and the media-status answer use it too.
constexpr int64_t kCaller = 9001;

// The message tests' signed-in interpreter and service, without the IM link: a link's
// sign-out would arrive in the next test and close its call.
class CallScreenTest : public msgtest::MessageServiceTest, public shelltest::WindowDriving {
protected:
    // The message service comes up first, then the virtual clock, so timers created from here on
    // move only with advance().
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        root_ = std::make_shared<ui::ViewController>();
        showWindow(std::make_shared<ui::NavigationController>(root_));
        // Clears any screen or banner a previous test left before this test opens its own.
        KLFaceTimeManager::sharedManager().resetForTesting();
        ui::Application::shared().becomeActive();
        media::RtcClient::resetForTesting();
        // Each scripted client the call code asks for is kept, so lastClient() is the one the most
        // recently loaded screen created. Every read or write of clients_, signals_ and reply_
        // takes m_.
        media::RtcClient::setFactory([this] {
            auto c = std::make_shared<media::RtcScriptedClient>();
            std::lock_guard<std::mutex> lock(m_);
            clients_.push_back(c);
            return c;
        });
        CaptureAuthorization::resetForTesting();
        kits::CallObserver::setCallCountForTesting(0);
        media::AudioPlayer::clearPlayLog();
        // Records each request's params and answers with reply_. A test changes the service's
        // answer with setReply before the action that sends the signal.
        service->registerHandler(kSignal, [this](const svc::Request& r) -> svc::Reply {
            std::lock_guard<std::mutex> lock(m_);
            signals_.push_back(r.params);
            return reply_;
        });
    }
    void TearDown() override {
        // The manager is reset first so the screen and its pending closes stop before the fakes
        // they use are reset. The drain runs what that reset queued on the main loop while those
        // fakes are still installed.
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        media::RtcClient::resetForTesting();
        CaptureAuthorization::resetForTesting();
        kits::AudioSession::sharedInstance().resetForTesting();
        kits::CallObserver::setCallCountForTesting(0);
        // The window is dropped before the UI layer is reset, and the message service is torn down
        // last, mirroring SetUp's order.
        window_.reset();
        ui::resetForTesting();
        MessageServiceTest::TearDown();
    }

    std::shared_ptr<media::RtcScriptedClient> lastClient() {
        std::lock_guard<std::mutex> lock(m_);
        // Null when no screen has made a client yet; deliver() then only drains the main loop.
        return clients_.empty() ? nullptr : clients_.back();
    }
    std::vector<fnd::Json> signals() {
        std::lock_guard<std::mutex> lock(m_);
        // Returns a copy, so callers can iterate while the handler keeps appending.
        return signals_;
    }
    void setReply(svc::Reply r) {
        std::lock_guard<std::mutex> lock(m_);
        reply_ = std::move(r);
    }
    // The signal's own keys (the channel adds its common ones).
    static fnd::Json signalKeys(const fnd::Json& params) {
        // Only keys present in params are copied; an absent key is left out rather than set to
        // null. The expected Json therefore lists exactly what the signal carried.
        fnd::Json out = fnd::Json::object();
        for (const char* k : {"record_id", "id", "toid", "handletype", "client_type", "mediaType"})
            if (params.contains(k)) out[k] = params[k];
        return out;
    }
    static std::shared_ptr<KLContactItem> caller() {
        // The caller every call and banner uses, with id kCaller.
        auto u = std::make_shared<KLContactItem>();
        u->setContactId(kCaller);
        u->setNickname(std::string("Ann"));
        return u;
    }
    static std::shared_ptr<KLFaceTimeConfig> config(const char* record = "123", const char* room = "55") {
        auto c = std::make_shared<KLFaceTimeConfig>();
        c->setRecordId(std::string(record));
        c->setRoomId(std::string(room));
        c->setService(std::string("127.0.0.1:1"));
        return c;
    }
    // Opens a voice call as the banner's answer does and lets the window slide in.
    std::shared_ptr<KLFaceTimeController> openCall(const char* record = "123") {
        // Not the originator, type 1. view() forces the screen to load, which creates the client.
        // Advancing just over 0.3 s lets the window finish sliding in.
        auto& m = KLFaceTimeManager::sharedManager();
        m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(caller(), false, 1, config(record));
        auto screen = m.currentScreen();
        screen->view();  // loads
        advance(0.31);
        return screen;
    }
    // Places a voice call as its caller: the screen rings while it waits for the peer.
    std::shared_ptr<KLFaceTimeController> placeCall() {
        // Originator true, so the screen rings. No time is advanced, so the ringback starts at the
        // moment the screen opened.
        auto& m = KLFaceTimeManager::sharedManager();
        m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(caller(), true, 1, config());
        auto screen = m.currentScreen();
        screen->view();  // loads
        return screen;
    }
    // The ringback is decoded off the main thread, on the real clock.
    static bool ringing(const std::shared_ptr<KLFaceTimeController>& screen) {
        // False if no player has appeared by runUntil's limit. Tests assert on it before touching
        // the player.
        return fnd::RunLoop::main().runUntil([&] { return screen->audioPlayer() != nullptr; }, 20);
    }
    // Sounds are decoded off the main thread, on the real clock: every load has handed
    // its player over (or been cancelled).
    static bool promptsDecoded() {
        // The final drain runs the player hand-over that each finished load posted to the main
        // loop, so the screen's player is current when this returns.
        const bool done =
            fnd::RunLoop::main().runUntil([] { return media::AudioPlayer::loadsPendingForTesting() == 0; }, 20);
        fnd::RunLoop::main().drain();
        return done;
    }
    void deliver() {
        // Waits until the scripted client has passed the fired events on, then drains so the
        // screen has handled them before the test looks.
        if (auto c = lastClient()) c->waitDelivered();
        fnd::RunLoop::main().drain();
    }
    static void postSignal(fnd::Json content) {
        // Posts content as a shared Json on the video-call callback notification, the way a
        // received signal reaches the screen.
        fnd::NotificationCenter::defaultCenter().post(DVNotificationKeyForVideoCallbackNoti,
                                                      std::make_shared<fnd::Json>(std::move(content)));
    }
    // "" for a null view or a view with no HUD, so expecting "" means nothing is shown.
    std::string hud(const std::shared_ptr<ui::View>& v) { return v ? hudText(*v) : ""; }
    static std::string hudText(const ui::View& host) {
        auto h = ui::Hud::current(host);
        return h ? h->text() : "";
    }
    bool waitSignals(size_t n) {
        // Both conditions must hold: enough signals recorded and no UDP task still pending. A
        // reply still in flight is thus handled before the test checks the screen.
        return runUntilWithClock([&] { return signals().size() >= n && KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0);
    }

    std::shared_ptr<ui::ViewController> root_;
    std::mutex m_;
    std::vector<std::shared_ptr<media::RtcScriptedClient>> clients_;
    std::vector<fnd::Json> signals_;
    // The service's default answer: record 123, room 55 and the service address that config() also
    // uses.
    svc::Reply reply_ = svc::Reply::ok({{"record_id", "123"}, {"room_id", "55"}, {"service", "127.0.0.1:1"}});
};

// ---------------------------------------------------------------- permission check

TEST_F(CallScreenTest, PermissionCheckMatrixReportsOnceOnMainBeforeItsAlert) {
    // One row per combination of phone calls, camera and microphone status, and answers to any
    // question asked.
    struct Case {
        const char* name;
        size_t phoneCalls;
        S camera, microphone;
        int cameraAnswer, microphoneAnswer;  // -1 not asked; 0 refused; 1 granted
        uint64_t result;
        const char* alert;  // "" none
    };
    const Case cases[] = {
        {"phone call wins", 1, S::Denied, S::Denied, -1, -1, 2, "电话通话中，请结束后再拨打"},
        {"all allowed", 0, S::Authorized, S::Authorized, -1, -1, 0, ""},
        {"restricted counts as allowed", 0, S::Restricted, S::Restricted, -1, -1, 0, ""},
        {"camera denied", 0, S::Denied, S::Authorized, -1, -1, 1, "相机权限未开启"},
        {"microphone denied", 0, S::Authorized, S::Denied, -1, -1, 1, "麦克风权限未开启"},
        {"camera asked, refused", 0, S::NotDetermined, S::Authorized, 0, -1, 1, "相机权限未开启"},
        {"camera asked, granted; mic restricted", 0, S::NotDetermined, S::Restricted, 1, -1, 0, ""},
        {"camera granted, mic denied", 0, S::NotDetermined, S::Denied, 1, -1, 1, "麦克风权限未开启"},
        {"both asked, granted", 0, S::NotDetermined, S::NotDetermined, 1, 1, 0, ""},
        {"mic asked, refused", 0, S::Authorized, S::NotDetermined, -1, 0, 1, "麦克风权限未开启"},
    };
    // Each case first dismisses the previous case's alert and settles, so presentedViewController
    // reflects only this case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root_->dismiss(false);
        settle();
        kits::CallObserver::setCallCountForTesting(c.phoneCalls);
        CaptureAuthorization::setStatusForTesting(CaptureKind::Video, c.camera);
        CaptureAuthorization::setStatusForTesting(CaptureKind::Audio, c.microphone);
        std::vector<uint64_t> results;
        bool alertBeforeResult = false, offMain = false;
        // The callback records every result, whether it ran off the main thread, and whether an
        // alert was already presented when it ran.
        KLFaceTimeManager::sharedManager().configAuthStatusWithCompliteDisplayError(
            [&](uint64_t r) {
                results.push_back(r);
                offMain |= !fnd::isMainThread();
                alertBeforeResult |= root_->presentedViewController() != nullptr;
            },
            true);
        // The camera question is answered first. The ASSERT proves the check asked it. The drain
        // lets the check go on to the microphone question.
        if (c.cameraAnswer >= 0) {
            ASSERT_TRUE(CaptureAuthorization::hasPendingQuestion(CaptureKind::Video));
            CaptureAuthorization::answerForTesting(CaptureKind::Video, c.cameraAnswer == 1);
            CaptureAuthorization::waitDelivered();
            fnd::RunLoop::main().drain();
        }
        // Asked only after the camera answer. In "camera granted, mic denied" no question is asked
        // because its status is already Denied.
        if (c.microphoneAnswer >= 0) {
            ASSERT_TRUE(CaptureAuthorization::hasPendingQuestion(CaptureKind::Audio));
            CaptureAuthorization::answerForTesting(CaptureKind::Audio, c.microphoneAnswer == 1);
            CaptureAuthorization::waitDelivered();
        }
        fnd::RunLoop::main().drain();
        settle();
        // A vector of exactly one element checks the result was reported once, never twice and
        // never missing.
        EXPECT_EQ(results, std::vector<uint64_t>{c.result});
        EXPECT_FALSE(offMain);
        EXPECT_FALSE(alertBeforeResult);
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(root_->presentedViewController());
        EXPECT_EQ(alert ? alert->alertTitle() : "", c.alert);
        // The refusal alert's message and its two action titles are checked only for a result of
        // 1; the phone-call case has a different alert.
        if (alert && c.result == 1) {
            EXPECT_EQ(alert->message(), "请在设备的 设置-Vesparin 选项中，允许Vesparin访问你的摄像头和麦克风。");
            ASSERT_EQ(alert->actions().size(), 2u);
            EXPECT_EQ(alert->actions()[0]->title(), "我知道了");
            EXPECT_EQ(alert->actions()[1]->title(), "前往设置");
        }
    }
}

// ---------------------------------------------------------------- banner

TEST_F(CallScreenTest, BannerAnswerSendsTheAnswerOpensAVoiceCallAndGoesAway) {
    auto& m = KLFaceTimeManager::sharedManager();
    // Room "" in both configs: the room comes from the service reply, "55", as checked below. The
    // second banner, for record 999, is ignored while the first is up, so quickEntryRecordId stays
    // "123".
    m.displayCallMiniViewWithUserIsVideoConfig(caller(), true, config("123", ""));
    m.displayCallMiniViewWithUserIsVideoConfig(caller(), false, config("999", ""));  // ignored
    // Lets the banner appear before it is clicked.
    advance(0.25);
    auto banner = m.callMiniView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(m.quickEntryRecordId(), "123");
    // The banner's window sits 2 points below the status bar.
    EXPECT_EQ(m.miniPopView()->window()->frame().origin.y, KLStatusBarHeight() + 2);

    // The pickup sends the answer signal, checked key by key: record 123 from the banner's config
    // and toid 9001 from kCaller.
    banner->clickPickupBtn();
    ASSERT_TRUE(waitSignals(1));
    settle();
    EXPECT_EQ(signalKeys(signals()[0]), (fnd::Json{{"record_id", "123"}, {"id", "4242"}, {"toid", "9001"},
                                                   {"handletype", "2"}, {"client_type", "2"}, {"mediaType", "1"}}));
    auto screen = m.currentScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(m.isFacetimeDisplaying());
    // The first banner was for video (true), yet the opened screen is type 1.
    EXPECT_EQ(screen->facetimeType(), 1);  // voice, whatever the request asked
    EXPECT_EQ(screen->config()->roomId(), "55");
    EXPECT_FALSE(m.isQuickEntryShowing());  // it cannot answer the same call twice
    // The client connects to the service address from the reply.
    EXPECT_EQ(lastClient()->calls()[0], "connect 127.0.0.1:1");
}

TEST_F(CallScreenTest, BannerAnswerRefusedByTheServiceKeepsTheBanner) {
    // With a failing reply the banner stays and no screen opens; the HUD on the window shows the
    // service's message text.
    setReply(svc::Reply::fail(1, "该通话已被其他译员接听"));
    auto& m = KLFaceTimeManager::sharedManager();
    m.displayCallMiniViewWithUserIsVideoConfig(caller(), false, config());
    advance(0.25);
    ASSERT_TRUE(m.callMiniView());
    m.callMiniView()->clickPickupBtn();
    ASSERT_TRUE(waitSignals(1));
    settle();
    EXPECT_TRUE(m.isQuickEntryShowing());
    EXPECT_FALSE(m.isFacetimeDisplaying());
    EXPECT_EQ(hud(window_), "该通话已被其他译员接听");
}

TEST_F(CallScreenTest, BannerHangUpSendsNothingAndARefusedPermissionDismisses) {
    auto& m = KLFaceTimeManager::sharedManager();
    m.displayCallMiniViewWithUserIsVideoConfig(caller(), false, config());
    advance(0.25);
    // The hang-up sends no signal; after 0.3 s the banner is gone.
    m.callMiniView()->clickHangupBtn();
    advance(0.3);
    EXPECT_FALSE(m.isQuickEntryShowing());

    m.displayCallMiniViewWithUserIsVideoConfig(caller(), false, config());
    advance(0.25);
    // One ongoing phone call makes the permission check fail, as in the matrix's first case. The
    // pickup then dismisses the banner without sending anything.
    kits::CallObserver::setCallCountForTesting(1);
    m.callMiniView()->clickPickupBtn();
    settle();
    EXPECT_FALSE(m.isQuickEntryShowing());
    EXPECT_TRUE(signals().empty());
}

// ---------------------------------------------------------------- the screen

TEST_F(CallScreenTest, VoiceCallJoinsConnectsAndCountsFromChatStart) {
    kits::CallObserver::setCallCountForTesting(0);
    auto screen = openCall();
    auto client = lastClient();
    auto calls = client->calls();
    // calls[1] is not checked. The join carries the id 4242 and the room 55 from the config.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "connect 127.0.0.1:1");
    EXPECT_EQ(calls[2], "join 4242 55");
    // Status 1 before the engine reports the join, 2 after onJoin(0).
    EXPECT_EQ(screen->callStatus(), 1);
    EXPECT_FALSE(media::RtcClient::isLoudSpeaker());
    EXPECT_EQ(screen->faceTimeWindow(), KLFaceTimeManager::sharedManager().curFaceTimeWindow());

    client->fire([](media::RtcClientDelegate& d) { d.onJoin(0); });
    deliver();
    EXPECT_EQ(screen->callStatus(), 2);
    // Three seconds after joining, the counter is still 0. Only onChatStart starts it, so two
    // 1-second steps give 2 and the label "00:02".
    advance(3);
    EXPECT_EQ(screen->chattingTime(), 0);  // counts from chat start, not from joining
    client->fire([](media::RtcClientDelegate& d) { d.onChatStart(kCaller); });
    deliver();
    advance(1.0);
    advance(1.0);
    EXPECT_EQ(screen->chattingTime(), 2);
    EXPECT_EQ(screen->menuContainerView()->timeLabel()->text(), "00:02");
}

TEST_F(CallScreenTest, MediaEventsShowTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(media::RtcClientDelegate&)> event;
        const char* text;
    };
    const Case cases[] = {
        {"own network", [](auto& d) { d.onNetStat(1); }, "我方网络质量不佳"},
        {"peer network", [](auto& d) { d.onNetStat(2); }, "对方网络情况不好"},
        {"both", [](auto& d) { d.onNetStat(3); }, "双方网络情况不好"},
        {"recovered", [](auto& d) { d.onNetStat(0); }, "网络已恢复"},
        {"peer video on", [](auto& d) { d.notifyMediaStart(true, 1); }, "对方开启视频"},
        {"peer video off", [](auto& d) { d.notifyMediaStop(true, 1); }, "对方关闭视频"},
        {"peer audio off", [](auto& d) { d.notifyMediaStop(false, 1); }, "对方关闭音频"},
        {"peer audio on", [](auto& d) { d.notifyMediaStart(false, 1); }, "对方开启音频"},
    };
    // One screen takes all events in order; each event's text replaces the HUD's previous one.
    auto screen = openCall();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lastClient()->fire(c.event);
        deliver();
        EXPECT_EQ(hud(screen->view()), c.text);
    }
    // onClose(2) leaves the screen displayed.
    lastClient()->fire([](auto& d) { d.onClose(2); });
    deliver();
    EXPECT_TRUE(KLFaceTimeManager::sharedManager().isFacetimeDisplaying());  // 2 changes nothing
}

TEST_F(CallScreenTest, PeerOnAPhoneCallPlaysThePromptAndAnInterruptionTellsThePeer) {
    auto screen = openCall();
    auto client = lastClient();
    client->fire([](auto& d) { d.onJoin(0); });
    // Only type 0 plays the prompt. Type 1 and the non-JSON notice play nothing, so the log holds
    // exactly one entry.
    client->fire([](auto& d) { d.onNotify("{\"type\":0}"); });
    client->fire([](auto& d) { d.onNotify("{\"type\":1}"); });
    client->fire([](auto& d) { d.onNotify("not json"); });
    deliver();
    ASSERT_TRUE(promptsDecoded());
    auto log = media::AudioPlayer::playLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("voice_otherside_call.m4a"), std::string::npos);

    // With a phone call ongoing, the audio interruption shows the paused HUD. Its only engine call
    // is a notify whose type is the string "0".
    kits::CallObserver::setCallCountForTesting(1);
    client->clearCalls();
    media::RtcAudioSession::sharedInstance().fireInterruptionBegan();
    media::RtcAudioSession::sharedInstance().waitDelivered();
    fnd::RunLoop::main().drain();
    EXPECT_EQ(hud(screen->view()), "通话暂停中 被其它应用中断");
    EXPECT_EQ(client->calls(), std::vector<std::string>{"sendNotify {\"type\":\"0\"}"});
}

// The virtual clock stands still while the tone decodes, so it starts where the screen
// opened; it starts over from its beginning at each end, and the connection silences it.
TEST_F(CallScreenTest, TheCallersRingbackStartsLoopsAndStopsOnConnection) {
    // The silent output records each segment it is handed, so restarts of the loop can be counted.
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    auto screen = placeCall();
    ASSERT_TRUE(ringing(screen));
    auto player = screen->audioPlayer();
    EXPECT_TRUE(player->isPlaying());
    // 20 loops, starting at time 0 because the virtual clock stood still while the tone decoded.
    EXPECT_EQ(player->numberOfLoops(), 20);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    const auto log = media::AudioPlayer::playLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("voice_tel_connecting.mp3"), std::string::npos);
    const double period = player->duration();
    EXPECT_NEAR(period, 5.0, 0.1);  // 1 s of tone, 4 s of silence

    // 25 steps of a tenth of the period make 2.5 periods, about 12.5 s for a 5 s period. That
    // yields three segments, each from frame 0 (the start and two restarts), one open voice, and a
    // current time of half a period.
    for (int i = 0; i < 25; ++i) advance(period / 10);
    const auto segments = output->segments();
    ASSERT_EQ(segments.size(), 3u);
    for (const auto& seg : segments) EXPECT_EQ(seg.fromFrame, 0);
    EXPECT_EQ(output->openVoices(), 1u);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), period / 2, 0.01);
    EXPECT_EQ(media::AudioPlayer::playLog().size(), 1u);  // loops are no new starts

    // Joining stops the ringback, drops the player and closes its voice.
    lastClient()->fire([](auto& d) { d.onJoin(0); });
    deliver();
    EXPECT_FALSE(screen->audioPlayer());
    EXPECT_EQ(output->openVoices(), 0u);
    media::AudioOutput::install(nullptr);
}

// Connected, or the prompt of a peer on a phone call, before the tone is ready: it never
// sounds, and the prompt keeps its place.
TEST_F(CallScreenTest, ARingbackStillDecodingNeverSoundsOnceTheCallMovesOn) {
    // Case 0 connects and case 1 gets the peer's phone-call notice, each while the ring tone's
    // load is held.
    const std::function<void(media::RtcClientDelegate&)> events[] = {
        [](auto& d) { d.onJoin(0); },
        [](auto& d) { d.onNotify("{\"type\":0}"); },
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        media::AudioPlayer::clearPlayLog();
        std::atomic<bool> release{false};
        // The gate blocks every load on its decoding thread until release is set, so each event
        // arrives while the tone is still decoding.
        media::AudioPlayer::setLoadGateForTesting([&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        auto screen = placeCall();
        lastClient()->fire(events[i]);
        deliver();
        release = true;
        const bool loaded = fnd::RunLoop::main().runUntil([] { return media::AudioPlayer::loadsPendingForTesting() == 0; }, 20);
        // The gate is cleared before the ASSERT so a failure cannot leave later loads waiting on
        // this frame's release flag.
        media::AudioPlayer::setLoadGateForTesting(nullptr);
        ASSERT_TRUE(loaded);
        fnd::RunLoop::main().drain();
        const auto log = media::AudioPlayer::playLog();
        // Connected: nothing ever played and no player is left. Notice: only the prompt played and
        // it is the screen's player; the ring tone never sounded.
        if (i == 0) {
            EXPECT_FALSE(screen->audioPlayer());
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("voice_otherside_call.m4a"), std::string::npos);
            ASSERT_TRUE(screen->audioPlayer());
            EXPECT_EQ(screen->audioPlayer()->url(), log[0]);
        }
    }
}

// On the real clock the tone is heard: its output counts frames as time passes.
TEST_F(CallScreenTest, TheRingbackPlaysOnTheRealClock) {
    // Switches to the real clock, so the tone's output advances with wall time instead of
    // advance().
    fnd::Clock::useReal();
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    auto screen = placeCall();
    ASSERT_TRUE(ringing(screen));
    const auto player = screen->audioPlayer();
    EXPECT_TRUE(player->isPlaying());
    const int64_t rate = player->sampleRate();
    // A quarter of a second heard, however slowly a loaded machine gets there.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return output->framesPlayed() >= rate / 4; }, 20));
    EXPECT_GT(player->currentTime(), 0.2);
    EXPECT_TRUE(player->isPlaying());
    // Screen and manager are released before the output is uninstalled, so the player stops while
    // its output still exists.
    screen.reset();
    KLFaceTimeManager::sharedManager().resetForTesting();
    fnd::RunLoop::main().drain();
    media::AudioOutput::install(nullptr);
}

// The peer's prompt, decoded off the main thread: the ring tone goes on meanwhile and gives
// way to it when it is ready; it plays once. The connection or a hang-up while it decodes
// silences it, as they silenced it when it played at once.
TEST_F(CallScreenTest, ThePeersPromptTakesOverWhenDecodedUnlessTheCallMovesOnMeanwhile) {
    // Case 0: nothing happens while the prompt decodes. Case 1: the call connects meanwhile.
    const std::function<void(media::RtcClientDelegate&)> meanwhile[] = {
        nullptr,
        [](auto& d) { d.onJoin(0); },
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        media::AudioPlayer::clearPlayLog();
        auto screen = placeCall();
        ASSERT_TRUE(ringing(screen));
        const auto ring = screen->audioPlayer();
        std::atomic<bool> release{false};
        // Set after the ring tone has loaded, so only the prompt's load is held.
        media::AudioPlayer::setLoadGateForTesting([&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        lastClient()->fire([](auto& d) { d.onNotify("{\"type\":0}"); });
        deliver();
        if (meanwhile[i]) {
            lastClient()->fire(meanwhile[i]);
            deliver();
        } else {
            // While the prompt is held, the ring tone is still the screen's player and keeps
            // playing.
            EXPECT_EQ(screen->audioPlayer(), ring);
            EXPECT_TRUE(ring->isPlaying());
        }
        release = true;
        const bool decoded = promptsDecoded();
        media::AudioPlayer::setLoadGateForTesting(nullptr);
        ASSERT_TRUE(decoded);
        const auto log = media::AudioPlayer::playLog();
        // Whether the prompt took over or the call connected, the ring tone is stopped by the end.
        EXPECT_FALSE(ring->isPlaying());
        // Connected meanwhile: no player, and the log holds only the ring tone's start.
        if (meanwhile[i]) {
            EXPECT_FALSE(screen->audioPlayer());
            EXPECT_EQ(log.size(), 1u);  // the ring tone only
            continue;
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[1].find("voice_otherside_call.m4a"), std::string::npos);
        const auto prompt = screen->audioPlayer();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->url(), log[1]);
        EXPECT_TRUE(prompt->isPlaying());
        // The prompt plays once (zero loops) from its start. Just past its duration it has
        // stopped, and no second start was logged.
        EXPECT_EQ(prompt->numberOfLoops(), 0);
        EXPECT_DOUBLE_EQ(prompt->currentTime(), 0);
        advance(prompt->duration() + 0.1);
        EXPECT_FALSE(prompt->isPlaying());
        EXPECT_EQ(media::AudioPlayer::playLog().size(), 2u);
    }
}

// On the real clock the prompt is heard soon after the peer's notice.
TEST_F(CallScreenTest, ThePeersPromptPlaysOnTheRealClock) {
    fnd::Clock::useReal();
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    auto screen = placeCall();
    ASSERT_TRUE(ringing(screen));
    const auto ring = screen->audioPlayer();
    // Marks when the notice is fired, to bound how long the prompt takes to replace the ring tone.
    const auto asked = std::chrono::steady_clock::now();
    lastClient()->fire([](auto& d) { d.onNotify("{\"type\":0}"); });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return screen->audioPlayer() != ring; }, 20));
    // Generous: a decode on a loaded machine, not the user's wait on an idle one.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 5.0);
    const auto prompt = screen->audioPlayer();
    ASSERT_TRUE(prompt);
    EXPECT_NE(prompt->url().find("voice_otherside_call.m4a"), std::string::npos);
    EXPECT_FALSE(ring->isPlaying());
    const int64_t before = output->framesPlayed();
    const int64_t rate = prompt->sampleRate();
    // A tenth of a second of the prompt's frames, counted from after the ring tone's.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return output->framesPlayed() - before >= rate / 10; }, 20));
    EXPECT_GT(prompt->currentTime(), 0.05);
    screen.reset();
    KLFaceTimeManager::sharedManager().resetForTesting();
    fnd::RunLoop::main().drain();
    media::AudioOutput::install(nullptr);
}

TEST_F(CallScreenTest, ReceivedSignalsMatchTheRecordAndFollowTheTable) {
    struct Case {
        const char* name;
        bool connected;
        fnd::Json handletype;
        const char* text;  // "" stays open
        double seconds;
    };
    // handletype is given both as a number and as the string "3". A case whose text is "" must
    // leave the call open.
    const Case cases[] = {
        {"refused while connecting", false, 3, "对方已拒绝", 1.2},
        {"hung up when connected", true, "3", "对方已挂断", 1.2},
        {"cancelled", false, 5, "对方已取消", 1.0},
        {"ended", true, 5, "通话结束", 1.0},
        {"ended (4)", true, 4, "通话结束", 1.0},
        {"busy", false, 6, "对方忙线中", 1.2},
        {"elsewhere", false, 7, "视频请求已在其他设备处理", 1.0},
        {"elsewhere when connected", true, 7, "", 0},
        {"unlisted", false, 42, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh call with record "123"; it is connected first when the case says
        // so.
        auto screen = openCall();
        if (c.connected) {
            lastClient()->fire([](auto& d) { d.onJoin(0); });
            deliver();
        }
        // A signal for record 124 and a signal that is an array must both be ignored: no HUD
        // appears.
        postSignal({{"record_id", 124}, {"handletype", c.handletype}});  // another call
        postSignal(fnd::Json::array({1, 2}));                             // not a dictionary
        EXPECT_EQ(hud(screen->view()), "");
        postSignal({{"record_id", 123}, {"handletype", c.handletype}});  // a number matches "123"
        auto& m = KLFaceTimeManager::sharedManager();
        // No text: after 3 s the call is still displayed, and the manager is reset for the next
        // case.
        if (std::string(c.text).empty()) {
            EXPECT_EQ(hud(screen->view()), "");
            advance(3);
            EXPECT_TRUE(m.isFacetimeDisplaying());
            m.resetForTesting();
            continue;
        }
        EXPECT_EQ(hud(screen->view()), c.text);
        // The HUD's delay for the case, then 1.0 s more: the window is still there. It is gone 0.3
        // s later.
        advance(c.seconds);
        advance(1.0);
        EXPECT_TRUE(m.curFaceTimeWindow());
        advance(0.3);
        EXPECT_FALSE(m.curFaceTimeWindow());
        EXPECT_FALSE(m.isFacetimeDisplaying());
        m.resetForTesting();
    }
}

TEST_F(CallScreenTest, HangUpSendsThreeWhileConnectingAndFiveAfter) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "connecting");
        // Records 100 and 200 keep the two iterations' signals apart.
        auto screen = openCall(connected ? "200" : "100");
        if (connected) {
            lastClient()->fire([](auto& d) { d.onJoin(0); });
            deliver();
        }
        // The second hang-up sends nothing more. The total of 2 checked after the loop shows one
        // signal per call.
        screen->didHangupCall();
        screen->didHangupCall();  // one hang-up only
        ASSERT_TRUE(waitSignals(connected ? 2 : 1));
        EXPECT_EQ(signalKeys(signals().back()),
                  (fnd::Json{{"record_id", connected ? "200" : "100"}, {"id", "4242"}, {"toid", "9001"},
                             {"client_type", "2"}, {"mediaType", "1"}, {"handletype", connected ? "5" : "3"}}));
        // The screen stops taking touches at once. Its window is gone after 1.0 s plus just over
        // 0.3 s.
        EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
        advance(1.0);
        advance(0.31);
        EXPECT_FALSE(KLFaceTimeManager::sharedManager().curFaceTimeWindow());
    }
    EXPECT_EQ(signals().size(), 2u);
}

TEST_F(CallScreenTest, IdleTimerStaysOffWhileTheScreenLivesAndComesBackAfter) {
    auto& app = ui::Application::shared();
    // Starts from an enabled idle timer, so any disabling seen below comes from the screen.
    app.setIdleTimerDisabled(false);
    std::weak_ptr<KLFaceTimeController> weak;
    {
        auto screen = openCall();
        weak = screen;
        EXPECT_TRUE(app.isIdleTimerDisabled());
        // While the screen lives, turning the idle timer back on is undone at once.
        app.setIdleTimerDisabled(false);  // someone else turns it back on
        EXPECT_TRUE(app.isIdleTimerDisabled());
        // Hides the call without delay. Leaving the scope drops the last test reference, so the
        // drain below lets the screen be destroyed.
        KLFaceTimeManager::sharedManager().hideFacetimeViewWithDelay(false);
        advance(0.31);
    }
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(weak.expired());
    // After the screen is gone, the idle timer is enabled again and no observer is left behind.
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_EQ(app.idleTimerObserverCount(), 0u);
}

// A call closing with its 1.0 s + 0.3 s must not take away a call answered meanwhile.
TEST_F(CallScreenTest, AClosingCallLeavesTheWindowOfANewCall) {
    // 0.5 s falls in the first call's 1.0 s delay; 1.1 s falls in its 0.3 s close.
    for (double at : {0.5, 1.1}) {
        SCOPED_TRACE(at);
        auto& m = KLFaceTimeManager::sharedManager();
        auto first = openCall("1");
        first->didHangupCall();
        advance(at);
        auto second = openCall("2");
        ASSERT_NE(first, second);
        // Past the first call's whole close: the second call must still be current, visible and
        // displayed.
        advance(2.0);
        EXPECT_EQ(m.currentScreen(), second);
        EXPECT_TRUE(m.curFaceTimeWindow() && !m.curFaceTimeWindow()->isHidden());
        EXPECT_TRUE(m.isFacetimeDisplaying());
        m.resetForTesting();
    }
}

TEST_F(CallScreenTest, SignOutClosesTheCallAndAScreenshotMinimises) {
    auto screen = openCall();
    // A screenshot takes the screen out of full screen.
    ui::Application::shared().userDidTakeScreenshot();
    settle();
    EXPECT_FALSE(screen->isSpreadFullScreen());
    // Sign-out ends the display at once; the window is gone after 0.01 s more.
    fnd::NotificationCenter::defaultCenter().post(KLUserDidUDPExistSuccessNotification);
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().isFacetimeDisplaying());
    advance(0.01);
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().curFaceTimeWindow());
}

TEST_F(CallScreenTest, SwitchToVoiceReportsTheServicesAnswer) {
    auto screen = openCall();
    // Set after openCall, so only the switch request gets the failing answer.
    setReply(svc::Reply::fail(3, "切换失败"));
    // Only this call's signals: a hang-up of an earlier test's call may still arrive here.
    auto mine = [&] {
        std::vector<fnd::Json> out;
        for (auto& s : signals())
            if (s.value("record_id", "") == "123") out.push_back(s);
        return out;
    };
    auto waitMine = [&](size_t n) {
        return runUntilWithClock([&] { return mine().size() >= n && KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0);
    };
    // The HUD shows the switching text until the reply comes. The request's handletype is the
    // string "15", and the failing reply's message replaces that text.
    screen->reqForChangeVoice();
    EXPECT_EQ(hud(screen->view()), "切换语音中");
    ASSERT_TRUE(waitMine(1));
    EXPECT_EQ(mine()[0]["handletype"], "15");
    EXPECT_EQ(hud(screen->view()), "切换失败");
    // With a successful reply the success text shows and the screen stays type 1.
    setReply(svc::Reply::ok());
    screen->reqForChangeVoice();
    ASSERT_TRUE(waitMine(2));
    EXPECT_EQ(hud(screen->view()), "切换成功");
    EXPECT_EQ(screen->facetimeType(), 1);
}

TEST_F(CallScreenTest, AHeadsetDisablesTheSpeakerButton) {
    // Plugged in before the screen opens, so the speaker button starts disabled.
    media::RtcClient::setHeadsetPlugged(true);
    auto screen = openCall();
    auto menu = screen->menuContainerView()->bottomMenuView();
    EXPECT_FALSE(menu->playbackEnable());
    media::RtcClient::setHeadsetPlugged(false);  // the handler hears it on an engine thread
    // The unplug is heard on an engine thread, so the test waits until the button is enabled
    // again.
    ASSERT_TRUE(runUntilWithClock([&] { return menu->playbackEnable(); }, 0.0));
}

TEST_F(CallScreenTest, TheMediaStatusCheckOpensTheCallItFinds) {
    auto& m = KLFaceTimeManager::sharedManager();
    // The engine's scripted status answer: media type 1 for kCaller under guid "g-1".
    media::RtcClient::setCheckMediaAnswer(1, kCaller, "g-1");
    m.checkFacetimeStatusWithGuidMsgid("g-1", 12);
    // The status check answers asynchronously, so the test waits until a screen exists.
    ASSERT_TRUE(runUntilWithClock([&] { return m.currentScreen() != nullptr; }, 0.0));
    EXPECT_EQ(m.currentScreen()->chatUser()->contactId(), kCaller);
    EXPECT_EQ(m.currentScreen()->facetimeType(), 0);  // a media type of 1 is a video call
    // The call list keeps the guid and the message id, stored as the string "12".
    EXPECT_EQ(m.callList(), (std::vector<fnd::Json>{{{"guid", "g-1"}, {"msgid", "12"}}}));
}

// The real engine: no service address to reach, so the join fails and the screen closes.
TEST_F(CallScreenTest, ACallWithoutConfigurationFailsToJoinAndCloses) {
    // With no factory the real engine is used. Together with the null config, the join fails.
    media::RtcClient::setFactory(nullptr);
    auto& m = KLFaceTimeManager::sharedManager();
    m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(caller(), false, 1, nullptr);
    auto screen = m.currentScreen();
    screen->view();
    advance(0.31);
    // The error HUD appears after the join fails; the three advances then outlast the HUD and the
    // close, after which the window is gone.
    ASSERT_TRUE(runUntilWithClock([&] { return hud(screen->view()) == "未知错误"; }, 0.0));
    advance(1.2);
    advance(1.0);
    advance(0.31);
    EXPECT_FALSE(m.curFaceTimeWindow());
    EXPECT_FALSE(m.isFacetimeDisplaying());
}

}  // namespace
