/*
 * Builds the avatar row: a title label and a round image view, both held weakly while the content
 * view owns them, filled by configAvatarCell from the current account and placed by
 * layoutSubviews.
 */
#include "KLUserInfoSetHeadCell.h"

#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "ui/NetworkImage.h"

KLUserInfoSetHeadCell::KLUserInfoSetHeadCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(16));
    title->setTextColor(UIColor::textBlackColor());
    title->setText(KLLocalizedString("头像"));
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Radius 33 is half of the 66-point side set in layoutSubviews, making the avatar a circle.
    avatar->setCornerRadius(33);
    avatar->setClipsToBounds(true);
    contentView()->addSubview(avatar);
    avatarView_ = avatar;
}

void KLUserInfoSetHeadCell::configAvatarCell() {
    // Looked up at each configuration, as the other rows' titles are, so a language switched
    // on the page reaches this row too.
    if (auto t = titleLabel()) t->setText(KLLocalizedString("头像"));
    auto avatar = avatarView();
    if (!avatar) return;
    auto account = KLAccountManager::currentAccount();
    // With no account or no avatar address, an empty address is passed, with the bundled default
    // avatar as placeholder.
    ui::setImageWithURL(*avatar, account ? account->avatarUrl().value_or("") : "",
                        gfx::Image::named("icon_common_avatar_boy"));
}

void KLUserInfoSetHeadCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // Right-aligned 20 from the edge: for width 375 the avatar is {289, 12, 66, 66}, leaving 12
    // above and below in the 90-high row; the title gets the remaining width less a 10 gap.
    if (auto a = avatarView()) a->setFrame({b.width() - 20 - 66, 12, 66, 66});
    if (auto t = titleLabel()) {
        const double h = std::ceil(t->intrinsicContentSize().height);
        t->setFrame({20, (b.height() - h) / 2, std::max(0.0, b.width() - 20 - 20 - 66 - 10), h});
    }
}
