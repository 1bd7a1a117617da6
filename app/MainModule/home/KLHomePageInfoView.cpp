/*
 * Builds the dashboard header and fills it from the current account. setupViews lays out, top to
 * bottom, the avatar with its edit badge, the name, the level label and a row of four equal figure
 * cells. A clear area over the upper part and each cell forward their taps to the tap methods,
 * which call the optional blocks. The labels are held as weak pointers, so reloadData skips any
 * that are gone. With no signed-in account, reloadData shows empty texts, "0" and bare amounts
 * instead.
 */
#include "KLHomePageInfoView.h"

#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "UIColor+Theme.h"
#include "UIFont+CustomFont.h"
#include "KLLocalizedString.h"
#include "kits/KLCalculateHelper.h"
#include "ui/GestureRecognizer.h"
#include "ui/Layout.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"

namespace {

using ui::LayoutAttribute;

// Uses the app's custom face when UIFont provides it, else the system font of the same size;
// boldFont below does the same with the bold faces.
gfx::Font regularFont(double size) { return UIFont::kzRegularOfSize(size).value_or(gfx::Font::systemFont(size)); }
gfx::Font boldFont(double size) {
    return UIFont::kzBoldOfSize(size).value_or(gfx::Font::boldSystemFont(size));
}

// "1234.5" in the regular face and "CNY" in bold right after it.
gfx::AttributedString amountText(const std::optional<std::string>& text) {
    gfx::TextAttributes number;
    number.font = regularFont(19);
    gfx::TextAttributes unit;
    unit.font = boldFont(13);
    // A missing amount is formatted from "", and "CNY" is appended in every case, so the label
    // never ends up without its unit.
    gfx::AttributedString s(KLCalculateHelper::formatFloat(text.value_or("")), number);
    s.append("CNY", unit);
    return s;
}

}  // namespace

double KLHomePageInfoView::figureCellWidth(double screenWidth) {
    // The width is rounded up after a single-precision multiply. For example, 375 gives 93.75,
    // which becomes 94; four cells then cover 376 points, one past the screen.
    return static_cast<double>(std::ceil(static_cast<float>(screenWidth) * 0.25f));
}

// The whole subtree is built here, so reloadData can fill the labels as soon as the view exists.
KLHomePageInfoView::KLHomePageInfoView(gfx::Rect frame) : ui::View(frame) { setupViews(); }

void KLHomePageInfoView::setupViews() {
    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setBackgroundColor(UIColor::commonBackgroundColor());
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Half of the 100-point side set below, which draws the avatar as a circle.
    avatar->setCornerRadius(50);
    avatar->setClipsToBounds(true);
    avatar->setBorderColor(gfx::Color::clear());
    addSubview(avatar);
    ui::Layout::make(avatar, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(*this).offset(17);
        m.centerX().equalTo(*this);
        m.size().equalTo(gfx::Size{100, 100});
    });
    avatarView_ = avatar;

    auto edit = std::make_shared<ui::ImageView>(gfx::Image::named("icon_mine_userinfo_edit"));
    addSubview(edit);
    ui::Layout::make(edit, [&](ui::ConstraintMaker& m) {
        // The badge overlaps the avatar's lower-right corner, 5 points in from its right edge.
        m.bottom().equalTo(avatar);
        m.right().equalTo(avatar).offset(-5);
        m.size().equalTo(gfx::Size{26, 26});
    });

    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::boldSystemFont(24));
    name->setTextColor(UIColor::textBlackColor());
    name->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(name);
    ui::Layout::make(name, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(avatar, LayoutAttribute::Bottom).offset(14);
        m.left().equalTo(*this).offset(16);
        m.right().equalTo(*this).offset(-16);
        m.height().equalTo(27.0);
    });
    nameLabel_ = name;

    auto level = std::make_shared<ui::Label>();
    level->setFont(gfx::Font::systemFont(13));
    level->setTextColor(UIColor::textDarkGrayColor());
    level->setTextAlignment(gfx::TextAlignment::Center);
    level->setText("当前等级A级");
    // A border of one physical pixel: at scale 3 it is about 0.33 points wide.
    level->setBorderWidth(1 / ui::Screen::main().scale());
    level->setBorderColor(UIColor::textDarkGrayColor());
    level->setCornerRadius(10);
    level->setClipsToBounds(true);
    addSubview(level);
    ui::Layout::make(level, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(name, LayoutAttribute::Bottom).offset(7);
        m.centerX().equalTo(*this);
        m.size().equalTo(gfx::Size{95, 20});
    });
    levelLabel_ = level;

    // Added after the avatar, name and level label, so it lies above them. It spans from the
    // avatar's top to 5 points below the level label and is 200 wide, and any tap on it reaches
    // clickUserInfoView.
    auto tapArea = std::make_shared<ui::View>();
    tapArea->setBackgroundColor(gfx::Color::clear());
    tapArea->addGestureRecognizer(ui::makeGesture<ui::TapGestureRecognizer>([this](auto&) { clickUserInfoView(); }));
    addSubview(tapArea);
    ui::Layout::make(tapArea, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(avatar);
        m.bottom().equalTo(level, LayoutAttribute::Bottom).offset(5);
        m.width().equalTo(200.0);
        m.centerX().equalTo(*this);
    });

    // Sized from the main screen at construction time, not from this view's bounds.
    const double w = figureCellWidth(ui::Screen::main().bounds().width());
    const char* titles[] = {"服务人数", "服务时长", "服务收入", "待提余额"};
    // The three arrays are matched by index: entry i gives the title, the member that receives the
    // value label and the tap handler of cell i.
    std::weak_ptr<ui::Label>* values[] = {&serviceCountLabel_, &serviceDurationLabel_, &serviceEarnLabel_, &balanceLabel_};
    void (KLHomePageInfoView::*taps[])() = {&KLHomePageInfoView::tapCollectView, &KLHomePageInfoView::tapHistoryView,
                                           &KLHomePageInfoView::tapRecommandView, &KLHomePageInfoView::tapInviteView};
    std::shared_ptr<ui::View> previous;
    for (int i = 0; i < 4; ++i) {
        auto cell = std::make_shared<ui::View>();
        auto tap = taps[i];
        cell->addGestureRecognizer(ui::makeGesture<ui::TapGestureRecognizer>([this, tap](auto&) { (this->*tap)(); }));
        addSubview(cell);
        ui::Layout::make(cell, [&](ui::ConstraintMaker& m) {
            m.width().equalTo(w);
            m.height().equalTo(71.0);
            // The first cell fixes the row: it is pinned to the left, 18 below the level label,
            // and 10 above this view's bottom, so the row's 71-point height sets the header's
            // height. Each later cell follows its predecessor's right edge and shares the first
            // cell's top.
            if (!previous) {
                m.left().equalTo(*this);
                m.top().equalTo(level, LayoutAttribute::Bottom).offset(18);
                m.bottom().equalTo(*this).offset(-10);
            } else {
                m.left().equalTo(previous, LayoutAttribute::Right);
                // cells_ is not empty here, because every earlier iteration pushes its cell at the
                // end.
                m.top().equalTo(cells_.front().lock());
            }
        });
        auto value = std::make_shared<ui::Label>();
        value->setFont(regularFont(19));
        value->setTextColor(UIColor::textBlackColor());
        value->setTextAlignment(gfx::TextAlignment::Center);
        // A long figure (a large amount) draws smaller rather than losing digits to "…".
        value->setAdjustsFontSizeToFitWidth(true);
        // At 19 points, the text can shrink to no smaller than 9.5.
        value->setMinimumScaleFactor(0.5);
        cell->addSubview(value);
        // Inset within the cell, so that a figure as wide as its cell keeps clear of its
        // neighbour and of the screen's edge (four cells rounded up reach a point past it).
        ui::Layout::make(value, [&](ui::ConstraintMaker& m) {
            m.top().equalTo(cell).offset(18);
            // With a 94-point cell, the 6-point inset on each side leaves 82 points for the
            // figure.
            m.left().equalTo(cell).offset(kFigureValueInset);
            m.right().equalTo(cell).offset(-kFigureValueInset);
            m.height().equalTo(22.0);
        });
        auto title = std::make_shared<ui::Label>();
        title->setFont(gfx::Font::systemFont(13));
        title->setTextColor(UIColor::textDarkGrayColor());
        title->setTextAlignment(gfx::TextAlignment::Center);
        title->setText(KLLocalizedString(titles[i]));
        // A quarter of the screen is short for some English and Thai titles: they draw
        // smaller rather than end in "…", and keep the figure's inset, clear of their
        // neighbours and of the screen's edge.
        title->setAdjustsFontSizeToFitWidth(true);
        // At 13 points, titles shrink to no smaller than 9.1.
        title->setMinimumScaleFactor(0.7);
        cell->addSubview(title);
        ui::Layout::make(title, [&](ui::ConstraintMaker& m) {
            m.top().equalTo(value, LayoutAttribute::Bottom).offset(8);
            m.left().equalTo(cell).offset(kFigureValueInset);
            m.right().equalTo(cell).offset(-kFigureValueInset);
            m.height().equalTo(17.0);
        });
        *values[i] = value;
        // The cell is pushed only after its constraints are made, so front() in the next pass
        // always refers to the first cell.
        cells_.push_back(cell);
        previous = cell;
    }
}

void KLHomePageInfoView::reloadData() {
    auto account = KLAccountManager::currentAccount();
    // The level label is hidden again on every reload, whatever the account holds.
    if (auto level = levelLabel()) level->setHidden(true);
    if (auto avatar = avatarView())
        ui::setImageWithURL(*avatar, account ? account->avatarUrl().value_or("") : "",
                            gfx::Image::named("icon_common_avatar_boy"));
    if (auto name = nameLabel()) name->setText(account ? account->nickname().value_or("") : "");
    if (auto count = serviceCountLabel()) count->setText(std::to_string(account ? account->serviceNumber() : 0));
    if (auto duration = serviceDurationLabel())
        duration->setText(account ? account->serviceDuration().value_or("") : "");
    if (auto earn = serviceEarnLabel()) {
        earn->setAttributedText(amountText(account ? account->serviceIncome() : std::nullopt));
        // The attributed text from amountText carries no paragraph style, so centring is applied
        // again once it has been assigned.
        earn->setTextAlignment(gfx::TextAlignment::Center);
    }
    if (auto balance = balanceLabel()) {
        balance->setAttributedText(amountText(account ? account->balance() : std::nullopt));
        balance->setTextAlignment(gfx::TextAlignment::Center);
    }
}
