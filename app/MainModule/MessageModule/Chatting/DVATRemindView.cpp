/*
 * Builds a custom button that reminds the user of a mention or of unread new messages. The
 * constructor picks one of two layouts from the kind. It always creates the label and the arrow,
 * and creates the round avatar only for kinds 1 to 3, then adds them as subviews. The static
 * factory only wraps the constructor in shared ownership, and the header's accessors hand out the
 * views made here.
 */
#include "DVATRemindView.h"

#include <algorithm>

#include "KLContactItem.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "graphics/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NetworkImage.h"

DVATRemindView::DVATRemindView(gfx::Rect frame, int64_t type, const std::shared_ptr<KLContactItem>& user, int64_t num)
    : ui::Button(ui::ButtonType::Custom, frame) {
    setBackgroundImage(gfx::Image::named("icon_chat_remind_at_normal"), ui::ControlStateNormal);
    setBackgroundImage(gfx::Image::named("icon_chat_remind_at_high"), ui::ControlStateHighlighted);
    // A drag on the button goes nowhere (it does not scroll the chat under it).
    addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([](ui::GestureRecognizer&) {}));
    const double width = frame.width();
    titleLabel_ = std::make_shared<ui::Label>();
    arrowView_ = std::make_shared<ui::ImageView>();
    // Kinds 1 to 3 get the avatar layout. Every other value, including zero and negatives, falls
    // to the count layout.
    if (type >= 1 && type <= 3) {
        avatarView_ = std::make_shared<ui::ImageView>(gfx::Rect{5, 5, 30, 30});
        avatarView_->setBackgroundColor(gfx::Color::white());
        avatarView_->setBorderColor(gfx::Color::clear());
        avatarView_->setBorderWidth(0.5);
        avatarView_->setCornerRadius(15);
        avatarView_->setClipsToBounds(true);
        // With no user or no avatar URL, the image view is asked to load an empty URL and keeps
        // its white background.
        ui::setImageWithURL(*avatarView_, user && user->avatarUrl() ? *user->avatarUrl() : "");
        addSubview(avatarView_);
        const char* text = type == 1 ? "@我" : type == 2 ? "全体成员" : "回复了我";
        // Kind 1 keeps a fixed 35-point label. Kinds 2 and 3 scale with the frame: for a 200-point
        // frame the label is 200 − 23 − 35 = 142 points wide.
        const double labelWidth = type == 1 ? 35 : width - 23 - 35;
        titleLabel_->setFrame({40, 10, labelWidth, 20});
        titleLabel_->setText(KLLocalizedString(text));
        titleLabel_->setFont(gfx::Font::systemFont(14));
        titleLabel_->setTextColor(gfx::Color{1.0, 0.5294, 0.2647, 1});
        arrowView_->setImage(gfx::Image::named("icon_chat_remind_at_jump"));
        // The arrow sits 15 points from the right edge plus its own 8.5 width, so at width 200 it
        // starts at x 176.5.
        arrowView_->setFrame({width - 15 - 8.5, 16, 8.5, 8});
    } else {
        // Counts above 999 show as 999, and negative counts pass through unchanged. At 100 or more
        // the font drops to 13 so three digits fit the fixed 79.5-point label.
        const int64_t shown = std::min<int64_t>(num, 999);
        titleLabel_->setFrame({10, 10, 79.5, 20});
        titleLabel_->setTextAlignment(gfx::TextAlignment::Right);
        titleLabel_->setTextColor(UIColor::textDarkGrayColor());
        titleLabel_->setFont(gfx::Font::systemFont(shown >= 100 ? 13 : 14));
        // The count goes into the translated text's "%d"; the text itself is never a format.
        std::string text = KLLocalizedString("%d条新消息");
        // Only the first "%d" is replaced. A translation without one is shown as is.
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(shown));
        titleLabel_->setText(text);
        arrowView_->setImage(gfx::Image::named("icon_chat_remind_new_jump"));
        // This layout ignores the frame width. The arrow sits 7 points right of the label's right
        // edge (10 + 79.5 = 89.5).
        arrowView_->setFrame({96.5, 16, 8.5, 8});
    }
    addSubview(titleLabel_);
    addSubview(arrowView_);
}

// Factory alias for the constructor that returns shared ownership.
std::shared_ptr<DVATRemindView> DVATRemindView::initWithFrameTypeUserNum(gfx::Rect frame, int64_t type,
                                                                         const std::shared_ptr<KLContactItem>& user,
                                                                         int64_t num) {
    return std::make_shared<DVATRemindView>(frame, type, user, num);
}
