#include "KLChatListCell.h"

#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "kits/KLDateHelper.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"

KLChatListCell::KLChatListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::SwipeTableCell(style, reuseIdentifier) {}

std::shared_ptr<KLChatListCell> KLChatListCell::initWithStyle(ui::TableViewCellStyle style,
                                                              const std::string& reuseIdentifier) {
    auto c = std::make_shared<KLChatListCell>(style, reuseIdentifier);
    c->setupViews();
    return c;
}

void KLChatListCell::setupViews() {
    setAllowsButtonsWithDifferentWidth(true);
    leftSwipeSettings().allowsButtonsWithDifferentWidth = true;
    rightSwipeSettings().allowsButtonsWithDifferentWidth = true;
    setTouchOnDismissSwipe(true);
    auto content = contentView();

    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    avatar->setCornerRadius(6);
    avatar->setClipsToBounds(true);
    content->addSubview(avatar);
    avatarView_ = avatar;
    ui::Layout::make(avatar, [&](ui::ConstraintMaker& m) {
        m.leading().equalToSuperview().offset(15);
        m.centerY().equalToSuperview();
        m.size().equalTo(gfx::Size{48, 48});
    });

    auto date = std::make_shared<ui::Label>();
    date->setFont(gfx::Font::systemFont(11));
    // The theme's readable grey: the light grey is 1.5:1 on the white row.
    date->setTextColor(UIColor::textDarkGrayColor());
    date->setTextAlignment(gfx::TextAlignment::Right);
    content->addSubview(date);
    dateLabel_ = date;

    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::systemFont(17));
    name->setTextColor(UIColor::textBlackColor());
    content->addSubview(name);
    nameLabel_ = name;
    ui::Layout::make(name, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(avatar, ui::LayoutAttribute::Trailing).offset(12);
        m.top().equalToSuperview().offset(13);
        m.trailing().lessThanOrEqualTo(date, ui::LayoutAttribute::Leading).offset(-2);
    });
    ui::Layout::make(date, [&](ui::ConstraintMaker& m) {
        m.trailing().equalToSuperview().offset(-15);
        m.centerY().equalTo(name);
    });

    auto text = std::make_shared<ui::Label>();
    text->setFont(gfx::Font::systemFont(14));
    text->setTextColor(UIColor::textDarkGrayColor());
    text->setNumberOfLines(1);
    text->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    content->addSubview(text);
    contentLabel_ = text;
    ui::Layout::make(text, [&](ui::ConstraintMaker& m) {
        contentLeading_ = m.leading().equalTo(avatar, ui::LayoutAttribute::Trailing).offset(12).constraint();
        contentTrailing_ = m.trailing().equalToSuperview().offset(-15).constraint();
        m.bottom().equalToSuperview().offset(-13);
        m.height().equalTo(18);
    });
    // The bubble sits at a fixed place at the row's right.
    bombButton();
}

const std::shared_ptr<ui::ImageView>& KLChatListCell::sendStateView() {
    if (!sendStateView_) {
        sendStateView_ = std::make_shared<ui::ImageView>();
        sendStateView_->setHidden(true);
        contentView()->addSubview(sendStateView_);
        ui::Layout::make(sendStateView_, [&](ui::ConstraintMaker& m) {
            m.leading().equalTo(avatarView(), ui::LayoutAttribute::Trailing).offset(12);
            m.bottom().equalToSuperview().offset(-15);
            m.size().equalTo(gfx::Size{15, 15});
        });
    }
    return sendStateView_;
}

const std::shared_ptr<ui::View>& KLChatListCell::redPointView() {
    if (!redPointView_) {
        redPointView_ = std::make_shared<ui::View>();
        redPointView_->setBackgroundColor(UIColor::redPointColor());
        redPointView_->setCornerRadius(5);
        redPointView_->setClipsToBounds(true);
        contentView()->addSubview(redPointView_);
        ui::Layout::make(redPointView_, [&](ui::ConstraintMaker& m) {
            m.trailing().equalToSuperview().offset(-15);
            m.centerY().equalTo(contentLabel());
            m.size().equalTo(gfx::Size{10, 10});
        });
    }
    return redPointView_;
}

const std::shared_ptr<DVBubbleButton>& KLChatListCell::bombButton() {
    if (!bombButton_) {
        const double x = ui::Screen::main().bounds().width() - 15 - 14;
        bombButton_ = DVBubbleButton::initWithLocationCenter({x, 48}, 18, 0, nullptr);
        bombButton_->switchBubbleBlueColor(false);
        contentView()->addSubview(bombButton_);
    }
    return bombButton_;
}

void KLChatListCell::configForChatItem(const KLChatListItem& item) {
    configBgColorForItem(item);
    configAvatorAndNameForItem(item);
    configContentAndDateForItem(item);
    configSendStateForItem(item);
    configUnReadCountForItem(item);
}

void KLChatListCell::configBgColorForItem(const KLChatListItem& item) {
    const gfx::Color bg = item.sort() ? UIColor::colorWithHexString("F6F6F6") : gfx::Color::white();
    setBackgroundColor(bg);
    contentView()->setBackgroundColor(bg);
}

void KLChatListCell::configAvatorAndNameForItem(const KLChatListItem& item) {
    const bool notice = item.categoryType() == KLChatListCategoryNotice;
    std::string name = item.nickname().value_or("");
    if (!notice && item.community() && !item.community()->empty()) name += "(" + *item.community() + ")";
    nameLabel()->setText(name);
    auto placeholder = gfx::Image::named(notice ? "icon_avatar_notice" : "icon_avatar_default");
    ui::setImageWithURL(*avatarView(), item.avatarUrl().value_or(""), placeholder);
}

void KLChatListCell::configContentAndDateForItem(const KLChatListItem& item) {
    auto label = contentLabel();
    if (item.remindState() == KLChatUserRemindStateDraft) {
        gfx::TextAttributes red;
        red.font = gfx::Font::systemFont(14);
        red.foregroundColor = UIColor::textRedColor();
        gfx::AttributedString text(KLLocalizedString("[草稿] "), red);
        if (item.content() && !item.content()->empty()) {
            gfx::TextAttributes grey = red;
            grey.foregroundColor = UIColor::textDarkGrayColor();
            text.append(*item.content(), grey);
        }
        label->setAttributedText(text);
    } else {
        label->setAttributedText(std::nullopt);
        label->setText(item.content().value_or(""));
    }
    dateLabel()->setText(KLDateHelper::cellDisplayTime(std::to_string(item.lastMsgTime())));
}

void KLChatListCell::configSendStateForItem(const KLChatListItem& item) {
    contentTrailing_->setConstant(item.unReadCount() > 0 ? -45 : -15);
    const auto& icon = sendStateView();
    const char* image = nullptr;
    if (item.msgStatus() == KLMessageStatusFailed) image = "icon_chatlist_message_status_fail";
    else if (item.msgStatus() == KLMessageStatusSending || item.msgStatus() == KLMessageStatusQueued)
        image = "icon_chatlist_message_status_sending";
    icon->setHidden(image == nullptr);
    if (image) icon->setImage(gfx::Image::named(image));
    contentLeading_->setConstant(image ? 36 : 12);
}

void KLChatListCell::configUnReadCountForItem(const KLChatListItem& item) {
    if (item.categoryType() == KLChatListCategoryNotice) {
        bombButton()->setBagdeNumber(0);
        redPointView()->setHidden(!(item.unReadCount() > 0 || item.markUnRead()));
        return;
    }
    redPointView()->setHidden(true);
    int32_t n = item.unReadCount();
    if (n == 0 && item.markUnRead()) n = 1;
    bombButton()->setBagdeNumber(n);
}
