#pragma once
// The view that renders the video page's player: the platform's player view, with the
// names the page uses for it.
#include <memory>

#include "media/Player.h"
#include "ui/PlayerView.h"

class DVVideoPlaybackView : public ui::PlayerView {
public:
    explicit DVVideoPlaybackView(gfx::Rect frame = {}) : ui::PlayerView(frame) {}
    // The view is its own player layer.
    ui::PlayerView& playerLayer() { return *this; }
    void setVideoFillMode(ui::VideoGravity gravity) { setVideoGravity(gravity); }
};
