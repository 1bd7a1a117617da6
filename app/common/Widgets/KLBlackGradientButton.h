#pragma once
// The black action button: normal and highlighted 3C3B40 to 29282E (flat left half), titles
// white / 999999; disabled flat E0E0E0 with a dark grey title. Its backgrounds are drawn once,
// at the first layout that has a size, as KLGradientButton's are.
#include "KLGradientButton.h"

class KLBlackGradientButton : public ui::Button {
public:
    explicit KLBlackGradientButton(gfx::Rect frame = {});
    bool isConfigImage() const { return isConfigImage_; }
    void layoutSubviews() override;
    // It draws as a button does; its backgrounds are set (which says so) at layout.
    bool keepsDrawnContent() const override { return backgroundMayBeKept(); }
    void configBackgroundImage();

private:
    bool isConfigImage_ = false;
};
