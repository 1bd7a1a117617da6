#pragma once
// The voice-file page: a player bar over the chat (over-full-screen, translucent ground) with
// play/pause, a seek bar and the elapsed and total time. A file not on the device is
// downloaded into the user's voice folder first ("正在下载"). A tap on the ground closes the
// page and stops the chat's voice player.
//
// Playback is made afresh at each start, streaming the file: it is decoded as it plays, so
// a file of ten hours holds no more memory than one of ten seconds. The file is opened off
// the main thread; the bar shows once it is open, with the sound and both times, never with
// empty places for them. The total time is the player's duration cut to whole seconds, taken once. The 0.02 s progress timer runs while playing and
// is parked otherwise; the bar never moves backwards by itself. Seeking stops one second
// before the end. Going to the background pauses. Main thread.
#include <memory>
#include <string>

#include "DVSlider.h"
#include "KLAudioItem.h"
#include "foundation/NotificationCenter.h"
#include "media/AudioPlayer.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace fnd {
class Timer;
}

class KLAudioPlayController : public ui::ViewController, public media::AudioPlayerDelegate {
public:
    static constexpr const char* kDownloadingText = "正在下载";
    static constexpr const char* kDownloadFailedText = "语音下载失败，请稍后重试";
    static constexpr const char* kPlayFailedText = "播放失败";
    static constexpr double kToastSeconds = 1.2;
    static constexpr double kProgressInterval = 0.02;

    KLAudioPlayController();
    ~KLAudioPlayController() override;
    static void registerPage();

    const std::shared_ptr<KLAudioItem>& audio() const { return audio_; }
    void setAudio(std::shared_ptr<KLAudioItem> audio) { audio_ = std::move(audio); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

    void didTapBgView();
    void didClickPlayBtn();
    void sliderValueChanged();
    void didEnterBackgroundNoti();

    void playAudio();
    void replayAudio();
    void pauseAudio();
    void stopAudio();
    void downloadVoice();

    void configPlayBtnStateWithPause(bool pause);
    void configTimeLabel();
    static std::string calculateTime(int64_t seconds);
    void updateProgress();
    void configAudioSessionCategoryWithPlaying(bool playing);
    void configProximityMonitoringEnable(bool enable);
    void deviceProximityStateDidChange();

    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override;
    void audioPlayerBeginInterruption(media::AudioPlayer& player) override;

    // The file name a download is stored under: the last piece of the URL's path,
    // percent-decoded; a piece that could not name a file in the voice folder gives the time.
    static std::string saveNameForURL(const std::string& url);

    const std::shared_ptr<media::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    // The file is being opened for playback.
    bool isLoadingAudio() const { return load_ != nullptr; }
    bool isProgressTimerRunning() const { return countTimer_ != nullptr; }
    bool preIdleTimerDisabled() const { return preIdleTimerDisabled_; }
    const std::shared_ptr<ui::View>& bgView() const { return bgView_; }
    const std::shared_ptr<ui::ImageView>& playerContainerView() const { return playerContainerView_; }
    const std::shared_ptr<ui::Button>& playerBtn() const { return playerBtn_; }
    const std::shared_ptr<ui::Label>& currentTimeLabel() const { return currentTimeLabel_; }
    const std::shared_ptr<ui::Label>& totalTimeLabel() const { return totalTimeLabel_; }
    const std::shared_ptr<DVSlider>& sliderView() const { return sliderView_; }
    bool showsPauseImage() const { return showsPause_; }

private:
    void createUI();
    void startProgressTimer();
    void parkProgressTimer();
    void layoutBar();
    void audioOpened(std::shared_ptr<media::AudioPlayer> player);
    std::shared_ptr<ui::View> hudHost();

    std::shared_ptr<KLAudioItem> audio_;
    std::shared_ptr<media::AudioPlayer> audioPlayer_;
    media::AudioPlayer::LoadHandle load_;
    std::shared_ptr<fnd::Timer> countTimer_;
    bool preIdleTimerDisabled_ = false;
    bool loaded_ = false;
    bool showsPause_ = false;  // the button shows "btn_play_voice"
    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::ImageView> playerContainerView_;
    std::shared_ptr<ui::Button> playerBtn_;
    std::shared_ptr<ui::Label> currentTimeLabel_, totalTimeLabel_;
    std::shared_ptr<DVSlider> sliderView_;
    fnd::ObserverToken backgroundToken_, proximityToken_;
};
