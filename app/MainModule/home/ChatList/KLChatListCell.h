#pragma once
// One row of the conversation list, 72 high: avatar, name, last message or draft, time,
// the failed/sending icon, and the unread indication (a draggable bubble on conversation
// rows, a red dot on notice rows). A swipeable cell: the list supplies the buttons as its
// swipe delegate. Constraints that follow the item change in place, so a reused row
// takes the new offsets. Main thread.
#include <memory>

#include "DVBubbleButton.h"
#include "KLChatListItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/SwipeTableCell.h"

class KLChatListCell : public ui::SwipeTableCell {
public:
    KLChatListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    static std::shared_ptr<KLChatListCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void configForChatItem(const KLChatListItem& item);
    void configBgColorForItem(const KLChatListItem& item);
    void configAvatorAndNameForItem(const KLChatListItem& item);
    void configContentAndDateForItem(const KLChatListItem& item);
    void configSendStateForItem(const KLChatListItem& item);
    void configUnReadCountForItem(const KLChatListItem& item);

    std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> dateLabel() const { return dateLabel_.lock(); }
    std::shared_ptr<ui::Label> contentLabel() const { return contentLabel_.lock(); }
    // Made on first use.
    const std::shared_ptr<ui::ImageView>& sendStateView();
    const std::shared_ptr<ui::View>& redPointView();
    const std::shared_ptr<DVBubbleButton>& bombButton();
    // The content label's offsets from the avatar's trailing edge and the row's trailing edge.
    double contentLeadingOffset() const { return contentLeading_ ? contentLeading_->constant() : 0; }
    double contentTrailingOffset() const { return contentTrailing_ ? contentTrailing_->constant() : 0; }

private:
    void setupViews();

    std::weak_ptr<ui::ImageView> avatarView_;
    std::weak_ptr<ui::Label> nameLabel_, dateLabel_, contentLabel_;
    std::shared_ptr<ui::ImageView> sendStateView_;
    std::shared_ptr<ui::View> redPointView_;
    std::shared_ptr<DVBubbleButton> bombButton_;
    ui::ConstraintPtr contentLeading_, contentTrailing_;
};
