#pragma once
// A button of the long-press menu: an icon over a title on the menu's dark panel colour.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KLMenuCtlItemBtn : public ui::Button {
public:
    explicit KLMenuCtlItemBtn(gfx::Rect frame = {});
    // A custom button with the named icon and the title.
    static std::shared_ptr<KLMenuCtlItemBtn> factoryBtnWithIconTitle(const std::string& icon, const std::string& title);

    std::shared_ptr<ui::ImageView> iconView() const { return iconView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }

    void layoutSubviews() override;

private:
    std::weak_ptr<ui::ImageView> iconView_;
    std::weak_ptr<ui::Label> nameLabel_;
};
