/*
 * Lays out a centred column of file-type icon, name and size. setupViews creates the three
 * subviews and keeps only weak references to them. configIconNameSize fills them and requests
 * layout. heightForWidth measures with the same constants layoutSubviews uses to place the views.
 * The size label is pinned to the bottom of the bounds, so any height above heightForWidth ends up
 * between the name and the size.
 */
#include "KLFileInfoView.h"

#include <algorithm>

#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {
// In points: icon side, gap below the icon, gap below the name, inset on each side, and the least
// height of each label.
constexpr double kIcon = 60, kNameGap = 12, kSizeGap = 8, kInset = 15, kMinLine = 15;
}

std::shared_ptr<KLFileInfoView> KLFileInfoView::create(gfx::Rect frame) {
    auto v = std::make_shared<KLFileInfoView>(frame);
    v->setupViews();
    return v;
}

KLFileInfoView::KLFileInfoView(gfx::Rect frame) : View(frame) {}

void KLFileInfoView::setupViews() {
    auto icon = std::make_shared<ui::ImageView>();
    addSubview(icon);
    auto name = ui::Label::withText("", gfx::Font::systemFont(16), gfx::Color::black());
    name->setNumberOfLines(0);
    name->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(name);
    auto size = ui::Label::withText("", gfx::Font::systemFont(14), gfx::Color::rgb(128, 128, 128));
    size->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(size);
    fileTypeView_ = icon;
    nameLabel_ = name;
    sizeLabel_ = size;
}

void KLFileInfoView::configIconNameSize(gfx::ImagePtr icon, const std::string& name, const std::string& size) {
    if (auto v = fileTypeView()) v->setImage(std::move(icon));
    if (auto l = nameLabel()) l->setText(name);
    if (auto l = sizeLabel()) l->setText(size);
    setNeedsLayout();
}

// For example, width 300 gives labels 270 wide; a name 20 high and a size 17 high give 60 + 12 +
// 20 + 8 + 17 = 117. A missing label counts as 15.
double KLFileInfoView::heightForWidth(double width) const {
    const double lw = std::max(0.0, width - 2 * kInset);
    auto name = nameLabel();
    auto size = sizeLabel();
    const double nh = name ? std::max(kMinLine, name->sizeThatFits({lw, 1e6}).height) : kMinLine;
    const double sh = size ? std::max(kMinLine, size->sizeThatFits({lw, 1e6}).height) : kMinLine;
    return kIcon + kNameGap + nh + kSizeGap + sh;
}

// If any subview is gone, none is placed.
void KLFileInfoView::layoutSubviews() {
    View::layoutSubviews();
    const double w = bounds().width();
    const double lw = std::max(0.0, w - 2 * kInset);
    auto icon = fileTypeView();
    auto name = nameLabel();
    auto size = sizeLabel();
    if (!icon || !name || !size) return;
    icon->setFrame({(w - kIcon) / 2, 0, kIcon, kIcon});
    const double nh = std::max(kMinLine, name->sizeThatFits({lw, 1e6}).height);
    name->setFrame({kInset, kIcon + kNameGap, lw, nh});
    const double sh = std::max(kMinLine, size->sizeThatFits({lw, 1e6}).height);
    size->setFrame({kInset, bounds().height() - sh, lw, sh});
}
