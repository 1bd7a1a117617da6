#pragma once
// An endless busy indicator: a full ring in a background colour and, over it, an arc in a
// foreground colour turning about the centre at a constant speed. The ring's geometry
// follows the frame the view has when startAnimation runs.
//
//   auto ring = std::make_shared<KLRoundAnimationView>(gfx::Rect{0, 0, 40, 40});
//   ring->updateWithConfigure([](KLRoundAnimationViewConfigure& c) { c.strokeEnd = 0.8; });
//   ring->startAnimation();
#include <cstdint>
#include <functional>
#include <memory>

#include "KLRoundAnimationViewConfigure.h"
#include "ui/Animation.h"
#include "ui/ShapeView.h"
#include "ui/View.h"

class KLRoundAnimationView : public ui::View {
public:
    explicit KLRoundAnimationView(gfx::Rect frame = {}) : ui::View(frame) {}

    // Lets the caller change the settings in place, then applies them to the layers and
    // the rotation that exist (a running rotation keeps its duration).
    void updateWithConfigure(const std::function<void(KLRoundAnimationViewConfigure&)>& configure);
    void startAnimation();
    void stopAnimation();
    // Freeze and continue the rotation where it stood; repeated calls change nothing.
    void pauseAnimation();
    void resumeAnimation();

    // The ring used as a mask: a circle about the centre whose stroke of `width` reaches
    // the view's edge (outer) or sits by `position` (the arc).
    std::shared_ptr<ui::ShapeView> shapeLayerWithLineWidthStrokeStartStrokeEndOutLayer(double width, double start,
                                                                                      double end, bool outLayer);

    std::shared_ptr<KLRoundAnimationViewConfigure> configure();
    void setConfigure(std::shared_ptr<KLRoundAnimationViewConfigure> c) { configure_ = std::move(c); }
    const std::shared_ptr<ui::View>& backgroundLayer() const { return backgroundLayer_; }
    const std::shared_ptr<ui::View>& animationLayer() const { return animationLayer_; }
    const std::shared_ptr<ui::PropertyAnimation>& rotationAnimation() const { return rotationAnimation_; }
    bool isPause() const { return isPause_; }

    static constexpr const char* kRotationKey = "rotationAnnimation";

private:
    std::shared_ptr<ui::View> backgroundLayer_;
    std::shared_ptr<ui::View> animationLayer_;
    std::shared_ptr<ui::PropertyAnimation> rotationAnimation_;
    bool isPause_ = false;
    std::shared_ptr<KLRoundAnimationViewConfigure> configure_;
};
