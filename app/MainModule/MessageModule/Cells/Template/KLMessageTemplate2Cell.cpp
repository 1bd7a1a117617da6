/*
 * Lays out template card 2: a network picture across the card's top with rounded top corners, then
 * a title, a multi-line subtitle and the link row. The picture's height is a fixed ratio of the
 * row width. It is recomputed in heightForWidth before measuring and in layoutSubviews before
 * laying out, so the measured and drawn heights agree. layoutSubviews then rebuilds the picture's
 * mask from its final bounds. Binding loads the picture only for an http or https address and
 * clears it otherwise.
 */
#include "KLMessageTemplate2Cell.h"

#include <algorithm>

#include "UIColor+Theme.h"
#include "graphics/Canvas.h"
#include "ui/NetworkImage.h"

using ui::LayoutAttribute;

namespace {
// The picture's inset from the card's left, top and right.
constexpr double kPicInset = 2;
// The card's inset from the row's sides.
constexpr double kCardInset = 15;
}  // namespace

KLMessageTemplate2Cell::KLMessageTemplate2Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

bool KLMessageTemplate2Cell::isLoadablePictureAddress(const std::string& address) {
    std::string lower(address.size(), '\0');
    std::transform(address.begin(), address.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    auto hasHost = [&](size_t schemeLength) { return lower.size() > schemeLength; };
    if (lower.rfind("http://", 0) == 0) return hasHost(7);
    if (lower.rfind("https://", 0) == 0) return hasHost(8);
    return false;
}

void KLMessageTemplate2Cell::setupContainerViews() {
    const auto& c = container();
    picView_ = std::make_shared<ui::ImageView>();
    picView_->setContentMode(ui::ContentMode::ScaleToFill);
    picView_->setMaskView(std::make_shared<ui::ShapeView>());
    c->addSubview(picView_);
    titleLabel_ = makeLabel(gfx::Font::systemFont(17), UIColor::textBlackColor());
    subTitleLabel_ = makeLabel(gfx::Font::systemFont(15), UIColor::textBlackColor(), 0);
    for (auto& l : {titleLabel_, subTitleLabel_}) c->addSubview(l);
    expend_ = makeExpendRow();

    ui::Layout::make(picView_, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(kPicInset);
        m.leading().equalTo(kPicInset);
        m.trailing().equalTo(-kPicInset);
        picHeight_ = m.height().equalTo(0).constraint();
    });
    ui::Layout::make(titleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(picView_, LayoutAttribute::Bottom).offset(15);
        m.height().equalTo(23);
        m.trailing().lessThanOrEqualTo(-14);
    });
    pinFullWidthBelow(subTitleLabel_, titleLabel_, 12);
    expendHeight_ = pinExpendRow(expend_, subTitleLabel_);
    updatePictureHeight(bounds().width());
}

void KLMessageTemplate2Cell::updatePictureHeight(double cellWidth) {
    double picWidth = std::max(0.0, cellWidth - 2 * kCardInset - 2 * kPicInset);
    // The picture spans the row less 15 for each card side and 2 for each picture side, at
    // 145:335: a 375 row gives a picture 341 wide and about 147.6 high.
    double h = picWidth * 145 / 335;
    // Set only on a change, so repeated calls at the same width leave the constraint alone.
    if (picHeight_->constant() != h) picHeight_->setConstant(h);
}

double KLMessageTemplate2Cell::heightForWidth(double width) {
    updatePictureHeight(width);
    // The picture height for this width is set first, so the measured row height includes it.
    return KLBaseMessageCell::heightForWidth(width);
}

void KLMessageTemplate2Cell::layoutSubviews() {
    updatePictureHeight(bounds().width());
    KLBaseMessageCell::layoutSubviews();
    // Layouts are forced so the picture's bounds are final before the mask path is built from
    // them.
    contentView()->layoutIfNeeded();
    container()->layoutIfNeeded();
    gfx::Path path;
    path.addRoundedRect(picView_->bounds(), 5, gfx::CornerTopLeft | gfx::CornerTopRight);
    auto mask = picMask();
    mask->setFrame(picView_->bounds());
    // The mask shows the picture only inside the filled path, so its top corners are rounded at 5
    // and its bottom corners stay square.
    mask->setFillColor(gfx::Color::black());
    mask->setPath(std::move(path));
}

std::shared_ptr<ui::ShapeView> KLMessageTemplate2Cell::picMask() const {
    return std::static_pointer_cast<ui::ShapeView>(picView_->maskView());
}

void KLMessageTemplate2Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    if (!item) return;
    bindExpendRow(*item, expend_, *expendHeight_);
    std::string address = valueText(templateValue(*item, "key_1"));
    if (isLoadablePictureAddress(address)) {
        ui::setImageWithURL(*picView_, address);
    } else {
        // An empty address drops any earlier request and its picture.
        ui::setImageWithURL(*picView_, std::string());
    }
    configValuesForLabelLineSpace(templateValue(*item, "key_2"), *titleLabel_, 0);
    configValuesForLabelLineSpace(templateValue(*item, "key_3"), *subTitleLabel_, 3);
}
