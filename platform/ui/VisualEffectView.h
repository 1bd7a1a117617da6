#pragma once
// The blur effect view: what lies below it is drawn blurred (a Gaussian, in Cairo) and tinted
// by the style, under its content view. Put subviews in contentView(). The blur sees what is
// drawn before it in the same layer: a half-transparent ancestor draws into a layer of its
// own, so an effect view inside one blurs only that layer's content.
#include <memory>
#include <optional>

#include "ui/View.h"

namespace ui {

enum class BlurEffectStyle { ExtraLight, Light, Dark };

struct BlurEffect {
    BlurEffectStyle style = BlurEffectStyle::Light;
    static BlurEffect withStyle(BlurEffectStyle s) { return BlurEffect{s}; }
    // Sigma of the Gaussian in points, and the tint laid over the blurred backdrop.
    double blurSigma() const;
    gfx::Color tintColor() const;
    bool operator==(const BlurEffect&) const = default;
};

class VisualEffectView : public View {
public:
    explicit VisualEffectView(std::optional<BlurEffect> effect = BlurEffect{}, gfx::Rect frame = {});

    // No effect: a plain container.
    const std::optional<BlurEffect>& effect() const { return effect_; }
    void setEffect(std::optional<BlurEffect> effect) { effect_ = effect; setNeedsDisplay(); }
    const std::shared_ptr<View>& contentView() const { return content_; }

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    std::optional<BlurEffect> effect_;
    std::shared_ptr<View> content_;
};

}  // namespace ui
