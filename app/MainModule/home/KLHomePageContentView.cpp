/*
 * Lays out a white rounded card, inset 20 points on each side, holding two caption-and-value
 * pairs, and fills the values from the current account on reloadData. The labels are held weakly,
 * so reloadData skips any that are gone. The status label's bottom pin to the card gives the card
 * its height.
 */
#include "KLHomePageContentView.h"

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "ui/Layout.h"

namespace {

using ui::LayoutAttribute;

std::shared_ptr<ui::Label> makeLabel(const gfx::Font& font, gfx::Color color) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(font);
    l->setTextColor(color);
    return l;
}

}  // namespace

// The subviews exist as soon as the view is made, so reloadData can be called at once.
KLHomePageContentView::KLHomePageContentView(gfx::Rect frame) : ui::View(frame) { setupViews(); }

void KLHomePageContentView::setupViews() {
    auto card = std::make_shared<ui::View>();
    card->setBackgroundColor(gfx::Color::white());
    card->setCornerRadius(15);
    card->setClipsToBounds(true);
    card->setBorderColor(gfx::Color::clear());
    addSubview(card);
    ui::Layout::make(card, [&](ui::ConstraintMaker& m) {
        m.top().left().equalTo(*this).offset(20);
        m.right().bottom().equalTo(*this).offset(-20);
    });
    containerView_ = card;

    auto languageTitle = makeLabel(gfx::Font::systemFont(15), UIColor::textDarkGrayColor());
    languageTitle->setText(KLLocalizedString("服务语言"));
    card->addSubview(languageTitle);
    ui::Layout::make(languageTitle, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(card).offset(32);
        m.left().equalTo(card).offset(20);
        m.height().equalTo(19.0);
    });

    auto language = makeLabel(gfx::Font::boldSystemFont(17), UIColor::textBlackColor());
    card->addSubview(language);
    ui::Layout::make(language, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(languageTitle, LayoutAttribute::Bottom).offset(10);
        m.left().equalTo(languageTitle);
        m.height().equalTo(23.0);
    });
    languageLabel_ = language;

    auto statusTitle = makeLabel(gfx::Font::systemFont(15), UIColor::textDarkGrayColor());
    statusTitle->setText(KLLocalizedString("当前状态"));
    card->addSubview(statusTitle);
    ui::Layout::make(statusTitle, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(language, LayoutAttribute::Bottom).offset(38);
        m.left().equalTo(languageTitle);
        m.height().equalTo(19.0);
    });

    auto status = makeLabel(gfx::Font::boldSystemFont(17), UIColor::buttonNormalBackgroundColor());
    card->addSubview(status);
    ui::Layout::make(status, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(statusTitle, LayoutAttribute::Bottom).offset(10);
        m.left().equalTo(languageTitle);
        m.height().equalTo(23.0);
        // Example: this pin closes a chain of 32 + 19 + 10 + 23 + 38 + 19 + 10 + 23 + 31 = 205
        // points, the card's height; with its insets the panel is 245 tall.
        m.bottom().equalTo(card).offset(-31);
    });
    statusLabel_ = status;
}

void KLHomePageContentView::reloadData() {
    // The language text is fixed and does not come from the account.
    if (auto language = serviceLanguageContentLabel()) language->setText("中文 ⥩ 泰语");
    auto account = KLAccountManager::currentAccount();
    // Orders count as taken only when an account exists and its status is 1; with no account the
    // label reads as stopped, in red.
    const bool taking = account && static_cast<int64_t>(account->serviceStatus()) == 1;
    if (auto status = statusContentLabel()) {
        status->setText(KLLocalizedString(taking ? "正在接单" : "停止接单"));
        status->setTextColor(taking ? UIColor::buttonNormalBackgroundColor() : UIColor::textRedColor());
    }
}
