#include "KLHomePageCallListCell.h"

#include <cmath>
#include <limits>

#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "graphics/Canvas.h"
#include "ui/Layout.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"
#include "ui/ShapeView.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

namespace {
constexpr const char* kCountColor = "#596B91";
}

KLHomePageCallListCell::KLHomePageCallListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setupViews();
}

void KLHomePageCallListCell::setupViews() {
    auto content = contentView();
    content->setBackgroundColor(gfx::Color::clear());
    setBackgroundColor(gfx::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);

    // The card's corners: a mask as wide as the table (the screen less 20 on each side).
    auto mask = std::make_shared<ui::ShapeView>();
    mask->setFillColor(gfx::Color::black());
    setMaskView(mask);

    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    avatar->setCornerRadius(21);
    avatar->setClipsToBounds(true);
    avatar->setBorderColor(gfx::Color::clear());
    content->addSubview(avatar);
    avatarView_ = avatar;
    ui::Layout::make(avatar, [&](ui::ConstraintMaker& m) {
        m.top().equalToSuperview().offset(28);
        m.left().equalToSuperview().offset(20);
        m.bottom().equalToSuperview().offset(-28);
        m.size().equalTo(gfx::Size{42, 42});
    });

    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::boldSystemFont(17));
    name->setTextColor(UIColor::textBlackColor());
    content->addSubview(name);
    nameLabel_ = name;
    ui::Layout::make(name, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(avatar, ui::LayoutAttribute::Top);
        m.left().equalTo(avatar, ui::LayoutAttribute::Right).offset(9);
        m.right().equalToSuperview().offset(-100);
        m.height().equalTo(23);
    });

    auto info = std::make_shared<ui::Label>();
    info->setFont(gfx::Font::systemFont(13));
    info->setTextColor(UIColor::textDarkGrayColor());
    info->setText(KLLocalizedString("请求翻译帮助..."));
    content->addSubview(info);
    infoLabel_ = info;
    ui::Layout::make(info, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(name, ui::LayoutAttribute::Bottom).offset(3);
        m.left().equalTo(name, ui::LayoutAttribute::Left);
        m.height().equalTo(16);
    });

    auto time = std::make_shared<ui::CountdownLabel>();
    time->setTimeFormat("ss");
    time->setTextColor(gfx::colorWithHexString(kCountColor));
    time->setFont(gfx::Font::systemFont(13));
    content->addSubview(time);
    timeLabel_ = time;

    auto unit = std::make_shared<ui::Label>();
    unit->setText("s");
    unit->setTextColor(gfx::colorWithHexString(kCountColor));
    unit->setFont(gfx::Font::systemFont(13));
    content->addSubview(unit);
    unitLabel_ = unit;

    auto accept = ui::Button::create(ui::ButtonType::System);
    accept->setImage(gfx::Image::named("icon_home_callList_accept_normal"), ui::ControlStateNormal);
    accept->addTarget([this](ui::Control&) { clickAcceptBtn(); }, ui::TouchUpInside);
    content->addSubview(accept);
    acceptBtn_ = accept;
    ui::Layout::make(accept, [&](ui::ConstraintMaker& m) {
        m.size().equalTo(gfx::Size{52, 52});
        m.right().equalToSuperview().offset(-10);
        m.centerY().equalToSuperview();
    });
    ui::Layout::make(unit, [&](ui::ConstraintMaker& m) {
        m.right().equalTo(accept, ui::LayoutAttribute::Left).offset(-4);
        m.centerY().equalToSuperview();
    });
    ui::Layout::make(time, [&](ui::ConstraintMaker& m) {
        m.right().equalTo(unit, ui::LayoutAttribute::Left).offset(-1);
        m.centerY().equalToSuperview();
    });
}

void KLHomePageCallListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    if (auto mask = std::dynamic_pointer_cast<ui::ShapeView>(maskView())) {
        const gfx::Rect card{0, 0, ui::Screen::main().bounds().width() - 40, kCardHeight};
        mask->setFrame(bounds());
        gfx::Path path;
        path.addRoundedRect(card, kCornerRadius);
        mask->setPath(std::move(path));
    }
}

int32_t KLHomePageCallListCell::remainingSeconds(const KLHomePageCallListItem& item, double now) {
    const double left = static_cast<double>(item.time) - now + static_cast<double>(item.duration);
    if (!(left > 0)) return 0;
    if (left >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(left));
}

void KLHomePageCallListCell::configList(const std::shared_ptr<KLHomePageCallListItem>& item) {
    item_ = item;
    if (!item) return;
    if (auto avatar = avatarView())
        ui::setImageWithURL(*avatar, item->profile_photo, gfx::Image::named("icon_common_avatar_boy"));
    if (auto name = nameLabel()) name->setText(item->nickname);
    auto time = timeLabel();
    if (!time) return;
    const int32_t remaining = remainingSeconds(*item, fnd::Clock::now());
    time->setCountDownTime(remaining);
    std::weak_ptr<KLHomePageCallListCell> weak = sharedAs<KLHomePageCallListCell>();
    auto ending = [weak](double) {
        auto self = weak.lock();
        if (!self || !self->countDoneBlock) return;
        auto block = self->countDoneBlock;
        block(self->item_);
    };
    if (remaining > 0) {
        time->startWithEndingBlock(ending);
        return;
    }
    // Already past: it ends on the next turn of the main queue, not inside the table's
    // reload that is configuring this row, and only if the row still shows this request.
    time->reset();
    fnd::RunLoop::main().post([weak, item, ending] {
        auto self = weak.lock();
        if (!self || self->item_ != item) return;
        if (auto label = self->timeLabel()) label->startWithEndingBlock(ending);
    });
}

void KLHomePageCallListCell::clickAcceptBtn() {
    if (acceptBlock) {
        auto block = acceptBlock;
        block(item_);
    }
}
