/*
 * Draws a media player's current frame fitted to the bounds, and drives redraws with a display
 * link only while the view is in a window and the player's rate is above zero. setPlayer observes
 * the player's "rate" key path. Rate changes and window moves both go through updateLink, which
 * creates, pauses or resumes the link. Both callbacks hold the view weakly.
 */
#include "ui/PlayerView.h"

#include <algorithm>

#include "graphics/Canvas.h"
#include "ui/DisplayLink.h"

namespace ui {

PlayerView::PlayerView(gfx::Rect frame) : View(frame) { setBackgroundColor(gfx::Color::black()); }

PlayerView::~PlayerView() {
    if (link_) link_->invalidate();
}

void PlayerView::setPlayer(std::shared_ptr<media::Player> player) {
    player_ = std::move(player);
    rateObservation_ = {};
    if (player_) {
        std::weak_ptr<Responder> weak = weak_from_this();
        rateObservation_ = player_->addObserverForKeyPath("rate", 0, [weak](const fnd::KeyValueChange&) {
            if (auto self = std::static_pointer_cast<PlayerView>(weak.lock())) self->updateLink();
        });
    }
    updateLink();
    setNeedsDisplay();
}

void PlayerView::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    setNeedsDisplay();
}

gfx::Rect PlayerView::videoRect(gfx::Size size) const {
    auto b = bounds();
    if (gravity_ == VideoGravity::Resize || size.isEmpty() || b.size.isEmpty()) return b;
    // Scale factors per axis: aspect fit takes the smaller so the whole picture shows, and aspect
    // fill takes the larger so the bounds are covered. Example: bounds 320x180 and picture 640x480
    // give sx 0.5 and sy 0.375; fit yields 240x180 at x 40, and fill yields 320x240 at y -30.
    double sx = b.size.width / size.width, sy = b.size.height / size.height;
    double s = gravity_ == VideoGravity::ResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    double w = size.width * s, h = size.height * s;
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void PlayerView::didMoveToWindow() {
    View::didMoveToWindow();
    updateLink();
}

void PlayerView::updateLink() {
    // Only a playing picture in a window changes by itself; otherwise nothing ticks.
    bool playing = windowPointer() && player_ && player_->rate() > 0;
    if (!playing) {
        if (link_) link_->setPaused(true);
        // One more redraw picks up the frame shown when playback stopped.
        setNeedsDisplay();
        return;
    }
    if (!link_) {
        std::weak_ptr<Responder> weak = weak_from_this();
        link_ = DisplayLink::make([weak](DisplayLink&) {
            if (auto self = std::static_pointer_cast<PlayerView>(weak.lock())) self->setNeedsDisplay();
        });
        link_->setPreferredFramesPerSecond(15);
        link_->addToMainRunLoop();
    }
    link_->setPaused(false);
}

void PlayerView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    auto image = player_ ? player_->currentImage() : nullptr;
    if (!image) return;
    canvas.save();
    // Clipping keeps an aspect-fill picture, which can be larger than the bounds, inside the view.
    canvas.clipToRect(bounds());
    canvas.drawImage(*image, videoRect(image->size()));
    canvas.restore();
}

}  // namespace ui
