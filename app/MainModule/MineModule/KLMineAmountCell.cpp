/*
 * Draws the balance card: a label reading the localized "余额" followed by "：<amount>CNY", and a
 * gradient "充值" button at the right. The constructor builds both views once. reloadAmountCell
 * reads the current account and rebuilds the label's text, and layoutSubviews places the button
 * and the label. Taps on the button go through clickChargeBtn to chargeClickBlock, which the owner
 * sets.
 */
#include "KLMineAmountCell.h"

#include <cmath>
#include <cstdlib>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "UIFont+CustomFont.h"
#include "kits/KLCalculateHelper.h"

KLMineAmountCell::KLMineAmountCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(gfx::Color::white());
    contentView()->setBackgroundColor(gfx::Color::clear());
    // The cell is rounded to 15 and clipped, so the whole card, contents included, keeps round
    // corners.
    setCornerRadius(15);
    setClipsToBounds(true);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(17));
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto charge = std::make_shared<KLGradientButton>();
    charge->setTitle(KLLocalizedString("充值"));
    charge->titleLabel()->setFont(gfx::Font::systemFont(13));
    charge->setMCornerRadius(13);
    charge->addTarget([this](ui::Control&) { clickChargeBtn(); }, ui::TouchUpInside);
    contentView()->addSubview(charge);
    chargeBtn_ = charge;
}

void KLMineAmountCell::reloadAmountCell() {
    // The button title is set again on each reload, so a reload after a language change shows the
    // new localization.
    if (auto b = chargeBtn()) b->setTitle(KLLocalizedString("充值"));
    auto title = titleLabel();
    if (!title) return;
    auto account = KLAccountManager::currentAccount();
    // No account, or an account without a balance, reads as 0; strtof also gives 0 for text it
    // can't parse.
    const float balance = account ? std::strtof(account->balance().value_or("0").c_str(), nullptr) : 0.0f;
    char amount[64];
    // The text is written into a 64-byte buffer, and snprintf cuts longer text short rather than
    // writing past the buffer.
    std::snprintf(amount, sizeof amount, "：%sCNY", KLCalculateHelper::formatFloat(balance).c_str());
    gfx::TextAttributes head;
    head.font = gfx::Font::boldSystemFont(17);
    head.foregroundColor = UIColor::textBlackColor();
    gfx::TextAttributes tail;
    // Falls back to the bold system font when the custom font isn't available.
    tail.font = UIFont::kzBoldOfSize(17).value_or(gfx::Font::boldSystemFont(17));
    tail.foregroundColor = UIColor::textBlackColor();
    gfx::AttributedString text(KLLocalizedString("余额"), head);
    text.append(amount, tail);
    title->setAttributedText(text);
    setNeedsLayout();
}

void KLMineAmountCell::clickChargeBtn() {
    if (chargeClickBlock) chargeClickBlock();
}

void KLMineAmountCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // The button is 51 x 26, sits 20 from the right and is centred vertically: in a 335 x 66
    // content view it lands at x 264, y 20.
    if (auto c = chargeBtn()) c->setFrame({b.width() - 20 - 51, (b.height() - 26) / 2, 51, 26});
    if (auto t = titleLabel()) {
        const double h = std::ceil(t->intrinsicContentSize().height);
        // The label takes the width left of the button and a 10 gap: 335 − 20 − 20 − 51 − 10 =
        // 234, and never less than 0.
        t->setFrame({20, (b.height() - h) / 2, std::max(0.0, b.width() - 20 - 20 - 51 - 10), h});
    }
}
