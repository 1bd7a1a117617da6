/*
 * Builds a text row from three weakly held subviews: title, value label and arrow image.
 * configCell chooses the title key, the value and the arrow's visibility from the row kind, then
 * requests layout; layoutSubviews sizes the title to its text and gives the value whatever width
 * is left before the arrow.
 */
#include "KLUserInfoSetNameCell.h"

#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"

KLUserInfoSetNameCell::KLUserInfoSetNameCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(17));
    title->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto content = std::make_shared<ui::Label>();
    content->setFont(gfx::Font::systemFont(17));
    content->setTextColor(UIColor::textDarkGrayColor());
    content->setTextAlignment(gfx::TextAlignment::Right);
    // Beside a long English or Thai title a value (the service hours) may not fit on one
    // line: it wraps rather than end in "…".
    content->setNumberOfLines(0);
    contentView()->addSubview(content);
    contentLabel_ = content;
    auto arrow = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_cell_indicator_lightgray"));
    contentView()->addSubview(arrow);
    accessory_ = arrow;
}

void KLUserInfoSetNameCell::configCell(uint64_t kind) {
    auto title = titleLabel();
    auto content = contentLabel();
    auto arrow = mAccessoryView();
    // Returns early if any subview is gone or the kind is outside 1 to 7, leaving the cell's
    // previous content.
    if (!title || !content || !arrow || kind < 1 || kind > 7) return;
    auto account = KLAccountManager::currentAccount();
    std::string t, v;
    bool arrowShown = false;
    switch (kind) {
        case 1:
            t = "姓名";
            v = account ? account->nickname().value_or("") : "";
            arrowShown = true;
            break;
        case 2: {
            t = "性别";
            // Gender 1 shows 男, 2 shows 女, and anything else, including no account, shows 未设置.
            const uint64_t g = account ? static_cast<uint64_t>(account->gender()) : 0;
            v = KLLocalizedString(g == 1 ? "男" : g == 2 ? "女" : "未设置");
            arrowShown = true;
            break;
        }
        case 3:
            t = "服务语言";
            // The service language and hours are fixed values, not read from the account; the
            // hours string is not localized.
            v = KLLocalizedString("中文 ⥩ 泰语");
            break;
        case 4:
            t = "服务时间";
            v = "08:00-10:00；13:00-16:00";
            break;
        case 5:
            t = "语言设置";
            v = KLLocalizedHelper::currentLanguageForDisplay();
            arrowShown = true;
            break;
        case 6:
            // Kinds 3, 4 and 6 show no arrow; kind 6 also has no value.
            t = "关于我们";
            break;
        case 7:
            t = "隐私政策";
            arrowShown = true;
            break;
        default:
            break;
    }
    // The title is localized at each configuration, so reused cells pick up a language switch; the
    // value is shown as given.
    title->setText(KLLocalizedString(t));
    content->setText(v);
    arrow->setHidden(!arrowShown);
    // Layout is requested because the title's width changes with its text.
    setNeedsLayout();
}

void KLUserInfoSetNameCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    auto arrow = mAccessoryView();
    // Example for width 375: the arrow is {349, 27, 6, 12} in the 66-high row; a title 34 wide
    // ends at 54, so the value runs from 66 to 343, 277 wide.
    const double arrowX = b.width() - 20 - 6;
    if (arrow) arrow->setFrame({arrowX, (b.height() - 12) / 2, 6, 12});
    auto title = titleLabel();
    double titleRight = 20;
    if (title) {
        const double w = std::ceil(title->intrinsicContentSize().width);
        // y 23 with height 20 centres the title in the 66-high row.
        title->setFrame({20, 23, w, 20});
        titleRight = 20 + w;
    }
    if (auto content = contentLabel()) {
        const double right = arrowX - 6;
        const double left = titleRight + 12;
        const double w = std::max(0.0, right - left);
        // The value's height follows its wrapped text at that width but is capped at the row
        // height, then centred vertically.
        const double h = std::min(b.height(), std::ceil(content->intrinsicContentSizeForWidth(w).height));
        content->setFrame({left, (b.height() - h) / 2, w, h});
    }
}
