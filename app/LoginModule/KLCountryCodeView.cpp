/*
 * Builds the country-code view through create, which constructs it and then runs setup. setup must
 * run only once the object is owned by a shared_ptr, because it takes a weak reference to itself
 * for the tap handler. The view keeps only weak references to its label and separator line, which
 * its subview list holds. layoutSubviews places both on every layout pass.
 */
#include "KLCountryCodeView.h"

#include "UIColor+Theme.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

KLCountryCodeView::KLCountryCodeView(gfx::Rect frame) : ui::View(frame) {}

std::shared_ptr<KLCountryCodeView> KLCountryCodeView::create(gfx::Rect frame) {
    auto view = std::make_shared<KLCountryCodeView>(frame);
    view->setup();
    return view;
}

void KLCountryCodeView::setup() {
    auto label = std::make_shared<ui::Label>();
    label->setTextColor(UIColor::colorWithHexString("#44C05A"));
    label->setFont(gfx::Font::systemFont(18));
    label->setAdjustsFontSizeToFitWidth(true);
    addSubview(label);
    codeLabel_ = label;
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(UIColor::tableViewSeparatorColor());
    addSubview(line);
    separator_ = line;
    // Weak, so the recognizer, which the view holds, does not keep the view alive through its own
    // handler; a tap with no block set does nothing.
    std::weak_ptr<KLCountryCodeView> weak = sharedAs<KLCountryCodeView>();
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        auto self = weak.lock();
        if (self && self->tapCodeBlock_) self->tapCodeBlock_();
    }));
}

void KLCountryCodeView::configText(const std::string& text) {
    if (auto label = codeLabel()) label->setText(text);
}

void KLCountryCodeView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    // The label fills the whole view and may shrink its 18 pt font to fit the width.
    if (auto label = codeLabel()) label->setFrame(gfx::Rect(0, 0, b.width(), b.height()));
    const double pixel = 1.0 / ui::Screen::main().scale();
    // A one-pixel vertical line, 23 pt tall, centred and flush with the right edge: on a 3x screen
    // it is 1/3 pt wide at x = width - 1/3, and on a 47 pt view its top is at (47 - 23) / 2 = 12.
    if (auto line = separator_.lock()) line->setFrame(gfx::Rect(b.width() - pixel, (b.height() - 23) / 2, pixel, 23));
}
