/*
 * Lays out a text message bubble. Configuration measures the body text, and any quoted-reply
 * header, through the chat cache at a width derived from the screen. It picks alignment and
 * vertical offsets from those sizes and sets the bubble width. layoutBubbleContent then places the
 * labels inside the bubble's bounds from the stored sizes and the side-dependent insets. The
 * measured sizes and quoted_ carry over from configuration to layout, so a message must be
 * configured before the cell is laid out for it. Link taps arrive through the label delegate and
 * either push a web page or open a tel URL; taps on the header go to the gesture delegate.
 */
#include "DVMessageOfTextCell.h"

#include <algorithm>
#include <cmath>

#include "DVMessageTextLabel.h"
#include "KLChatCache.h"
#include "KLControllerPushHelper.h"
#include "KLMessageItem.h"
#include "KLWebViewController.h"
#include "UIColor+Theme.h"
#include "foundation/Logger.h"
#include "graphics/Font.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

namespace {

constexpr double kFontSize = kDVMessageTextFontSize;
// A text lower than this is one line.
constexpr double kOneLineHeight = 25;
// Header and text both narrower than this are centred.
constexpr double kNarrowWidth = 50;
// Floor for the label width and the bubble content width, so an empty text still gets a label 22
// wide.
constexpr double kMinLabelWidth = 22;

// Read at each call, so configuration and the bubble cap both use the screen width current at that
// moment.
double screenWidth() { return ui::Screen::main().bounds().width(); }

}  // namespace

DVMessageOfTextCell::DVMessageOfTextCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit: the text and the quoted-reply header inside the bubble.
    labelMessageContent_ = makeContentLabel();
    // The header uses the same label setup as the body, then is dimmed to half opacity and made
    // tappable; taps forward to didRecgnizedApplyTap.
    labelApplyMessageContent_ = makeContentLabel();
    labelApplyMessageContent_->setAlpha(0.5);
    labelApplyMessageContent_->setDisableThreeCommon(true);
    labelApplyMessageContent_->setUserInteractionEnabled(true);
    labelApplyMessageContent_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer& r) { didRecgnizedApplyTap(r); }));
    messageBackgroudView()->addSubview(labelMessageContent_);
    messageBackgroudView()->addSubview(labelApplyMessageContent_);
    // Starts hidden; each configuration shows or hides it again from quoted_.
    labelApplyMessageContent_->setHidden(true);
}

std::shared_ptr<MLEmojiLabel> DVMessageOfTextCell::makeContentLabel() { return DVMakeMessageTextLabel(kFontSize); }

// Example: a 390-wide screen gives 237; a width of 375.5 gives floor(222.5) = 222.
int32_t DVMessageOfTextCell::textMaxWidth(double S) { return static_cast<int32_t>(std::floor(S - 153)); }

void DVMessageOfTextCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    // 1.
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    // The labels report links to this cell; it is owned by a shared_ptr by now.
    auto self = std::dynamic_pointer_cast<MLEmojiLabelDelegate>(weak_from_this().lock());
    // The delegates are set before the null check, so even a configuration without a message
    // leaves both labels reporting to this cell.
    labelMessageContent_->delegate = self;
    labelApplyMessageContent_->delegate = self;
    // With no message nothing below runs: the sizes, quoted_ and the bubble width keep the values
    // from the last configuration.
    if (!message) return;
    // 2., 3.
    labelMessageContent_->linkColor = gfx::colorWithHexString("3478F6");
    gfx::TextAttributes inactive;
    inactive.underline = false;
    // Colours are set in both branches, so a reused cell never keeps the other side's colours.
    if (isMyMessage()) {
        labelMessageContent_->setTextColor(UIColor::textBlackColor());
        labelApplyMessageContent_->setTextColor(UIColor::textBlackColor());
        inactive.foregroundColor = gfx::Color::rgb(128, 233, 255);
    } else {
        labelMessageContent_->setTextColor(gfx::Color::black());
        labelApplyMessageContent_->setTextColor(gfx::Color::black());
        inactive.foregroundColor = gfx::Color::rgb(0, 121, 254);
    }
    labelMessageContent_->setInactiveLinkAttributes(inactive);
    // 4.
    auto& cache = KLChatCache::shared();
    const int32_t W = textMaxWidth(screenWidth());
    // Cache type 0 content of the message; a missing entry is measured as the empty string.
    const std::string text = cache.contentCacheWithMessageMessageCacheType(*message, 0).value_or("");
    // The same cache call, font and width give the same size on each configuration of one message.
    textSize_ = cache.sizeCacheWithFontContentMaxWidth(kFontSize, text, W);
    // 5.
    const bool oneLine = textSize_.height < kOneLineHeight;
    labelMessageContent_->origin_y = oneLine ? 3 : 0;
    labelMessageContent_->setTextAlignment(oneLine ? gfx::TextAlignment::Center : gfx::TextAlignment::Left);
    // 6.
    const std::string q = cache.applyContentStringWithContentDisID(message->content().value_or(""),
                                                                   chatType == 2 ? message->chatId() : 0);
    // An empty result means no header; quoted_ then decides header visibility, the bubble width
    // and the branch layoutBubbleContent takes.
    quoted_ = !q.empty();
    // 7.
    if (quoted_) {
        quoteSize_ = cache.sizeCacheWithFontContentMaxWidth(kFontSize, q, W);
        const double m = std::max(textSize_.width, quoteSize_.width);
        // Example: text 30 wide and header 45 wide give m = 45 < 50, so both labels are centred
        // and moved down 4. With a header 120 wide, both are left-aligned, and only a one-line
        // header moves down 4. This overrides the one-line choice made above.
        if (m < kNarrowWidth) {
            labelApplyMessageContent_->origin_y = 4;
            labelApplyMessageContent_->setTextAlignment(gfx::TextAlignment::Center);
            labelMessageContent_->origin_y = 4;
            labelMessageContent_->setTextAlignment(gfx::TextAlignment::Center);
        } else {
            labelApplyMessageContent_->origin_y = quoteSize_.height < kOneLineHeight ? 4 : 0;
            labelApplyMessageContent_->setTextAlignment(gfx::TextAlignment::Left);
            labelMessageContent_->origin_y = 0;
            labelMessageContent_->setTextAlignment(gfx::TextAlignment::Left);
        }
        labelApplyMessageContent_->setText(DVBubbleText(q));
    } else {
        // Cleared so no header size from an earlier message stays in the cell.
        quoteSize_ = {};
    }
    labelMessageContent_->setText(DVBubbleText(text));
    // 8. The quoted layout or the plain one; the bubble as wide as the widest label needs,
    // at most S − 126.
    labelApplyMessageContent_->setHidden(!quoted_);
    const gfx::EdgeInsets in = textInsets();
    // Example: own message, text 180.2 and header 200 wide: ceil(200) + 12 + 15 = 227. On a 390
    // screen the cap is floor(264) = 264, so the bubble is 227.
    const double contentWidth = std::max({textSize_.width, quoted_ ? quoteSize_.width : 0.0, kMinLabelWidth});
    setBubbleWidth(std::min(std::ceil(contentWidth) + in.left + in.right, std::floor(screenWidth() - 126)));
}

// Used both for the bubble width in configuration and for the label frames in layout, so the two
// agree.
gfx::EdgeInsets DVMessageOfTextCell::textInsets() const {
    // The tail's side gets 15, the other 12.
    return isMyMessage() ? gfx::EdgeInsets{6, 12, 6, 15} : gfx::EdgeInsets{6, 15, 6, 12};
}

void DVMessageOfTextCell::layoutBubbleContent() {
    const gfx::Rect b = messageBackgroudView()->bounds();
    const gfx::EdgeInsets in = textInsets();
    // The label width follows the bubble actually given, not the measured text width, and never
    // drops below 22.
    const double w = std::max(kMinLabelWidth, b.width() - in.left - in.right);
    if (quoted_) {
        // The header hangs from the bubble's top, the text stands on its bottom.
        labelApplyMessageContent_->setFrame({in.left, in.top, w, quoteSize_.height});
        // The body keeps its measured height, so any extra bubble height falls between the header
        // and the body.
        labelMessageContent_->setFrame({in.left, b.height() - in.bottom - textSize_.height, w, textSize_.height});
    } else {
        // Without a header the body fills the inset area; max(0, …) keeps a bubble shorter than
        // its insets from giving a negative height.
        labelMessageContent_->setFrame({in.left, in.top, w, std::max(0.0, b.height() - in.top - in.bottom)});
    }
}

void DVMessageOfTextCell::prepareForReuse() {
    DVBaseMessageCell::prepareForReuse();
    // Both texts are emptied so a reused cell shows nothing from the previous message before it is
    // configured again.
    labelMessageContent_->setText("");
    labelApplyMessageContent_->setText("");
}

bool DVMessageOfTextCell::mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel&, const std::string& link, MLEmojiLinkKind kind) {
    switch (kind) {
    case MLEmojiLinkKindURL:
        openWebPageWithURL(webPageURLForLink(link));
        break;
    case MLEmojiLinkKindPhoneNumber: {
        std::string number = link;
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
        ui::Application::shared().openURL("tel://" + number);
        break;
    }
    default:
        break;
    }
    // Every kind, unknown ones included, is reported as handled.
    return true;
}

void DVMessageOfTextCell::didRecgnizedApplyTap(ui::GestureRecognizer&) {
    // Nothing happens when no gesture delegate is set.
    if (auto d = gestureDelegate()) d->messageCellDidSingleTapApplyMessage(message());
}

std::string DVMessageOfTextCell::webPageURLForLink(const std::string& link) {
    // A scheme is letters, digits, "+", "-" and "." after a first letter, then ":".
    const size_t colon = link.find("://");
    bool hasScheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(link[0]));
    for (size_t i = 0; hasScheme && i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(link[i]);
        hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    return hasScheme ? link : "http://" + link;
}

void DVMessageOfTextCell::openWebPageWithURL(const std::string& url) {
    // With no current controller, or one without a navigation controller, only a warning is
    // logged.
    auto current = KLControllerPushHelper::getCurrentDisplayCtl();
    auto nav = current ? current->navigationController() : nullptr;
    if (!nav) {
        KLLogWarn("no navigation on screen to show a web page on");
        return;
    }
    auto web = std::make_shared<KLWebViewController>();
    web->setUrl(url);
    nav->pushViewController(web, true);
}
