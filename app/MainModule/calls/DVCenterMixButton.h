#pragma once
// The in-call panel's button: the image centred at the top, the title across the whole
// width at the bottom, centred.
#include "ui/Button.h"

class DVCenterMixButton : public ui::Button {
public:
    DVCenterMixButton() : ui::Button(ui::ButtonType::Custom) {}
    void layoutSubviews() override;
};
