#pragma once
// The reminder button for mentions (kind 1 "@我", 2 "全体成员", 3 "回复了我": the
// contact's avatar, the text and a jump arrow) and for new messages (any other kind: "%d条新消息"
// with the count capped at 999).
#include <cstdint>
#include <memory>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KLContactItem;
class KLMessageItem;

class DVATRemindView : public ui::Button {
public:
    DVATRemindView(gfx::Rect frame, int64_t type, const std::shared_ptr<KLContactItem>& user, int64_t num);
    static std::shared_ptr<DVATRemindView> initWithFrameTypeUserNum(gfx::Rect frame, int64_t type,
                                                                    const std::shared_ptr<KLContactItem>& user, int64_t num);

    std::shared_ptr<KLMessageItem> message;

    // The avatar of the mention kinds; null for the count kind.
    const std::shared_ptr<ui::ImageView>& avatarView() const { return avatarView_; }
    const std::shared_ptr<ui::Label>& titleLabelView() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }

private:
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> arrowView_;
};
