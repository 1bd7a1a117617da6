// The voice-file page against the local service: playing a file on the device at once,
// downloading one that is not, the failures, seeking, the background, the end, the save
// name of a download, and the time texts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AudioFixtures.h"
#include "KLAudioPlayController.h"
#include "KLAudioPlayer.h"
#include "app/common/ShellTestSupport.h"
#include "kits/AudioSession.h"
#include "kits/KLFileManagerHelper.h"
#include "media/NullAudioOutput.h"
#include "net/Url.h"
#include "support/ChildCost.h"
#include "ui/Application.h"
#include "ui/Hud.h"
#include "ui/NavigationController.h"

namespace {

// Reads the file in binary mode, so no newline translation happens and a download can be compared
// byte for byte with the file it came from.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs against the local service, with a silent output installed so that open voices and
// streams can be counted instead of heard.
class AudioPlayControllerTest : public shelltest::ShellServiceTest {
protected:
    // The output is installed before anything can play. The audio session and the idle timer are
    // reset so that later checks see only this test's effects. The chat controller sits in a
    // navigation controller in a shown window, so the page can be presented over it.
    void SetUp() override {
        ShellServiceTest::SetUp();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        kits::AudioSession::sharedInstance().resetForTesting();
        ui::Application::shared().setIdleTimerDisabled(false);
        chat = std::make_shared<ui::ViewController>();
        showWindow(std::make_shared<ui::NavigationController>(chat));
        settle();
    }
    // The page is released first, then the shared player is stopped, and only then is the output
    // removed, so no player is still writing to it when it goes.
    void TearDown() override {
        page.reset();
        KLAudioPlayer::stopAudio();
        media::AudioOutput::install(nullptr);
        ShellServiceTest::TearDown();
    }
    // Presents without animation, lets the UI settle, and then waits for the background open to
    // end. Callers can therefore check the player right after this returns.
    void open(std::shared_ptr<KLAudioItem> item) {
        page = std::make_shared<KLAudioPlayController>();
        page->setAudio(std::move(item));
        chat->navigationController()->present(page, false);
        settle();
        opened();
    }
    // The file is opened off the main thread, on the real clock.
    void opened() { ASSERT_TRUE(waitFor([&] { return !page->isLoadingAudio(); }, 20)); }
    // An empty url means the file is already on the device. An empty path with a url makes the
    // page download the file first.
    std::shared_ptr<KLAudioItem> itemAt(const std::string& path, const std::string& url = "") {
        auto item = std::make_shared<KLAudioItem>();
        item->filepath = path;
        item->fileurl = url;
        return item;
    }
    // Tests check this for null before using it, since no HUD may be on the page.
    std::shared_ptr<ui::Hud> hud() { return ui::Hud::current(*page->view()); }

    std::shared_ptr<media::NullAudioOutput> output;
    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<KLAudioPlayController> page;
};

// Up to 3600 s the text is minutes and seconds with no wrap into hours, so 65 gives 01:05 and 3600
// gives 60:00. From 3601 only whole hours are shown: 7300 / 3600 ≈ 2.03 gives 2小时.
TEST_F(AudioPlayControllerTest, TimeTexts) {
    const std::pair<int64_t, const char*> cases[] = {{0, "00:00"},   {9, "00:09"},   {65, "01:05"},
                                                     {600, "10:00"}, {3600, "60:00"}, {3601, "1小时"},
                                                     {7300, "2小时"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(KLAudioPlayController::calculateTime(seconds), text) << seconds;
}

TEST_F(AudioPlayControllerTest, AFileOnTheDevicePlaysAtOnceAndSeeksStopShortOfTheEnd) {
    // Raw AAC adds priming and padding to what was recorded; a WAV is exactly 10.9 s.
    std::string path = home() + "/tmp/voice.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 10.9));
    open(itemAt(path));
    ASSERT_TRUE(page->audioPlayer());
    EXPECT_TRUE(page->audioPlayer()->isPlaying());
    EXPECT_FALSE(page->playerContainerView()->isHidden());
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(page->totalTimeLabel()->text(), "00:10");
    // 10.9 s is shown as 00:10 and kept as 10, so the duration is cut to whole seconds.
    EXPECT_EQ(page->audio()->duration, 10);
    advance(3.01);
    EXPECT_EQ(page->currentTimeLabel()->text(), "00:03");
    // 3.01 s over the whole-second duration of 10 is about 0.301, not 3.01 / 10.9 ≈ 0.276, so the
    // bar's fraction uses the cut duration.
    EXPECT_NEAR(page->sliderView()->value(), 0.3, 0.005);

    // The end of the bar seeks to a second before the end, and playing goes on.
    page->sliderView()->setValue(1);
    page->sliderView()->sendActionsForControlEvents(ui::ValueChanged);
    // Value 1 maps to the 10 s duration minus one second, which is 9 s.
    EXPECT_DOUBLE_EQ(page->audioPlayer()->currentTime(), 9);
    EXPECT_TRUE(page->audioPlayer()->isPlaying());

    // The natural end: back to 00:00, the play image, and a tap plays again from the start.
    advance(2.0);
    // From 9 s, two more seconds reach 11 s, past the file's real end at 10.9 s.
    EXPECT_FALSE(page->audioPlayer()->isPlaying());
    EXPECT_EQ(page->currentTimeLabel()->text(), "00:00");
    EXPECT_EQ(page->sliderView()->value(), 0);
    EXPECT_TRUE(page->showsPauseImage());
    EXPECT_FALSE(page->isProgressTimerRunning());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    page->didClickPlayBtn();
    EXPECT_TRUE(page->audioPlayer()->isPlaying());
    EXPECT_DOUBLE_EQ(page->audioPlayer()->currentTime(), 0);
    EXPECT_FALSE(page->showsPauseImage());
}

// While the open is held, the bar must stay hidden. Once the file is open, the labels and the seek
// bar are placed relative to the play button and the bar's width.
TEST_F(AudioPlayControllerTest, TheBarShowsOnlyWithBothTimesBesideItsSeekBar) {
    std::string path = home() + "/tmp/voice.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 10.9));
    {
        vs::LoadGate gate;  // a slow disk, or FFmpeg loading for the first time in the run
        page = std::make_shared<KLAudioPlayController>();
        page->setAudio(itemAt(path));
        chat->navigationController()->present(page, false);
        settle();
        // Waits until the open is inside the gate, so the page is checked while it is still
        // loading.
        ASSERT_TRUE(waitFor([&] { return gate.entered() == 1; }, 20));
        EXPECT_TRUE(page->playerContainerView()->isHidden()) << "a bar with empty places for its times";
    }
    opened();
    settle();
    const auto& bar = page->playerContainerView();
    const auto &current = page->currentTimeLabel(), &total = page->totalTimeLabel();
    const auto& slider = page->sliderView();
    const double w = bar->bounds().width(), button = page->playerBtn()->frame().maxX();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(current->text(), "00:00");
    EXPECT_EQ(total->text(), "00:10");
    // The elapsed time 5 pt right of the button, the seek bar from 50 pt right of it to
    // 52 pt before the end, the total from 40 pt before the end; each text whole, on the bar.
    EXPECT_DOUBLE_EQ(current->frame().x(), button + 5);
    EXPECT_DOUBLE_EQ(slider->frame().x(), button + 50);
    EXPECT_DOUBLE_EQ(slider->frame().maxX(), w - 52);
    EXPECT_DOUBLE_EQ(total->frame().x(), w - 40);
    for (const auto& label : {current, total}) {
        SCOPED_TRACE(label->text());
        // Each label must be at least as wide as its text fits into 80×20, rounded up, so no digit
        // is cut off.
        EXPECT_GE(label->frame().width(), std::ceil(label->sizeThatFits({80, 20}).width));
        EXPECT_GT(label->frame().width(), 0);
        EXPECT_LE(label->frame().maxX(), w);
    }
    advance(3.01);
    EXPECT_EQ(current->text(), "00:03");
    EXPECT_NEAR(slider->value(), 0.3, 0.005);
}

TEST_F(AudioPlayControllerTest, TheBackgroundPausesAndClosingStopsEverything) {
    std::string path = home() + "/tmp/voice.aac";
    ASSERT_TRUE(vs::writeAacFile(path, 5));
    open(itemAt(path));
    advance(1);
    // Posting the notification directly stands for the app going to the background.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(page->audioPlayer()->isPlaying());
    EXPECT_TRUE(page->showsPauseImage());
    EXPECT_FALSE(page->isProgressTimerRunning());
    // The position is read after the pause and must not move over the next second. This proves the
    // player stopped, not just the label.
    double at = page->audioPlayer()->currentTime();
    advance(1);
    EXPECT_DOUBLE_EQ(page->audioPlayer()->currentTime(), at);
    page->didClickPlayBtn();
    EXPECT_TRUE(page->audioPlayer()->isPlaying());

    // A tap on the ground closes the page and stops the chat's own player too.
    std::string other = home() + "/tmp/other.wav";
    ASSERT_TRUE(vs::writeWavFile(other, 5));
    auto chatItem = itemAt(other);
    chatItem->guid = "chat";
    // The shared chat player is started with no callback, so the test can check that closing the
    // page stops it as well.
    KLAudioPlayer::playAudioWithAudioCallbackHandle(chatItem, nullptr);
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), "chat");
    page->didTapBgView();
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), std::nullopt);
    settle();
    EXPECT_FALSE(chat->presentedViewController());
    EXPECT_FALSE(page->audioPlayer());
    // Nothing is left open on the output after the close.
    EXPECT_EQ(output->openVoices(), 0u);
    EXPECT_EQ(output->openStreams(), 0u);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    // The page no longer hears the background.
    std::weak_ptr<KLAudioPlayController> weak = page;
    page.reset();
    EXPECT_TRUE(weak.expired());
    // A post after the page is freed checks that no observer remains that would call into it.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidEnterBackgroundNotification);
}

// A ten-hour silent ADTS file must open, stream through one output stream, and show its total in
// hours. The fixture helper judges the memory used.
TEST_F(AudioPlayControllerTest, TenHoursPlayAtOnceWithinBoundedMemory) {
    const std::string path = home() + "/tmp/ten-hours.aac";
    ASSERT_TRUE(vs::writeSilentAdts(path, 10 * 3600));
    auto playsStreamed = [&] {
        page = std::make_shared<KLAudioPlayController>();
        page->setAudio(itemAt(path));
        chat->navigationController()->present(page, false);
        settle();
        // A longer wait than opened() allows, for opening a file this long.
        if (!fnd::RunLoop::main().runUntil([&] { return !page->isLoadingAudio(); }, 100)) return false;
        const auto& player = page->audioPlayer();
        return player && player->isPlaying() && player->isStreaming() && output->openStreams() == 1 &&
               page->totalTimeLabel()->text() == "10小时";
    };
    vs::expectStreamsWithinBoundedMemory(playsStreamed);
}

TEST_F(AudioPlayControllerTest, ClosingThePageWhileItsFileOpensPlaysNothing) {
    std::string path = home() + "/tmp/voice.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 3));
    {
        vs::LoadGate gate;
        page = std::make_shared<KLAudioPlayController>();
        page->setAudio(itemAt(path));
        chat->navigationController()->present(page, false);
        settle();
        // The page is closed while its file is still held in the gate.
        ASSERT_TRUE(waitFor([&] { return gate.entered() == 1; }, 20));
        EXPECT_TRUE(page->isLoadingAudio());
        page->didTapBgView();
        settle();
        EXPECT_FALSE(chat->presentedViewController());
        std::weak_ptr<KLAudioPlayController> weak = page;
        // The pending open must not keep the page alive once the test drops it.
        page.reset();
        EXPECT_TRUE(weak.expired());
    }
    // Waits for the abandoned open to finish after the gate is released. It must not have opened a
    // stream.
    ASSERT_TRUE(waitFor([] { return media::AudioPlayer::loadsPendingForTesting() == 0; }, 20));
    EXPECT_EQ(output->openStreams(), 0u);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

TEST_F(AudioPlayControllerTest, AMissingFileIsDownloadedFromTheFileHostThenPlays) {
    std::string source = home() + "/tmp/source.aac";
    ASSERT_TRUE(vs::writeAacFile(source, 2));
    // The space in the name makes the url carry a percent escape, which is decoded into the save
    // name.
    std::string url = service->putFile("voice msg.aac", readAll(source));
    // The file host answers only once the indicator has been seen, however slow the machine.
    const std::string path = net::parseUrl(url).path;
    // The service holds its answer until releasePath, so the downloading HUD can be checked before
    // any bytes arrive.
    service->holdPath(path);
    open(itemAt("", url));
    ASSERT_TRUE(hud());
    EXPECT_EQ(hud()->text(), KLAudioPlayController::kDownloadingText);
    EXPECT_TRUE(page->playerContainerView()->isHidden());
    service->releasePath(path);
    std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
    ASSERT_TRUE(waitFor([&] { return page->audioPlayer() != nullptr; }));
    // rfind with position 0 tests whether the path starts with the prefix, that is, whether the
    // saved file is inside the current user's voice folder.
    EXPECT_EQ(page->audio()->filepath.rfind(folder + "/", 0), 0u) << page->audio()->filepath;
    EXPECT_EQ(readAll(page->audio()->filepath), readAll(source));
    EXPECT_FALSE(page->playerContainerView()->isHidden());
    EXPECT_TRUE(page->audioPlayer()->isPlaying());
    // The HUD is either gone or no longer showing.
    EXPECT_FALSE(hud() && hud()->isShowing());
}

TEST_F(AudioPlayControllerTest, AFailedDownloadShowsTheToastAndNoBar) {
    std::string url = service->putFile("gone.aac", "x");
    // The suffix points at a path the service never stored, so the download fails.
    url += "-missing";
    open(itemAt("", url));
    ASSERT_TRUE(waitFor([&] { return hud() && hud()->kind() == ui::HudKind::Error; }));
    EXPECT_EQ(hud()->text(), KLAudioPlayController::kDownloadFailedText);
    // The error toast stays up for 1.2 s.
    EXPECT_DOUBLE_EQ(hud()->duration(), 1.2);
    EXPECT_TRUE(page->playerContainerView()->isHidden());
    EXPECT_FALSE(page->audioPlayer());
}

TEST_F(AudioPlayControllerTest, AFileThatCannotPlayClosesThePage) {
    std::string path = home() + "/tmp/broken.aac";
    // Bytes that are not audio, under an .aac name.
    ASSERT_TRUE(vs::writeFile(path, "not audio"));
    open(itemAt(path));
    settle();
    EXPECT_FALSE(chat->presentedViewController());
    // The toast is looked for on the window, because the page has already been dismissed.
    auto toast = ui::Hud::current(*window_);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), KLAudioPlayController::kPlayFailedText);
}

TEST_F(AudioPlayControllerTest, SaveNamesStayInsideTheVoiceFolder) {
    const std::pair<const char*, const char*> named[] = {
        {"http://h/files/a.aac?sig=1#x", "a.aac"},
        {"http://h/files/voice%20msg.aac", "voice msg.aac"},
        {"http://h/files/%E8%AF%AD%E9%9F%B3.aac", "语音.aac"},
    };
    // The query and the fragment are dropped, and percent escapes are decoded, including UTF-8
    // sequences.
    for (const auto& [url, name] : named) EXPECT_EQ(KLAudioPlayController::saveNameForURL(url), name) << url;
    // Names that could leave the folder or name nothing: the time instead.
    for (const char* url : {"http://h/files/", "http://h/files/..", "http://h/files/%2E%2E", "http://h/a/%2F..%2Fx",
                            "http://h/a/x%00y", "http://h/a/.", ""}) {
        std::string name = KLAudioPlayController::saveNameForURL(url);
        // The fallback name may use only digits, '.', 'e' and '+', so it is a number printed from
        // the time, possibly in exponent form.
        EXPECT_EQ(name.find_first_not_of("0123456789.e+"), std::string::npos) << url << " -> " << name;
    }
}

TEST_F(AudioPlayControllerTest, AVoiceFileClaimingHoursShowsAndPlaysWhatItHolds) {
    // One second of sound behind each header.
    const std::pair<const char*, vs::WavLie> rows[] = {
        {"a fact chunk of 2^32 - 1 samples", vs::WavLie::FactClaimsEverySample},
        {"a byte rate of 1", vs::WavLie::ByteRateOne},
        {"a data chunk longer than the file", vs::WavLie::DataLongerThanFile},
    };
    int n = 0;
    for (const auto& [name, lie] : rows) {
        SCOPED_TRACE(name);
        const std::string path = home() + "/tmp/lie" + std::to_string(n++) + ".wav";
        ASSERT_TRUE(vs::writeLyingWav(path, lie));
        open(itemAt(path));
        ASSERT_TRUE(page->audioPlayer());
        EXPECT_EQ(page->totalTimeLabel()->text(), "00:01");
        EXPECT_EQ(page->audio()->duration, 1);
        // Still playing at 0.95 s and stopped by 1.05 s, so the end follows the sound and not the
        // header.
        advance(0.95);
        EXPECT_TRUE(page->audioPlayer()->isPlaying());
        advance(0.1);
        EXPECT_FALSE(page->audioPlayer()->isPlaying()) << "still playing at " << page->audioPlayer()->currentTime();
        EXPECT_EQ(page->currentTimeLabel()->text(), "00:00");
        EXPECT_TRUE(page->showsPauseImage());
        EXPECT_EQ(output->openStreams(), 0u);
        // Each row closes its page, so the next row presents a fresh one.
        page->didTapBgView();
        settle();
    }
}

}  // namespace
