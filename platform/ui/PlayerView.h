#pragma once
// The picture of a media player: the frame its current item shows now, fitted to the
// bounds by a gravity, black where the picture does not reach. While it is in a window and
// the player plays, it asks to be drawn again 15 times a second (a phone redraws its
// player layer at the video's rate; decoding here is on the main thread, so less often);
// a paused player costs nothing. Main thread only.
#include <memory>

#include "media/Player.h"
#include "ui/View.h"

namespace ui {

class DisplayLink;

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

class PlayerView : public View {
public:
    explicit PlayerView(gfx::Rect frame = {});
    ~PlayerView() override;

    const std::shared_ptr<media::Player>& player() const { return player_; }
    void setPlayer(std::shared_ptr<media::Player> player);
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    // Where the picture lands in the bounds for a picture of `size`.
    gfx::Rect videoRect(gfx::Size size) const;

    void didMoveToWindow() override;

protected:
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    void updateLink();
    std::shared_ptr<media::Player> player_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    std::shared_ptr<DisplayLink> link_;
    fnd::KeyValueObservationToken rateObservation_;
};

}  // namespace ui
