/*
 * Builds a section title view: a left-aligned 11-point black label, inset 16 points from the left
 * edge and as tall as the view.
 */
#include "DVEmojiFaceHeadView.h"

#include "graphics/Font.h"

DVEmojiFaceHeadView::DVEmojiFaceHeadView(gfx::Rect frame) : ui::CollectionReusableView(frame) {
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Left);
    titleLabel_->setTextColor(gfx::Color::black());
    titleLabel_->setFont(gfx::Font::systemFont(11));
    addSubview(titleLabel_);
}

void DVEmojiFaceHeadView::setTitleS(std::string title) {
    titleS_ = std::move(title);
    titleLabel_->setText(titleS_);
}

void DVEmojiFaceHeadView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const gfx::Rect b = bounds();
    // The width is clamped at zero, so a view narrower than the 16-point inset gets an empty label
    // instead of a negative width.
    titleLabel_->setFrame({16, 0, std::max(0.0, b.width() - 16), b.height()});
}
