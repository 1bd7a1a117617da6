#pragma once
// A button with its image above its title, the title 5 points above the bottom.
#include "ui/Button.h"

class KLVerticalButton : public ui::Button {
public:
    explicit KLVerticalButton(gfx::Rect frame = {}) : ui::Button(ui::ButtonType::Custom, frame) {}
    void layoutSubviews() override;
};
