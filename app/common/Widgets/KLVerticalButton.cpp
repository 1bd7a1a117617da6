/*
 * After the base layout, centres the image horizontally with its top at y 0, and stretches the
 * title across the full width.
 */
#include "KLVerticalButton.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

void KLVerticalButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    double w = frame().width(), h = frame().height();
    auto image = imageView();
    double ih = image->frame().height();
    image->setCenter({w / 2, ih / 2});
    auto label = titleLabel();
    double t = label->frame().height();
    label->setFrame({0, h - t - 5, w, t});
    label->setTextAlignment(gfx::TextAlignment::Center);
}
