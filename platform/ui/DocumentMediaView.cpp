/*
 * Shows one local media file. When the player item is not ready to play, only a message appears.
 * Otherwise the view builds a player, a video surface or, for audio, the file name, and a bottom
 * bar with a play button, elapsed and total times and a seek slider. Control wiring needs a weak
 * pointer to the view, so make() calls wire() once the shared pointer exists, and only when a
 * player was made. A periodic observer then moves the time, the slider and the play icon, while
 * the slider's touch events set seeking_ so a drag is not overwritten.
 */
#include "ui/DocumentMediaView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/PlayerView.h"
#include "ui/Slider.h"

namespace ui {

namespace {

constexpr double kBarHeight = 56;

// Pause is two 4-wide bars, and play is a right-pointing triangle, both filled white.
gfx::ImagePtr drawPlayIcon(bool playing) {
    gfx::Surface surface(22, 22, 3);
    gfx::Path path;
    if (playing) {
        path.addRect({5, 3, 4, 16});
        path.addRect({13, 3, 4, 16});
    } else {
        path.moveTo({6, 3});
        path.lineTo({19, 11});
        path.lineTo({6, 19});
        path.close();
    }
    surface.canvas().fillPath(path, gfx::Color::white());
    return surface.makeImage();
}

// Drawn once each; images never change, and the icons are only used on the main thread.
gfx::ImagePtr playIcon(bool playing) {
    static const gfx::ImagePtr play = drawPlayIcon(false), pause = drawPlayIcon(true);
    return playing ? pause : play;
}

}  // namespace

// Formats minutes:seconds with unpadded minutes; NaN, infinite or negative input reads 0:00.
// Example: 125.9 gives "2:05" and 3725 gives "62:05".
std::string mediaTimeText(double seconds) {
    const long whole = std::isfinite(seconds) && seconds > 0 ? long(std::floor(seconds)) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    return buf;
}

DocumentMediaView::DocumentMediaView(const std::string& path, bool video) : video_(video) {
    setBackgroundColor(gfx::Color::rgb(0x1c, 0x1c, 0x1e));
    auto item = media::PlayerItem::makeWithURL(path);
    // Readiness is checked once, here; a file that is not ready gets only the message and no bar.
    playable_ = item->status() == media::PlayerItemStatus::ReadyToPlay;
    // The name is the part after the last slash, or the whole path when there is none.
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (!playable_) {
        messageLabel_ = Label::withText("无法播放此文件", gfx::Font::systemFont(15), gfx::Color::rgb(200, 200, 200));
        messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
        addSubview(messageLabel_);
        return;
    }
    // A negative duration is clamped to 0.
    length_ = std::max(0.0, item->duration().seconds());
    player_ = media::Player::make(item);
    player_->setActionAtItemEnd(media::PlayerActionAtItemEnd::Pause);
    if (video) {
        playerView_ = std::make_shared<PlayerView>();
        playerView_->setPlayer(player_);
        addSubview(playerView_);
    } else {
        messageLabel_ = Label::withText(name, gfx::Font::mediumSystemFont(17), gfx::Color::white());
        messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
        messageLabel_->setNumberOfLines(2);
        addSubview(messageLabel_);
    }
    bar_ = std::make_shared<View>();
    bar_->setBackgroundColor(gfx::Color{0, 0, 0, 0.55});
    addSubview(bar_);
    playButton_ = std::make_shared<Button>();
    playButton_->setImage(playIcon(false));
    bar_->addSubview(playButton_);
    timeLabel_ = Label::withText(mediaTimeText(0), gfx::Font::systemFont(12), gfx::Color::white());
    // The total is rounded while elapsed time is floored, so a 59.6 s file reads "1:00" long.
    lengthLabel_ = Label::withText(mediaTimeText(std::round(length_)), gfx::Font::systemFont(12), gfx::Color::white());
    bar_->addSubview(timeLabel_);
    bar_->addSubview(lengthLabel_);
    slider_ = std::make_shared<Slider>();
    slider_->setMinimumValue(0);
    // The maximum stays above 0, so a zero-length file never gets an empty 0..0 range.
    slider_->setMaximumValue(std::max(length_, 0.001));
    slider_->setMinimumTrackTintColor(gfx::Color::white());
    slider_->setMaximumTrackTintColor(gfx::Color{1, 1, 1, 0.3});
    bar_->addSubview(slider_);
}

std::shared_ptr<DocumentMediaView> DocumentMediaView::make(const std::string& path, bool video) {
    auto view = std::shared_ptr<DocumentMediaView>(new DocumentMediaView(path, video));
    if (view->player_) view->wire();
    return view;
}

void DocumentMediaView::wire() {
    // Control and observer closures capture the view weakly, so they do not keep it alive.
    std::weak_ptr<DocumentMediaView> weak = std::static_pointer_cast<DocumentMediaView>(shared_from_this());
    playButton_->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->togglePlay();
        },
        TouchUpInside);
    slider_->addTarget(
        [weak](Control&) {
            // From touch-down on, the observer stops moving the slider and time label during the
            // drag.
            if (auto self = weak.lock()) self->seeking_ = true;
        },
        TouchDown);
    slider_->addTarget(
        [weak](Control& c) {
            auto self = weak.lock();
            if (!self || !self->player_) return;
            // Dragging updates the label and seeks straight away; showTime leaves the slider alone
            // because seeking_ is set.
            const double to = static_cast<Slider&>(c).value();
            self->showTime(to);
            self->player_->seekToTimeToleranceBeforeAfter(media::MediaTime::fromSeconds(to), {}, {});
        },
        ValueChanged);
    slider_->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->seeking_ = false;
        },
        TouchUpInside | TouchUpOutside | TouchCancel);
    // Every 0.25 s, and the icon follows the real rate, so the pause at item end shows the play
    // icon again.
    observer_ = player_->addPeriodicTimeObserverForInterval(
        media::MediaTime::fromSeconds(0.25), [weak](media::MediaTime t) {
            auto self = weak.lock();
            if (!self) return;
            if (!self->seeking_) self->showTime(t.seconds());
            self->playButton_->setImage(playIcon(self->player_->rate() != 0));
        });
}

// The observer is removed and the player paused, so playback stops with the view.
DocumentMediaView::~DocumentMediaView() {
    if (player_) {
        if (observer_) player_->removeTimeObserver(observer_);
        player_->pause();
    }
}

void DocumentMediaView::togglePlay() {
    if (!player_) return;
    if (player_->rate() != 0) {
        player_->pause();
    } else {
        // Within 10 ms of the end, play restarts from 0. Example: length 30 and current time
        // 29.995 seek to 0 first.
        if (length_ > 0 && player_->currentTime().seconds() >= length_ - 0.01)
            player_->seekToTimeToleranceBeforeAfter(media::MediaTime{}, {}, {});
        player_->play();
    }
    // The icon follows the rate after the call, not the branch taken.
    playButton_->setImage(playIcon(player_->rate() != 0));
}

void DocumentMediaView::showTime(double seconds) {
    if (timeLabel_) timeLabel_->setText(mediaTimeText(seconds));
    // The slider is not set while the user drags it.
    if (slider_ && !seeking_) slider_->setValue(seconds);
}

void DocumentMediaView::layoutSubviews() {
    View::layoutSubviews();
    const gfx::Rect b = bounds();
    // The bar keeps clear of the home indicator; its ground reaches the bottom edge.
    const double safeBottom = std::max(0.0, safeAreaInsets().bottom);
    // Example: height 800 and safe inset 34 put the bar top at 800 - 56 - 34 = 710, with its
    // ground reaching 800. Without a bar, the content takes the full height.
    const double barTop = bar_ ? b.height() - kBarHeight - safeBottom : b.height();
    if (playerView_) playerView_->setFrame({0, 0, b.width(), barTop});
    if (messageLabel_) {
        const double w = std::max(0.0, b.width() - 40);
        const gfx::Size fit = messageLabel_->sizeThatFits({w, 1e4});
        // The label is centred vertically in the space above the bar, 20 in from each side.
        messageLabel_->setFrame({20, (barTop - fit.height) / 2, w, fit.height});
    }
    if (!bar_) return;
    bar_->setFrame({0, barTop, b.width(), kBarHeight + safeBottom});
    playButton_->setFrame({8, (kBarHeight - 44) / 2, 44, 44});
    const double labelW = 44;
    timeLabel_->setFrame({56, 0, labelW, kBarHeight});
    lengthLabel_->setFrame({b.width() - labelW - 12, 0, labelW, kBarHeight});
    lengthLabel_->setTextAlignment(gfx::TextAlignment::Right);
    // The slider spans from the time label's right (56 + 44 + 8 = 108) to 8 before the length
    // label. Example: width 375 puts that label at 319, so the width is 319 - 8 - 108 = 203.
    const double sx = 56 + labelW + 8, sw = std::max(0.0, lengthLabel_->frame().x() - 8 - sx);
    slider_->setFrame({sx, (kBarHeight - 30) / 2, sw, 30});
}

}  // namespace ui
