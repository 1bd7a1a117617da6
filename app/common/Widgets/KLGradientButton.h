#pragma once
// The app's main action buttons. Their backgrounds are gradient images drawn once, at the
// first layout that has a size, at the button's size at that moment; later size changes
// stretch those images. A layout while the button has no size yet draws nothing and waits
// for a layout that has one.
//
//   KLGradientButton       normal: 66DC79 to 43BF59 left to right (flat left half), white
//                          highlighted: 4FC762 to 3CB151, white; disabled: flat DEDEDE,
//                          light grey title; rounded corners (mCornerRadius, 6 by default)
//   KLBlackGradientButton  (its own header) the same rule in black
#include <cstdint>
#include <vector>

#include "graphics/Image.h"
#include "ui/Button.h"

// Direction of a gradient image: 1 top to bottom, 2 left to right, 4 bottom-left to
// top-right, anything else top-left to bottom-right.
enum KLGradientType : uint64_t {
    KLGradientTypeTopToBottom = 1,
    KLGradientTypeLeftToRight = 2,
    KLGradientTypeBottomLeftToTopRight = 4,
};

// A gradient image of `size` at scale 1: up to five colours at their locations (0..1),
// the first colour extended before its location and the last after. Null for an empty size.
gfx::ImagePtr KLCreateGradientImage(gfx::Size size, const std::vector<gfx::Color>& colors,
                                    const std::vector<double>& locations, uint64_t gradientType);

// Shared by the gradient buttons: whether the view has a size to draw at; the title colours
// (normal, highlighted, disabled) in the 16-point system font; the gradient of both buttons,
// the first colour up to the middle, then to the second.
bool KLHasDrawableSize(const ui::View& v);
void KLSetGradientButtonTitleLooks(ui::Button& b, gfx::Color normal, gfx::Color highlighted, gfx::Color disabled);
gfx::ImagePtr KLHalfGradientImage(gfx::Size size, gfx::Color first, gfx::Color second);

class KLGradientButton : public ui::Button {
public:
    explicit KLGradientButton(gfx::Rect frame = {});

    bool isConfigImage() const { return isConfigImage_; }
    double mCornerRadius() const { return mCornerRadius_; }
    // Set before the first layout; 0 or less means 6.
    void setMCornerRadius(double r) { mCornerRadius_ = r; }

    void layoutSubviews() override;
    // It draws as a button does; its backgrounds are set (which says so) at layout.
    bool keepsDrawnContent() const override { return backgroundMayBeKept(); }
    void configBackgroundImage();
    static gfx::ImagePtr createImageWithSizeGradientColorsPercentageGradientType(
        gfx::Size size, const std::vector<gfx::Color>& colors, const std::vector<double>& locations,
        uint64_t gradientType) {
        return KLCreateGradientImage(size, colors, locations, gradientType);
    }

    static constexpr double kDefaultCornerRadius = 6.0;

private:
    bool isConfigImage_ = false;
    double mCornerRadius_ = 0;
};
