/*
 * Repositions the image and title after the base layout has sized them: the image keeps its size
 * with its top at the button's top, and the title keeps its height.
 */
#include "DVCenterMixButton.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

void DVCenterMixButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    const gfx::Size size = bounds().size;
    auto image = imageView();
    const gfx::Size imageSize = image->frame().size;
    image->setCenter({size.width / 2, imageSize.height / 2});
    auto title = titleLabel();
    const double labelHeight = title->frame().size.height;
    title->setFrame({0, size.height - labelHeight, size.width, labelHeight});
    title->setTextAlignment(gfx::TextAlignment::Center);
}
