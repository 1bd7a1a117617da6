#include "KLAboutFooterView.h"

#include <cmath>
#include <ctime>

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"

KLAboutFooterView::KLAboutFooterView(gfx::Rect frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::white());
    label_ = std::make_shared<ui::Label>();
    label_->setFont(gfx::Font::systemFont(12));
    label_->setTextColor(UIColor::textDarkGrayColor());
    label_->setTextAlignment(gfx::TextAlignment::Center);
    label_->setText(copyrightText());
    addSubview(label_);
}

std::string KLAboutFooterView::copyrightText() {
    // The year is fixed when the view is built; a view still alive after the new year shows the
    // old one.
    const std::time_t now = static_cast<std::time_t>(fnd::Clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char year[8];
    // Eight bytes hold a four-digit year and its terminator.
    std::strftime(year, sizeof year, "%Y", &local);
    return KLLocalizedString("Vesparin") + " " + KLLocalizedString("版权所有") + " © " + year;
}

double KLAboutFooterView::preferredHeight() const {
    // A label 14.3 high rounds up to 15, so the strip is 15 + 15 + 15 = 45.
    return 15 + std::ceil(label_->intrinsicContentSize().height) + 15;
}

gfx::Size KLAboutFooterView::intrinsicContentSize() const { return {ui::kNoIntrinsicMetric, preferredHeight()}; }

void KLAboutFooterView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Same 15-point top and rounded height as preferredHeight, so the label fills the strip's
    // middle across its full width.
    label_->setFrame({0, 15, bounds().width(), std::ceil(label_->intrinsicContentSize().height)});
}
