/*
 * Builds the about header's logo, name, version line and bottom rule once in the constructor, then
 * places them in layoutSubviews on a fixed vertical stack. The stack is 43 points of top margin, a
 * 60-point square logo, 33 points of gap, the name line, 3 points, the version line and 44 points
 * below. preferredHeight adds up the same numbers, so the two must change together or the labels
 * stop fitting the height the header reports.
 */
#include "KLAboutHeaderView.h"

#include <cmath>

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"

namespace {
// Rounds a label's natural height up to whole points, so preferredHeight and layoutSubviews get
// the same value for it.
double lineHeight(const ui::Label& l) { return std::ceil(l.intrinsicContentSize().height); }
}  // namespace

KLAboutHeaderView::KLAboutHeaderView(gfx::Rect frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
    logo_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_about_logo"));
    logo_->setCornerRadius(6);
    logo_->setClipsToBounds(true);
    addSubview(logo_);
    name_ = std::make_shared<ui::Label>();
    name_->setText(KLLocalizedString("Vesparin"));
    name_->setFont(gfx::Font::boldSystemFont(21));
    name_->setTextColor(UIColor::textBlackColor());
    name_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(name_);
    version_ = std::make_shared<ui::Label>();
    version_->setText(KLLocalizedString("版本") + fnd::Bundle::main().shortVersion());
    version_->setFont(gfx::Font::systemFont(16));
    version_->setTextColor(UIColor::textDarkGrayColor());
    version_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(version_);
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(UIColor::tableViewSeparatorColor());
    addSubview(line_);
}

double KLAboutHeaderView::preferredHeight() const {
    // Worked: a 25-point name line and a 19-point version line give 43 + 60 + 33 + 25 + 3 + 19 +
    // 44 = 227.
    return 43 + 60 + 33 + lineHeight(*name_) + 3 + lineHeight(*version_) + 44;
}

void KLAboutHeaderView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = bounds().width();
    logo_->setFrame({(w - 60) / 2, 43, 60, 60});
    const double nameH = lineHeight(*name_);
    name_->setFrame({0, 43 + 60 + 33, w, nameH});
    version_->setFrame({0, 43 + 60 + 33 + nameH + 3, w, lineHeight(*version_)});
    // The rule is 0.5 high on the bottom edge, inset 37 on each side; max keeps its width at zero
    // when the header is under 74 points wide.
    line_->setFrame({37, bounds().height() - 0.5, std::max(0.0, w - 74), 0.5});
}
