/*
 * Builds the peer info block from three lazily made subviews, which the constructor adds.
 * configInfo loads the avatar and name and sets the status text. configInfoViewWithFacetimeType
 * picks the side margin and enables layout. Until that second call, layoutSubviews places nothing,
 * so a call type must be configured before the block shows anything in place.
 */
#include "DVFacetimeInfoView.h"

#include "DVNameUtility.h"
#include "KLContactItem.h"
#include "KLLocalizedString.h"
#include "ui/NetworkImage.h"

DVFacetimeInfoView::DVFacetimeInfoView() {
    setBackgroundColor(gfx::Color{0, 0, 0, 0});
    addSubview(avatarView());
    addSubview(nameLabel());
    addSubview(statusLabel());
}

// On the first call this makes and styles the view; later calls return the same one.
std::shared_ptr<ui::ImageView> DVFacetimeInfoView::avatarView() {
    if (!avatarView_) {
        avatarView_ = std::make_shared<ui::ImageView>();
        avatarView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        avatarView_->setClipsToBounds(true);
        avatarView_->setBorderColor(gfx::Color{0, 0, 0, 0});
        // Half of the 120-point side turns the 120 × 120 frame from layoutSubviews into a circle.
        avatarView_->setCornerRadius(kAvatarSize / 2);
    }
    return avatarView_;
}

std::shared_ptr<ui::Label> DVFacetimeInfoView::nameLabel() {
    if (!nameLabel_) {
        nameLabel_ = std::make_shared<ui::Label>();
        nameLabel_->setFont(gfx::Font::systemFont(21));
        nameLabel_->setTextColor(gfx::Color{1, 1, 1, 1});
        nameLabel_->setTextAlignment(gfx::TextAlignment::Center);
    }
    return nameLabel_;
}

std::shared_ptr<ui::Label> DVFacetimeInfoView::statusLabel() {
    if (!statusLabel_) {
        statusLabel_ = std::make_shared<ui::Label>();
        statusLabel_->setFont(gfx::Font::systemFont(13));
        statusLabel_->setTextColor(gfx::Color{1, 1, 1, 1});
        statusLabel_->setTextAlignment(gfx::TextAlignment::Center);
    }
    return statusLabel_;
}

void DVFacetimeInfoView::configInfo(const std::shared_ptr<KLContactItem>& contact, int64_t status) {
    // Decoded for the round it is shown in, whatever size the caller's picture has.
    ui::setImageWithURL(*avatarView(), contact ? contact->avatarUrl().value_or("") : "",
                        gfx::Image::named("icon_common_avatar_boy"), ui::ImageRetryFailed, nullptr,
                        {kAvatarSize, kAvatarSize});
    nameLabel()->setText(contact ? DVNameUtility::selectNameShow(contact) : "");
    setStatus(status);
}

void DVFacetimeInfoView::setStatus(int64_t status) {
    status_ = status;
    // Other values are stored in status_ but leave the previous text in place.
    switch (status) {
    case 0: statusLabel()->setText(KLLocalizedString("正在等待对方接受邀请...")); break;
    case 1: statusLabel()->setText(KLLocalizedString("正在连接...")); break;
    case 2: statusLabel()->setText(""); break;
    default: break;
    }
}

void DVFacetimeInfoView::configInfoViewWithFacetimeType(int64_t facetimeType, bool displayVideoInfo) {
    facetimeType_ = facetimeType;
    displayVideoInfo_ = displayVideoInfo;
    margin_ = displayVideoInfo ? 10 : 15;
    laidOut_ = true;
    setNeedsLayout();
    // This reads the status from the last setStatus or configInfo. A later configInfo with status
    // 1 puts the connecting text back.
    if (status_ == 1)
        statusLabel()->setText(KLLocalizedString(displayVideoInfo ? "邀请你视频通话" : "邀请你语音通话"));
}

void DVFacetimeInfoView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!laidOut_) return;
    const double w = bounds().size.width;
    // Rows stack from the top: the avatar at 0, the name at 136, the status at 168. E.g. width 300
    // with margin 15 gives labels 270 wide at x 15.
    avatarView()->setFrame({(w - kAvatarSize) / 2, 0, kAvatarSize, kAvatarSize});
    nameLabel()->setFrame({margin_, kAvatarSize + 16, w - 2 * margin_, 24});
    statusLabel()->setFrame({margin_, kAvatarSize + 16 + 24 + 8, w - 2 * margin_, 17});
}
