/*
 * Builds the header's round avatar, its edit badge, a centred name and a clear tap area.
 * reloadHeaderView fills the avatar and name from the current account. A recognized tap goes
 * through clickUserInfoView to editUserInfoBlock.
 */
#include "KLMineHeadView.h"

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "UIColor+Theme.h"
#include "ui/GestureRecognizer.h"
#include "ui/NetworkImage.h"

KLMineHeadView::KLMineHeadView(gfx::Rect frame) : ui::View(frame) {
    auto logo = std::make_shared<ui::ImageView>();
    logo->setBackgroundColor(UIColor::commonBackgroundColor());
    logo->setContentMode(ui::ContentMode::ScaleAspectFill);
    // A radius of 50 on the 100-point frame set in layout makes the avatar a circle.
    logo->setCornerRadius(50);
    logo->setClipsToBounds(true);
    logo->setBorderColor(gfx::Color::clear());
    addSubview(logo);
    logoView_ = logo;
    // Badge and tap area are held strongly, so layout uses them without a check; the avatar and
    // name are weak and are checked before use.
    badge_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_mine_userinfo_edit"));
    addSubview(badge_);
    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::boldSystemFont(24));
    name->setTextColor(UIColor::textBlackColor());
    name->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(name);
    nameLabel_ = name;
    tapArea_ = std::make_shared<ui::View>();
    tapArea_->setBackgroundColor(gfx::Color::clear());
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognized) clickUserInfoView();
    });
    tapArea_->addGestureRecognizer(tap);
    addSubview(tapArea_);
}

void KLMineHeadView::reloadHeaderView() {
    auto account = KLAccountManager::currentAccount();
    if (auto logo = logoView())
        ui::setImageWithURL(*logo, account ? account->avatarUrl().value_or("") : "",
                            gfx::Image::named("icon_common_avatar_boy"));
    // No account or no nickname leaves the name empty.
    if (auto name = nameLabel()) name->setText(account ? account->nickname().value_or("") : "");
}

void KLMineHeadView::clickUserInfoView() {
    if (editUserInfoBlock) editUserInfoBlock();
}

void KLMineHeadView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = bounds().width();
    const gfx::Rect logo{(w - 100) / 2, 17, 100, 100};
    if (auto l = logoView()) l->setFrame(logo);
    // The badge sits in the avatar's bottom-right corner: a width of 335 puts the avatar at 117.5,
    // 17 and the badge at 186.5, 91.
    badge_->setFrame({logo.maxX() - 5 - 26, logo.maxY() - 26, 26, 26});
    if (auto n = nameLabel()) n->setFrame({16, logo.maxY() + 14, std::max(0.0, w - 32), 27});
    // The tap area is 200 wide and 146 high from the avatar's top, so it covers the avatar, the
    // name and 5 points below.
    tapArea_->setFrame({(w - 200) / 2, logo.minY(), 200, 100 + 14 + 27 + 5});
}
