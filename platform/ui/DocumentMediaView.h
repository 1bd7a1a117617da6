#pragma once
// An audio or video file in the previewer, played with the project's player: the picture
// (a video's frames, or the file's name on a dark ground for sound), and along the bottom a
// play/pause button, the time played, a slider that seeks and the length. The item opens
// through the player's address gate, so only the file itself is read. A file the player
// cannot play shows "无法播放此文件" and no controls. Starts paused. Main thread only.
#include <memory>
#include <string>

#include "media/Player.h"
#include "ui/View.h"

namespace ui {

class Button;
class Label;
class PlayerView;
class Slider;

class DocumentMediaView : public View {
public:
    static std::shared_ptr<DocumentMediaView> make(const std::string& path, bool video);
    ~DocumentMediaView() override;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    bool isPlayable() const { return playable_; }
    bool isVideo() const { return video_; }
    const std::shared_ptr<Button>& playButton() const { return playButton_; }
    const std::shared_ptr<Slider>& slider() const { return slider_; }
    const std::shared_ptr<Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<Label>& lengthLabel() const { return lengthLabel_; }
    const std::shared_ptr<Label>& messageLabel() const { return messageLabel_; }
    void togglePlay();

    void layoutSubviews() override;

private:
    DocumentMediaView(const std::string& path, bool video);
    void wire();
    void showTime(double seconds);

    bool video_;
    bool playable_ = false;
    bool seeking_ = false;
    double length_ = 0;
    std::shared_ptr<media::Player> player_;
    media::Player::TimeObserver observer_;
    std::shared_ptr<PlayerView> playerView_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<Button> playButton_;
    std::shared_ptr<Slider> slider_;
    std::shared_ptr<Label> timeLabel_;
    std::shared_ptr<Label> lengthLabel_;
    std::shared_ptr<Label> messageLabel_;
};

// "m:ss" for a time in seconds (negative and not-a-number as 0).
std::string mediaTimeText(double seconds);

}  // namespace ui
