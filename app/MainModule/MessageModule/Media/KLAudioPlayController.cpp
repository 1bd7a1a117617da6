/*
 * Drives one voice file through its life on the page. viewDidLoad either plays a file already on
 * disk or picks a save path and downloads it first. playAudio opens the file asynchronously, and
 * audioOpened shows the bar and starts the repeating progress timer. The play button, seek bar,
 * background notification and player callbacks then move between pause, replay and stop. Each of
 * these keeps the same state in step: the audio session category, the idle timer (restored to the
 * value saved at load), the button image and the timer. Callbacks hold the page weakly, so none of
 * them keeps a closed page alive.
 */
#include "KLAudioPlayController.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "KLAudioPlayer.h"
#include "KLNetwork.h"
#include "KLPageRegistry.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "kits/AudioSession.h"
#include "kits/KLFileManagerHelper.h"
#include "net/Url.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

namespace {

constexpr double kBarHeight = 80;
constexpr double kBarBottomGap = 150;

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' counts only when two hex digits follow it. For example, "voice%201.aac" gives "voice
// 1.aac", while a trailing "%2" or "%zz" is copied through literally.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The current clock value written as decimal text, used as a fallback file name.
std::string timeName() {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, fnd::Clock::now());
    return std::string(buf, r.ptr);
}

}  // namespace

KLAudioPlayController::KLAudioPlayController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

// preIdleTimerDisabled_ is only captured in viewDidLoad, so the idle timer is restored only when
// loaded_ shows that value is real and not the default false.
KLAudioPlayController::~KLAudioPlayController() {
    if (countTimer_) countTimer_->invalidate();
    if (audioPlayer_) {
        audioPlayer_->setDelegate({});
        audioPlayer_->stop();
    }
    if (loaded_) ui::Application::shared().setIdleTimerDisabled(preIdleTimerDisabled_);
}

void KLAudioPlayController::registerPage() {
    KLPageRegistry::registerPlain<KLAudioPlayController>("KLAudioPlayController");
}

// A decoded name is refused if it is empty, "." or "..", or holds '/', '\\' or NUL, so it stays a
// single entry inside the folder. For example, "a%2Fb.aac" decodes to "a/b.aac" and falls back to
// the time.
std::string KLAudioPlayController::saveNameForURL(const std::string& url) {
    std::string name = percentDecoded(net::lastPathSegment(url));
    bool usable = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                  name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
    return usable ? name : timeName();
}

void KLAudioPlayController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    loaded_ = true;
    preIdleTimerDisabled_ = ui::Application::shared().isIdleTimerDisabled();
    // An empty item keeps every later audio_-> access valid when no audio was set before loading.
    if (!audio_) audio_ = std::make_shared<KLAudioItem>();
    createUI();
    std::error_code ec;
    // A set path that does not name an existing regular file is kept and downloaded into. Only an
    // empty path gets a new name in the user's voice folder.
    if (!audio_->filepath.empty() && std::filesystem::is_regular_file(audio_->filepath, ec)) {
        playAudio();
    } else {
        if (audio_->filepath.empty()) {
            std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
            std::string path = folder + "/" + saveNameForURL(audio_->fileurl);
            // A second containment check; if the joined path escapes the folder, the time name is
            // used instead.
            audio_->filepath = net::isPathInsideFolder(folder, path) ? path : folder + "/" + timeName();
        }
        downloadVoice();
    }
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());
    // The weak capture lets the page go away while still registered; the token kept in
    // backgroundToken_ holds the observation.
    backgroundToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidEnterBackgroundNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->didEnterBackgroundNoti();
        });
}

void KLAudioPlayController::createUI() {
    auto root = view();
    root->setBackgroundColor(gfx::Color::clear());
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());

    bgView_ = std::make_shared<ui::View>();
    bgView_->setBackgroundColor(gfx::Color{0, 0, 0, 0.3});
    bgView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->didTapBgView();
    }));
    root->addSubview(bgView_);

    playerContainerView_ = std::make_shared<ui::ImageView>();
    playerContainerView_->setBackgroundColor(gfx::Color::white());
    playerContainerView_->setUserInteractionEnabled(true);
    // Stays hidden until audioOpened has a player and has filled in both times.
    playerContainerView_->setHidden(true);
    root->addSubview(playerContainerView_);

    playerBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // Starts with the pause image because playback begins by itself once the file opens.
    playerBtn_->setImage(gfx::Image::named("btn_pause_voice"));
    playerBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->didClickPlayBtn();
        },
        ui::TouchUpInside);
    playerContainerView_->addSubview(playerBtn_);

    auto makeLabel = [](gfx::TextAlignment alignment) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(gfx::Font::systemFont(13));
        label->setTextColor(UIColor::textDarkGrayColor());
        label->setNumberOfLines(0);
        label->setTextAlignment(alignment);
        return label;
    };
    currentTimeLabel_ = makeLabel(gfx::TextAlignment::Right);
    totalTimeLabel_ = makeLabel(gfx::TextAlignment::Left);
    playerContainerView_->addSubview(currentTimeLabel_);
    playerContainerView_->addSubview(totalTimeLabel_);

    sliderView_ = std::make_shared<DVSlider>();
    sliderView_->setSliderHeight(4);
    sliderView_->setMinimumValue(0);
    sliderView_->setMaximumValue(1);
    sliderView_->setThumbImage(gfx::Image::named("btn_slide_voice"));
    sliderView_->setMinimumTrackTintColor(UIColor::textGreenColor());
    sliderView_->setMaximumTrackTintColor(gfx::colorWithHexString("#E5E5E5"));
    sliderView_->setContinuous(true);
    sliderView_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->sliderValueChanged();
        },
        ui::ValueChanged);
    playerContainerView_->addSubview(sliderView_);
}

void KLAudioPlayController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto root = view();
    gfx::Rect b = root->bounds();
    bgView_->setFrame(b);
    // Bottom edge of the bar sits kBarBottomGap above the safe area. Example: height 800 and safe
    // bottom 34 give 616, so the 80-high bar starts at y 536.
    double bottom = b.height() - root->safeAreaInsets().bottom - kBarBottomGap;
    playerContainerView_->setFrame({0, bottom - kBarHeight, b.width(), kBarHeight});
    layoutBar();
}

void KLAudioPlayController::layoutBar() {
    // Button at x 20, 40 wide, centred vertically. Labels are sized to their text, capped at 80
    // wide. The slider starts 50 past the button (x 110) and ends 52 before the right edge: on a
    // 375-wide bar it is 213 wide, never negative.
    double w = playerContainerView_->bounds().width(), mid = kBarHeight / 2;
    playerBtn_->setFrame({20, mid - 20, 40, 40});
    auto fit = [](const std::shared_ptr<ui::Label>& label) {
        return std::min(80.0, std::ceil(label->sizeThatFits({80, 20}).width));
    };
    currentTimeLabel_->setFrame({playerBtn_->frame().maxX() + 5, mid - 10, fit(currentTimeLabel_), 20});
    double sliderX = playerBtn_->frame().maxX() + 50;
    sliderView_->setFrame({sliderX, mid - 2, std::max(0.0, w - 52 - sliderX), 4});
    totalTimeLabel_->setFrame({w - 40, mid - 10, fit(totalTimeLabel_), 20});
}

void KLAudioPlayController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // A file still opening never starts playing behind a closed page.
    const bool loading = load_ != nullptr;
    load_.reset();
    // With neither a player nor an open in progress, playAudio's session and idle-timer changes
    // were never made, so nothing is restored.
    if (!audioPlayer_ && !loading) return;
    ui::Application::shared().setIdleTimerDisabled(preIdleTimerDisabled_);
    if (audioPlayer_) {
        if (audioPlayer_->isPlaying()) audioPlayer_->stop();
        // Clearing the delegate keeps a late finish or interruption callback from reaching this
        // page.
        audioPlayer_->setDelegate({});
        audioPlayer_.reset();
    }
    if (countTimer_) countTimer_->invalidate();
    countTimer_.reset();
    // Session deactivation runs on the global queue, off the main thread.
    fnd::globalQueue().async([] {
        auto& session = kits::AudioSession::sharedInstance();
        session.setCategory(kits::AudioSession::kCategorySoloAmbient);
        session.setActiveWithOptions(false, kits::AudioSession::kOptionNotifyOthersOnDeactivation);
    });
}

std::shared_ptr<ui::View> KLAudioPlayController::hudHost() { return view(); }

// Stops the chat's shared voice player as well as this page's, then dismisses without animation.
void KLAudioPlayController::didTapBgView() {
    KLAudioPlayer::stopAudio();
    dismiss(false);
}

// With no player yet (before opening, or while one is opening) a press starts a fresh open; a new
// load_ replaces any pending one.
void KLAudioPlayController::didClickPlayBtn() {
    if (audioPlayer_) {
        if (audioPlayer_->isPlaying())
            pauseAudio();
        else
            replayAudio();
        return;
    }
    playAudio();
    configPlayBtnStateWithPause(false);
}

void KLAudioPlayController::sliderValueChanged() {
    if (!audioPlayer_) return;
    double maximum = sliderView_->maximumValue();
    // Maps the slider's fraction onto the whole-second duration. With duration 30 and the slider
    // at 0.5 of max 1 the target is 15; the slider at its end gives 30, clamped to 29. Durations
    // under a second clamp below zero, then to 0.
    double target = maximum > 0 ? audio_->duration * sliderView_->value() / maximum : 0;
    if (target >= audio_->duration - 1) target = audio_->duration - 1;
    audioPlayer_->setCurrentTime(std::max(0.0, target));
    configTimeLabel();
}

void KLAudioPlayController::didEnterBackgroundNoti() {
    if (audioPlayer_ && audioPlayer_->isPlaying()) pauseAudio();
}

void KLAudioPlayController::downloadVoice() {
    // No progress callback is given, so the HUD shows only the static message until completion.
    ui::kl_showActivityMessage(hudHost(), kDownloadingText);
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());
    KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
        audio_->fileurl, audio_->filepath, nullptr,
        [weak](bool success, const std::optional<std::vector<uint8_t>>&, const std::optional<net::Error>&) {
            auto self = weak.lock();
            if (!self) return;
            if (success) {
                ui::kl_hideHUD(self->hudHost());
                self->playAudio();
            } else {
                ui::kl_showErrorDuration(self->hudHost(), kDownloadFailedText, kToastSeconds);
            }
        });
}

void KLAudioPlayController::playAudio() {
    // The chat's shared player is stopped first, so two voices never play together. Any earlier
    // player on this page is detached and dropped before a new one is made.
    KLAudioPlayer::stopAudio();
    if (audioPlayer_) {
        audioPlayer_->setDelegate({});
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
    configAudioSessionCategoryWithPlaying(true);
    // Keeps the screen awake during playback; pause, stop and disappearance put back the value
    // saved in viewDidLoad.
    ui::Application::shared().setIdleTimerDisabled(true);
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());
    // load_ holds the pending open; isLoadingAudio reports true until audioOpened clears it.
    load_ = media::AudioPlayer::loadStreamingWithContentsOfURL(
        audio_->filepath, [weak](std::shared_ptr<media::AudioPlayer> player, const media::Error&) {
            if (auto self = weak.lock()) self->audioOpened(std::move(player));
        });
}

void KLAudioPlayController::audioOpened(std::shared_ptr<media::AudioPlayer> player) {
    load_.reset();
    audioPlayer_ = std::move(player);
    // A null player means the open failed (the error itself is unused). The page dismisses itself
    // right after, so the toast is put on the app delegate's window or the key window when one
    // exists, and only otherwise on the page's view.
    if (!audioPlayer_) {
        std::shared_ptr<ui::View> host = hudHost();
        if (auto delegate = ui::Application::shared().delegate(); delegate && delegate->window())
            host = delegate->window();
        else if (auto key = ui::Application::shared().keyWindow())
            host = key;
        ui::kl_showErrorDuration(host, kPlayFailedText, kToastSeconds);
        didTapBgView();
        return;
    }
    audioPlayer_->setVolume(1.0f);
    audioPlayer_->setDelegate(std::static_pointer_cast<KLAudioPlayController>(shared_from_this()));
    audioPlayer_->play();
    // Fills both time labels before the bar is unhidden.
    configTimeLabel();
    // With its times: the page made its player at once, and a bar shown while the file
    // opened had empty places either side of its seek bar.
    playerContainerView_->setHidden(false);
    startProgressTimer();
}

void KLAudioPlayController::replayAudio() {
    configPlayBtnStateWithPause(false);
    audioPlayer_->play();
    // Refreshes the labels at once instead of waiting a timer tick.
    updateProgress();
    startProgressTimer();
    configAudioSessionCategoryWithPlaying(true);
    ui::Application::shared().setIdleTimerDisabled(true);
}

void KLAudioPlayController::pauseAudio() {
    configPlayBtnStateWithPause(true);
    audioPlayer_->pause();
    parkProgressTimer();
    configAudioSessionCategoryWithPlaying(false);
    ui::Application::shared().setIdleTimerDisabled(preIdleTimerDisabled_);
}

// Reached when the player finishes. It rewinds to 0, resets the label and slider (the only reset
// of the bar besides the user's seek) and shows the play image ready for a replay.
void KLAudioPlayController::stopAudio() {
    audioPlayer_->stop();
    audioPlayer_->setCurrentTime(0);
    parkProgressTimer();
    configAudioSessionCategoryWithPlaying(false);
    ui::Application::shared().setIdleTimerDisabled(preIdleTimerDisabled_);
    currentTimeLabel_->setText("00:00");
    sliderView_->setValue(0);
    configPlayBtnStateWithPause(true);
    // Relaid because the current-time label's text width changed.
    layoutBar();
}

void KLAudioPlayController::startProgressTimer() {
    // Invalidates any running timer first, so repeated starts never leave two timers updating the
    // bar.
    if (countTimer_) countTimer_->invalidate();
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());
    countTimer_ = fnd::Timer::schedule(kProgressInterval, true, [weak] {
        if (auto self = weak.lock()) self->updateProgress();
    });
}

void KLAudioPlayController::parkProgressTimer() {
    if (countTimer_) countTimer_->invalidate();
    // Dropping the pointer makes isProgressTimerRunning report false while paused or stopped.
    countTimer_.reset();
}

void KLAudioPlayController::configPlayBtnStateWithPause(bool pause) {
    showsPause_ = pause;
    playerBtn_->setImage(gfx::Image::named(pause ? "btn_play_voice" : "btn_pause_voice"));
}

// Seconds as "MM:SS": 5 gives "00:05", 75 gives "01:15" and 3599 gives "59:59", while negatives
// give "00:00". From 3601 on only whole hours are shown with a suffix, so 7300 gives "2" plus the
// suffix; exactly 3600 still reaches "60:00".
std::string KLAudioPlayController::calculateTime(int64_t s) {
    if (s >= 3601) return std::to_string(s / 3600) + "小时";
    if (s < 0) s = 0;
    auto two = [](int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
    std::string minutes = s < 60 ? "00" : two(s / 60);
    return minutes + ":" + two(s % 60);
}

void KLAudioPlayController::configTimeLabel() {
    if (!audioPlayer_) return;
    // The total is taken once, while its label is empty. The player's duration is floored and
    // written back into audio_->duration (12.7 becomes 12, shown as "00:12"), and seeking and
    // progress then measure against that value.
    if (totalTimeLabel_->text().empty()) {
        audio_->duration = std::floor(audioPlayer_->duration());
        totalTimeLabel_->setText(calculateTime(int64_t(audio_->duration)));
    }
    currentTimeLabel_->setText(calculateTime(int64_t(audioPlayer_->currentTime())));
    layoutBar();
}

void KLAudioPlayController::updateProgress() {
    if (!audioPlayer_) return;
    // Under a second of sound there is no whole second to measure the bar by.
    if (audio_->duration > 0) {
        // Example: at 6 s of a 12 s file the ratio is 0.5. The slider is set only when the ratio
        // passes its current value, so timer ticks never pull it back behind a seek the user made
        // forward.
        double ratio = audioPlayer_->currentTime() / audio_->duration;
        if (ratio > sliderView_->value()) sliderView_->setValue(ratio, true);
    }
    configTimeLabel();
}

void KLAudioPlayController::configAudioSessionCategoryWithPlaying(bool playing) {
    auto& session = kits::AudioSession::sharedInstance();
    if (playing) {
        // Starting playback only sets the Playback category; nothing here activates the session
        // explicitly.
        session.setCategory(kits::AudioSession::kCategoryPlayback);
        return;
    }
    session.setCategory(kits::AudioSession::kCategorySoloAmbient);
    // Deactivating with the notify option lets other audio that was interrupted resume.
    session.setActiveWithOptions(false, kits::AudioSession::kOptionNotifyOthersOnDeactivation);
}

void KLAudioPlayController::configProximityMonitoringEnable(bool enable) {
    ui::Device::currentDevice().setProximityMonitoringEnabled(enable);
    if (!enable) {
        // Replacing the token with an empty one drops the held proximity observation.
        proximityToken_ = fnd::ObserverToken();
        return;
    }
    std::weak_ptr<KLAudioPlayController> weak = std::static_pointer_cast<KLAudioPlayController>(shared_from_this());
    proximityToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kProximityStateDidChangeNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->deviceProximityStateDidChange();
        });
}

void KLAudioPlayController::deviceProximityStateDidChange() {
    // Near the face the session switches to PlayAndRecord, otherwise back to Playback.
    kits::AudioSession::sharedInstance().setCategory(ui::Device::currentDevice().proximityState()
                                                         ? kits::AudioSession::kCategoryPlayAndRecord
                                                         : kits::AudioSession::kCategoryPlayback);
}

void KLAudioPlayController::audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool) {
    // Only the current player's finish counts; a detached or replaced player is ignored.
    if (&player == audioPlayer_.get()) stopAudio();
}

void KLAudioPlayController::audioPlayerBeginInterruption(media::AudioPlayer& player) {
    if (&player != audioPlayer_.get()) return;
    // An interruption stops playback and parks the timer without changing the button image or the
    // session.
    if (audioPlayer_->isPlaying()) audioPlayer_->stop();
    parkProgressTimer();
}
