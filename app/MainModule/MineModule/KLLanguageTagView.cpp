/*
 * Builds the language switcher's three buttons and two grey separators, lays them out from the
 * right edge, and turns taps into choose calls that move the selection and report the type.
 * reloadLanguageView syncs the selection from KLLocalizedHelper without reporting anything.
 */
#include "KLLanguageTagView.h"

#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "kits/KLLocalizedHelper.h"
#include "ui/Label.h"
#include "ui/Screen.h"

KLLanguageTagView::KLLanguageTagView(gfx::Rect frame) : ui::View(frame) { commonInit(); }

void KLLanguageTagView::commonInit() {
    // The titles read the same in every language: they are never localised.
    const char* titles[] = {"中文", "English", "ไทย"};
    std::shared_ptr<ui::Button> buttons[3];
    for (int i = 0; i < 3; ++i) {
        auto b = ui::Button::create(ui::ButtonType::Custom);
        b->setBackgroundColor(gfx::Color::clear());
        b->setTitle(std::string(titles[i]));
        b->setTitleColor(UIColor::textBlackColor());
        // Titles are black normally and take the theme's button colour when selected, which is how
        // the current language is shown.
        b->setTitleColor(UIColor::buttonNormalBackgroundColor(), ui::ControlStateSelected);
        b->titleLabel()->setFont(gfx::Font::systemFont(12));
        addSubview(b);
        buttons[i] = b;
    }
    chinaBtn_ = buttons[0];
    englishBtn_ = buttons[1];
    thaiBtn_ = buttons[2];
    // Each button maps to its type by position: Chinese 0, English 1, Thai 2.
    buttons[0]->addTarget([this](ui::Control&) { clickChinaBtn(); }, ui::TouchUpInside);
    buttons[1]->addTarget([this](ui::Control&) { clickEnglishBtn(); }, ui::TouchUpInside);
    buttons[2]->addTarget([this](ui::Control&) { clickThaiBtn(); }, ui::TouchUpInside);
    for (auto* line : {&leftLine_, &rightLine_}) {
        *line = std::make_shared<ui::View>();
        (*line)->setBackgroundColor(UIColor::colorWithHexString("#CFD1CF"));
        addSubview(*line);
    }
}

void KLLanguageTagView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double w = kButtonWidth, h = b.height();
    // The buttons are anchored to the right edge whatever the view's width. At width 168, Chinese
    // spans 112 to 168, English 56 to 112 and Thai 0 to 56.
    if (auto c = chinaBtn()) c->setFrame({b.width() - w, 0, w, h});
    if (auto e = englishBtn()) e->setFrame({b.width() - 2 * w, 0, w, h});
    if (auto t = thaiBtn()) t->setFrame({b.width() - 3 * w, 0, w, h});
    // The separators are one device pixel wide and 13 high, centred vertically. On a 2x screen the
    // left one spans 55.5 to 56 and the right one starts at 112, so they sit against both sides of
    // English.
    const double px = 1.0 / ui::Screen::main().scale();
    const double englishLeft = b.width() - 2 * w, englishRight = b.width() - w;
    rightLine_->setFrame({englishRight, (h - 13) / 2, px, 13});
    leftLine_->setFrame({englishLeft - px, (h - 13) / 2, px, 13});
}

void KLLanguageTagView::reloadLanguageView() {
    const int type = KLLocalizedHelper::currentLanguageType();
    if (auto c = chinaBtn()) c->setSelected(type != 1 && type != 2);
    if (auto e = englishBtn()) e->setSelected(type == 1);
    if (auto t = thaiBtn()) t->setSelected(type == 2);
}

void KLLanguageTagView::choose(uint64_t type) {
    std::shared_ptr<ui::Button> buttons[] = {chinaBtn(), englishBtn(), thaiBtn()};
    auto& tapped = buttons[type];
    if (!tapped || tapped->isSelected()) return;
    // The selection changes before the block runs, so the block sees the new button already
    // selected.
    for (uint64_t i = 0; i < 3; ++i)
        if (buttons[i]) buttons[i]->setSelected(i == type);
    if (changeLanguageBlock) changeLanguageBlock(type);
}

void KLLanguageTagView::clickChinaBtn() { choose(0); }
void KLLanguageTagView::clickEnglishBtn() { choose(1); }
void KLLanguageTagView::clickThaiBtn() { choose(2); }
