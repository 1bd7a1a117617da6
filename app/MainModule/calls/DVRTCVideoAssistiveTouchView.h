#pragma once
// The tile the call engine draws the peer's video into (setRemoteRenderer), dragged and
// tapped as DVAssistiveTouchView. For the time no peer video shows it can show the peer's
// avatar blurred behind a dark layer: the picture the image cache already holds for the
// avatar's address (nothing is downloaded), else a plain picture of the theme's background
// colour.
#include <memory>

#include "DVAssistiveTouchView.h"
#include "ui/ImageView.h"

class KLContactItem;

class DVRTCVideoAssistiveTouchView : public DVAssistiveTouchView {
public:
    explicit DVRTCVideoAssistiveTouchView(gfx::Rect frame = {});

    const std::shared_ptr<KLContactItem>& chatUser() const { return chatUser_; }
    void setChatUser(std::shared_ptr<KLContactItem> user) { chatUser_ = std::move(user); }
    // Made on first use from the avatar as cached at that moment, pinned to the edges.
    std::shared_ptr<ui::ImageView> blurImageView();

    void layoutSubviews() override;

private:
    std::shared_ptr<KLContactItem> chatUser_;
    std::shared_ptr<ui::ImageView> blurImageView_;
    std::shared_ptr<ui::View> darkLayer_;
};
