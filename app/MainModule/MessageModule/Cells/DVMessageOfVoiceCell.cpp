/*
 * Shows a voice message: a play icon that steps through three frames while playing, a duration
 * label and, beside others' bubbles, a dot kept while unread and a translate button. An optional
 * panel below the bubble shows the message's translate status. Configuration picks the side and
 * the bubble width from the duration, and starts or stops a pulse when audio status is 1 or the
 * file is still remote. It then rebuilds the panel from the translate status. layoutBubbleContent
 * fixes the bubble at 40 high when a panel exists and sizes the panel from its measured text. The
 * pulse runs as chained one-second alpha animations while isAnimationStart_ stays set.
 */
#include "DVMessageOfVoiceCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DVMessageTextLabel.h"
#include "KLChatCache.h"
#include "kits/KLFileManagerHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

namespace {

// One level for all voice cells: startPulse in any cell resets it to 0.4 and each finished step in
// any cell flips it, so cells pulsing at once step the same value.
double& sharedPulseLevel() {
    static double level = 1.0;
    return level;
}

double screenWidth() { return ui::Screen::main().bounds().width(); }

// Frames in the order 1, 3, 2 for the given side.
std::vector<gfx::ImagePtr> frames(const char* side) {
    const std::string base = std::string("icon_message_audio_") + side + "_animation_";
    return {gfx::Image::named(base + "1"), gfx::Image::named(base + "3"), gfx::Image::named(base + "2")};
}

}  // namespace

DVMessageOfVoiceCell::DVMessageOfVoiceCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit
    leftAnimationImages_ = frames("left");
    rightAnimationImages_ = frames("right");
    playAudioView_ = std::make_shared<ui::ImageView>();
    playAudioView_->setAnimationDuration(0.9);
    playAudioView_->setAnimationRepeatCount(0);
    durationLabel_ = std::make_shared<ui::Label>();
    durationLabel_->setFont(gfx::Font::systemFont(14));
    durationLabel_->setTextColor(UIColor::textBlackColor());
    messageBackgroudView()->addSubview(playAudioView_);
    messageBackgroudView()->addSubview(durationLabel_);
}

DVMessageOfVoiceCell::~DVMessageOfVoiceCell() { isAnimationStart_ = false; }

double DVMessageOfVoiceCell::pulseLevel() { return sharedPulseLevel(); }

namespace {
// Whole seconds of a duration a peer sent: not-a-number and negatives count 0, and anything
// past a minute counts 60 (a cast of 1e300 to an integer is undefined).
int64_t wholeSeconds(double seconds) {
    // Fractions are cut off, so 12.7 counts 12.
    if (!(seconds > 0)) return 0;
    if (seconds >= 60) return 60;
    return static_cast<int64_t>(seconds);
}
}  // namespace

int DVMessageOfVoiceCell::shownSeconds(double seconds) {
    const auto s = wholeSeconds(seconds);
    // Under two whole seconds reads 1, so 0 and 1.9 both show 1''; wholeSeconds has already capped
    // the top at 60.
    if (s < 2) return 1;
    return static_cast<int>(std::min<int64_t>(s, 60));
}

double DVMessageOfVoiceCell::bubbleWidthForDuration(double seconds, double S) {
    const auto s = wholeSeconds(seconds);
    // Example on a 390-wide screen: 1.5 s gives 65; 2 s gives n = 2 and 65 + 1/59 × 213 ≈ 68.6; 60
    // s or more gives 65 + 213 = 278, which is S − 112.
    if (s < 2) return 65;
    const int n = shownSeconds(seconds);
    return 65 + (n - 1) / 59.0 * (S - 112 - 65);
}

void DVMessageOfVoiceCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    if (!message) return;
    // 1. Side.
    if (isMyMessage()) {
        durationLabel_->setTextAlignment(gfx::TextAlignment::Right);
        if (redPointView_) redPointView_->removeFromSuperview();
        redPointView_.reset();
        hideTranslateStatusView();
        playAudioView_->setImage(gfx::Image::named("icon_message_audio_right_animation_1"));
        playAudioView_->setAnimationImages(rightAnimationImages_);
    } else {
        durationLabel_->setTextAlignment(gfx::TextAlignment::Left);
        // Others get the dot, made once on the content view and hidden once read; a read message
        // also loses the translate button.
        if (!redPointView_) {
            redPointView_ = std::make_shared<ui::View>();
            redPointView_->setBackgroundColor(gfx::colorWithHexString("#FB4445"));
            redPointView_->setCornerRadius(4);
            redPointView_->setClipsToBounds(true);
            redPointView_->setBorderColor(gfx::Color::clear());
            redPointView_->setBorderWidth(0.5);
            contentView()->addSubview(redPointView_);
        }
        redPointView_->setHidden(message->isRead());
        playAudioView_->setImage(gfx::Image::named("icon_message_audio_left_animation_1"));
        playAudioView_->setAnimationImages(leftAnimationImages_);
        if (message->isRead()) hideTranslateStatusView();
    }
    // 2. Length and width.
    const double S = screenWidth();
    // May be replaced below by the fixed width for a file still to be downloaded.
    bubbleWidth_ = bubbleWidthForDuration(message->duration(), S);
    char text[16];
    // Example: 12.7 s prints 12''; a value of at most 60 fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "%d''", shownSeconds(message->duration()));
    durationLabel_->setText(text);
    // 3. Recording, downloading or playable.
    const auto path = message->filepath().value_or("");
    const bool haveFile = !path.empty() && KLFileManagerHelper::existsItemAtPath(path);
    // Audio status 1 hides the icon, the label and the send state and pulses the bubble.
    if (message->audioStatus() == 1) {
        playAudioView_->setHidden(true);
        durationLabel_->setHidden(true);
        msgSendStateView()->setHidden(true);
        startPulse();
    } else if (!haveFile && !message->fileurl().value_or("").empty()) {
        playAudioView_->setHidden(false);
        durationLabel_->setHidden(true);
        durationLabel_->setText("");
        msgSendStateView()->setHidden(true);
        startPulse();
        bubbleWidth_ = 120;
    } else {
        playAudioView_->setHidden(false);
        durationLabel_->setHidden(false);
        // The send state shows only for an own, sent message while the activity indicator is not
        // animating.
        msgSendStateView()->setHidden(!(isMyMessage() && message->status() == KLMessageStatusSent &&
                                        !activityIndicatorView()->isAnimating()));
        stopPulse();
    }
    // 4. Panel.
    const int64_t state = message->voiceTranslateStatus();
    // Any translate state removes the translate button. The old panel is always removed before a
    // new one is built, so a reused cell never holds two panels.
    if (state != DVVoiceMessageTranslateStatusNone) hideTranslateStatusView();
    removeTranslateViews();
    // Set after removeTranslateViews, which resets it to 0.
    panelState_ = state;
    if (state != DVVoiceMessageTranslateStatusNone) buildPanel(state);
    // Applied last so the download override above is included.
    setBubbleWidth(bubbleWidth_);
}

std::shared_ptr<MLEmojiLabel> DVMessageOfVoiceCell::makeTranslateLabel() {
    // Made as the size cache measures it, so the row fits the translation.
    auto label = DVMakeMessageTextLabel();
    // Taken from weak_from_this, so the delegate is set only when the cell is already owned by a
    // shared_ptr.
    label->delegate = std::dynamic_pointer_cast<MLEmojiLabelDelegate>(weak_from_this().lock());
    // A double tap on the translation reports to the gesture delegate with true.
    auto twoTaps = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { doubleClickTranslateLabel(); });
    twoTaps->setNumberOfTapsRequired(2);
    label->setUserInteractionEnabled(true);
    label->addGestureRecognizer(twoTaps);
    return label;
}

void DVMessageOfVoiceCell::buildPanel(int64_t state) {
    // A new container each time; the caller removes the previous one first so it leaves the
    // content view.
    translateContainerView_ = std::make_shared<ui::View>();
    translateContainerView_->setBackgroundColor(gfx::Color::white());
    translateContainerView_->setCornerRadius(5);
    translateContainerView_->setClipsToBounds(true);
    translateContainerView_->setBorderColor(gfx::Color::clear());
    contentView()->addSubview(translateContainerView_);
    // The converting state gets only a spinner and no status image or label; layoutBubbleContent
    // has its own branch for this state and never touches those views there.
    if (state == DVVoiceMessageTranslateStatusConverting) {
        translateIndicatorView_ = std::make_shared<ui::ActivityIndicatorView>();
        translateIndicatorView_->setColor(gfx::Color::rgb(128, 128, 128));
        translateContainerView_->addSubview(translateIndicatorView_);
        translateIndicatorView_->startAnimating();
        return;
    }
    translateStatusImage_ = std::make_shared<ui::ImageView>();
    translateStatusLabel_ = std::make_shared<ui::Label>();
    translateStatusLabel_->setFont(gfx::Font::systemFont(11));
    if (state == DVVoiceMessageTranslateStatusFinished) {
        translateStatusImage_->setImage(gfx::Image::named("icon_voice_translate_fail"));
        translateStatusLabel_->setText(KLLocalizedString("转换失败"));
        translateStatusLabel_->setTextColor(gfx::colorWithHexString("FA5151"));
    } else if (state == DVVoiceMessageTranslateStatusFailed) {
        translateStatusImage_->setImage(gfx::Image::named("icon_voice_translate_retry"));
        translateStatusLabel_->setText(KLLocalizedString("点击重试"));
        translateStatusLabel_->setTextColor(gfx::colorWithHexString("#18B4ED"));
        translateContainerView_->setUserInteractionEnabled(true);
        translateContainerView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { retryTranslateMessage(); }));
    } else {
        translateLabel_ = makeTranslateLabel();
        translateLabel_->setText(DVBubbleText(message()->voiceTranslateText().value_or("")));
        translateContainerView_->addSubview(translateLabel_);
        translateStatusImage_->setImage(gfx::Image::named("icon_voice_translate_finish"));
        translateStatusLabel_->setText(KLLocalizedString("转换成功"));
        translateStatusLabel_->setTextColor(gfx::colorWithHexString("B2B2B2"));
    }
    translateContainerView_->addSubview(translateStatusImage_);
    translateContainerView_->addSubview(translateStatusLabel_);
}

// Also resets panelState_ to 0, after which layoutBubbleContent leaves the bubble height alone.
void DVMessageOfVoiceCell::removeTranslateViews() {
    if (translateIndicatorView_) translateIndicatorView_->removeFromSuperview();
    translateIndicatorView_.reset();
    if (translateLabel_) translateLabel_->removeFromSuperview();
    translateLabel_.reset();
    if (translateContainerView_) translateContainerView_->removeFromSuperview();
    translateContainerView_.reset();
    translateStatusImage_.reset();
    translateStatusLabel_.reset();
    panelState_ = 0;
}

void DVMessageOfVoiceCell::startPlayAudio() { playAudioView_->startAnimating(); }
void DVMessageOfVoiceCell::stopPlayAudio() { playAudioView_->stopAnimating(); }

// Made once and added to the content view; each call fades it in from 0 to 1 over 0.15 s.
void DVMessageOfVoiceCell::showTranslateStatusView() {
    if (!translateBtn_) {
        translateBtn_ = ui::Button::create(ui::ButtonType::System);
        translateBtn_->setBackgroundImage(gfx::Image::solidColor(gfx::colorWithHexString("E1E1E1")));
        translateBtn_->setTitle(std::string("转文字"));
        translateBtn_->setTitleColor(gfx::colorWithHexString("8C8C8C"));
        translateBtn_->titleLabel()->setFont(gfx::Font::systemFont(12));
        translateBtn_->setCornerRadius(10);
        translateBtn_->setClipsToBounds(true);
        translateBtn_->setBorderColor(gfx::Color::clear());
        translateBtn_->addTarget([this](ui::Control&) { clickTranslateBtn(); }, ui::TouchUpInside);
        contentView()->addSubview(translateBtn_);
        setNeedsLayout();
    }
    translateBtn_->setAlpha(0);
    ui::animate(0.15, [btn = translateBtn_] { btn->setAlpha(1); });
}

void DVMessageOfVoiceCell::hideTranslateStatusView() {
    if (translateBtn_) translateBtn_->removeFromSuperview();
    translateBtn_.reset();
}

void DVMessageOfVoiceCell::hideRedPointView() {
    if (redPointView_) redPointView_->removeFromSuperview();
    redPointView_.reset();
}

void DVMessageOfVoiceCell::clickTranslateBtn() {
    if (auto d = gestureDelegate()) d->messageCellDidClickTranslateAudioMessageIndex(message(), msgIndexPath());
    // Removed after reporting, so the button cannot report twice for this configuration.
    hideTranslateStatusView();
}

void DVMessageOfVoiceCell::retryTranslateMessage() {
    if (auto d = gestureDelegate()) d->messageCellDidRetryTranslateIndex(message(), msgIndexPath());
}

void DVMessageOfVoiceCell::doubleClickTranslateLabel() {
    if (auto d = gestureDelegate()) d->messageCellDidDoubleTapIsTranslate(message(), true);
}

bool DVMessageOfVoiceCell::mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel&, const std::string& link, MLEmojiLinkKind kind) {
    // Only phone numbers act; every other kind is reported as handled with nothing done.
    if (kind != MLEmojiLinkKindPhoneNumber) return true;
    std::string number = link;
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    ui::Application::shared().openURL("tel://" + number);
    return true;
}

// ---- pulse

void DVMessageOfVoiceCell::startPulse() {
    // A start while already running only resets the level, so no second chain of steps begins.
    const bool running = isAnimationStart_;
    isAnimationStart_ = true;
    // Example: the first step animates alpha to 0.4 over 1 s. When it finishes, 0.4 ≤ 0.9 flips
    // the level to 1.0, so the next step goes to 1.0 and the one after back to 0.4.
    sharedPulseLevel() = 0.4;
    if (!running) pulseStep();
}

void DVMessageOfVoiceCell::pulseStep() {
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::Linear;
    options.allowUserInteraction = true;
    const double level = sharedPulseLevel();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ui::animate(
        1.0, options,
        [this, level] {
            playAudioView_->setAlpha(level);
            messageBackgroudView()->setAlpha(level);
        },
        [weak](bool finished) {
            // The completion holds the cell weakly; a destroyed cell or an animation that did not
            // finish ends the chain.
            auto keep = weak.lock();
            auto* cell = static_cast<DVMessageOfVoiceCell*>(keep.get());
            if (!cell || !finished) return;
            sharedPulseLevel() = sharedPulseLevel() > 0.9 ? 0.4 : 1.0;
            if (cell->isAnimationStart_) {
                cell->pulseStep();
            } else {
                cell->playAudioView_->setAlpha(1);
                cell->messageBackgroudView()->setAlpha(1);
            }
        });
}

// Alpha is restored at once and the flag cleared; the running step's completion then ends the
// chain.
void DVMessageOfVoiceCell::stopPulse() {
    playAudioView_->setAlpha(1);
    messageBackgroudView()->setAlpha(1);
    isAnimationStart_ = false;
}

void DVMessageOfVoiceCell::prepareForReuse() {
    DVBaseMessageCell::prepareForReuse();
    playAudioView_->stopAnimating();
    messageBackgroudView()->setAlpha(1);
    playAudioView_->setAlpha(1);
    isAnimationStart_ = false;
    // Drops the panel and zeroes panelState_ so the next message starts with no panel.
    removeTranslateViews();
}

void DVMessageOfVoiceCell::layoutBubbleContent() {
    const bool mine = isMyMessage();
    const double S = screenWidth();
    // With a panel the bubble is forced to 40 high, so the panel below always starts 44 under the
    // bubble's top.
    if (panelState_ != 0) {
        gfx::Rect f = messageBackgroudView()->frame();
        messageBackgroudView()->setFrame({f.x(), f.y(), f.width(), 40});
    }
    const gfx::Rect f = messageBackgroudView()->frame();
    const gfx::Rect b = messageBackgroudView()->bounds();
    // Example: an own bubble 150 wide puts the icon at 118.5 and the 80-wide label at 28.5, ending
    // 10 left of the icon; others put the icon at 15 and the label at 41.5.
    const double iconX = mine ? b.width() - 15 - 16.5 : 15;
    playAudioView_->setFrame({iconX, b.midY() - 12, 16.5, 24});
    durationLabel_->setFrame({mine ? iconX - 10 - 80 : iconX + 16.5 + 10, b.midY() - 10, 80, 20});
    // The dot and the button sit outside the bubble, placed from its frame in the content view.
    if (redPointView_) redPointView_->setFrame({f.maxX() + 8, f.midY() - 4, 8, 8});
    if (translateBtn_) translateBtn_->setFrame({f.maxX() + 24, f.midY() - 10, 53, 20});
    if (!translateContainerView_) return;
    const double top = f.maxY() + 4;
    // The panel is at most S − 121 wide.
    const double maxW = S - 121;
    if (panelState_ == DVVoiceMessageTranslateStatusConverting) {
        const gfx::Rect p = mine ? gfx::Rect{f.x(), top, f.width() - 6, 37} : gfx::Rect{f.x() + 6, top, f.width() - 6, 37};
        translateContainerView_->setFrame(p);
        if (translateIndicatorView_) translateIndicatorView_->setFrame({5, 37 / 2.0 - 10, 20, 20});
        return;
    }
    const gfx::Size status = translateStatusLabel_ ? translateStatusLabel_->intrinsicContentSize() : gfx::Size{};
    double w = 0, h = 37;
    gfx::Size text{};
    if (translateLabel_) {
        text = translateLabel_->intrinsicContentSizeForWidth(maxW - 24);
        // Example with maxW 269: text 100 wide and status 50 wide give max(85, 124, 89) = 124, and
        // the height is 6 + text height + 6 + 12 + 10.
        w = std::max({85.0, std::min(maxW, std::ceil(text.width) + 24), 12 + 12 + 3 + status.width + 12});
        w = std::min(w, maxW);
        h = 6 + text.height + 6 + 12 + 10;
    } else {
        // Example: status 50 wide gives 12 + 12 + 3 + 50 + 12 = 89, inside [85, maxW], so the
        // panel is 89 wide.
        w = std::clamp(12 + 12 + 3 + status.width + 12, 85.0, maxW);
    }
    // Own panels end 6 inside the bubble's right edge, others start 6 inside its left edge.
    const double x = mine ? f.maxX() - 6 - w : f.x() + 6;
    translateContainerView_->setFrame({x, top, w, h});
    // Without text the status row is centred in the 37-high panel: (37 − 12) / 2 = 12.5.
    double imageY = (h - 12) / 2;
    if (translateLabel_) {
        translateLabel_->setFrame({12, 6, std::max(22.0, w - 24), text.height});
        imageY = 6 + text.height + 6;
    }
    translateStatusImage_->setFrame({12, imageY, 12, 12});
    // The status label is centred on the 12-high icon's midline.
    translateStatusLabel_->setFrame({12 + 12 + 3, imageY + 6 - status.height / 2, status.width, status.height});
}
