#pragma once
// The unread bubble: a small badge with the count that can be dragged away to clear it.
// While dragged, DVBubbleAnimationView draws on the window; released beyond eight radii
// from where the finger went down, it bursts and reports its dismissal, otherwise it
// springs back and reports a cancel. Main thread.
#include <functional>
#include <memory>

#include "DVBubbleAnimationView.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVBubbleButton : public ui::View {
public:
    using Callback = std::function<void(DVBubbleButton&)>;

    // A 40 × 40 transparent view centred at `center`, holding a bubble of height h.
    static std::shared_ptr<DVBubbleButton> initWithLocationCenter(gfx::Point center, double h, int32_t count,
                                                                   Callback willDismiss);
    DVBubbleButton(gfx::Point center, double h);

    double pointHeight() const { return pointHeight_; }
    int32_t bagdeNumber() const { return bagdeNumber_; }
    // Below 1 hides the bubble; a wide count turns it into a capsule.
    void setBagdeNumber(int32_t n);
    bool isBlue() const { return isBlue_; }
    void switchBubbleBlueColor(bool blue);
    // Plays the burst frames where the burst view stands.
    void bomb();
    void gestureAction(ui::PanGestureRecognizer& pan);

    const std::shared_ptr<ui::ImageView>& bgView() const { return bgView_; }
    const std::shared_ptr<ui::Label>& bagdeNumLabel() const { return bagdeNumLabel_; }
    const std::shared_ptr<DVBubbleAnimationView>& bubbleAnimationView() const { return bubbleAnimationView_; }
    const std::shared_ptr<ui::ImageView>& bombImageView() const { return bombImageView_; }
    gfx::Point touchesStartPotin() const { return touchesStartPotin_; }
    const std::vector<gfx::ImagePtr>& redFrames() const { return redFrames_; }
    const std::vector<gfx::ImagePtr>& blueFrames() const { return blueFrames_; }

    Callback dismissCallBackBlock, moveBeginBlock, moveCancelBlock;

private:
    void setup(int32_t count);
    std::shared_ptr<ui::Window> targetWindow() const;

    double pointHeight_ = 0;
    int32_t bagdeNumber_ = 0;
    bool isBlue_ = false;
    std::shared_ptr<ui::ImageView> bgView_;
    std::shared_ptr<ui::Label> bagdeNumLabel_;
    std::shared_ptr<DVBubbleAnimationView> bubbleAnimationView_;
    std::shared_ptr<ui::ImageView> bombImageView_;
    gfx::Point touchesStartPotin_;
    std::vector<gfx::ImagePtr> redFrames_, blueFrames_;
};
