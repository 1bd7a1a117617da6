/*
 * Keeps one YLBadge per bar item, attached under a fixed key. Every show and clear call goes
 * through yl_badge, so whichever runs first creates, hides and places the badge, and later calls
 * reuse it.
 */
#include "UIBarItem+YLBadge.h"

#include "ui/ImageView.h"

namespace {

constexpr const char* kBadgeKey = "yl_badge";

std::shared_ptr<ui::View> itemView(ui::BarItem& item) {
    if (auto* tab = dynamic_cast<ui::TabBarItem*>(&item)) return tab->view();
    if (auto* button = dynamic_cast<ui::BarButtonItem*>(&item)) return button->view();
    return nullptr;
}

std::shared_ptr<ui::ImageView> firstImageView(const ui::View& view) {
    for (auto& sub : view.subviews())
        if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(sub)) return iv;
    return nullptr;
}

}  // namespace

std::shared_ptr<YLBadge> yl_badge(ui::BarItem& item) {
    // The stored badge is returned as is, so placement happens only once. An item with no view or
    // no image view still gets a badge stored, but one that is not in any view.
    if (auto* stored = item.attached<std::shared_ptr<YLBadge>>(kBadgeKey)) return *stored;
    auto badge = std::make_shared<YLBadge>(gfx::Rect{0, 0, 10, 10});
    badge->setHidden(true);
    if (auto view = itemView(item)) {
        if (auto image = firstImageView(*view)) {
            if (image->clipsToBounds()) {
                view->addSubview(badge);
                // As a sibling of the image, the badge is aligned to the image's frame in the item
                // view's coordinates.
                badge->setRelativeRect(image->frame());
            } else {
                image->addSubview(badge);
            }
        }
    }
    item.setAttached(kBadgeKey, badge);
    return badge;
}

void yl_showBadge(ui::BarItem& item) { yl_badge(item)->setHidden(false); }

void yl_showBadgeNumber(ui::BarItem& item, int64_t number) {
    yl_showBadgeText(item, std::to_string(number));
}

void yl_showBadgeText(ui::BarItem& item, const std::string& text) {
    auto badge = yl_badge(item);
    badge->setHidden(false);
    badge->setText(text);
}

void yl_clearBadge(ui::BarItem& item) {
    auto badge = yl_badge(item);
    badge->setText(std::nullopt);
    badge->setHidden(true);
}
