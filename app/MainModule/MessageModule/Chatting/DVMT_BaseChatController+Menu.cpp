// The long-press menu of a message (which items, and what each runs), copying, and the
// draft and last message stored in the conversation's list row when the chat is left.
#include <cmath>

#include "DVBaseMessageCell.h"
#include "DVAttributedTextView.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageInputView.h"
#include "KLAudioPlayer.h"
#include "KLChatCache.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLMenuCtlView.h"
#include "KLMessageItem.h"
#include "NSAttributedString+NSStringHelper.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Pasteboard.h"
#include "ui/Window.h"

namespace {

using MessagePtr = std::shared_ptr<KLMessageItem>;

// Trims any of `set` (UTF-8 sequences) from both ends.
std::string trimmed(const std::string& text, std::initializer_list<std::string_view> set) {
    // Each pass strips at most one matching piece, the first in `set` order, and repeats until
    // nothing matches, so mixed runs also go. Pieces compare as raw bytes, so a multibyte sequence
    // only matches whole. Example: "  a\n" with set {" "} gives "a\n". A text made only of set
    // pieces yields an empty string.
    size_t begin = 0, end = text.size();
    for (bool moved = true; moved && begin < end;) {
        moved = false;
        for (auto piece : set)
            if (end - begin >= piece.size() && text.compare(begin, piece.size(), piece) == 0) {
                begin += piece.size();
                moved = true;
                break;
            }
    }
    for (bool moved = true; moved && begin < end;) {
        moved = false;
        for (auto piece : set)
            if (end - begin >= piece.size() && text.compare(end - piece.size(), piece.size(), piece) == 0) {
                end -= piece.size();
                moved = true;
                break;
            }
    }
    return text.substr(begin, end - begin);
}

// Returns null unless a selection exists, is in section 0 and names a row inside `rows`. The row
// itself may still hold null.
MessagePtr rowAtSelection(const std::vector<MessagePtr>& rows, const std::optional<ui::IndexPath>& selected) {
    if (!selected || selected->section != 0 || selected->row < 0 || selected->row >= static_cast<int64_t>(rows.size()))
        return nullptr;
    return rows[static_cast<size_t>(selected->row)];
}

}  // namespace

// Returns the item codes the menu view shows, matching runMenuItem: "0" copy, "4" recall, "6"
// voice-to-text, and "8" when the earpiece setting is on or "7" otherwise, both running the
// speaker switch. Non-plain messages and unknown message types get no menu at all.
std::vector<std::string> DVMT_BaseChatController::menuItemTypesForMessage(const KLMessageItem& message, double now,
                                                                          bool earpiece) {
    if (message.categoryType() != KLMessageCategoryMessage) return {};
    // Recall is offered only for own messages younger than kRecallWindow. Example: with msgTime
    // 1000 and now 1059.7, the age is 1059 − 1000 = 59, and recall is offered if 59 is below the
    // window.
    const bool recall = message.isMyMsg() && static_cast<int64_t>(std::floor(now)) - message.msgTime() < kRecallWindow;
    std::vector<std::string> items;
    switch (message.msgType()) {
    case KLMessageTypeText:
        items.push_back("0");
        break;
    case KLMessageTypeImage:
    case KLMessageTypeLocation:
    case KLMessageTypeFile:
    case KLMessageTypeShortVideo:
        // These types get no item of their own but may still get recall below.
        break;
    case KLMessageTypeVoice: {
        items.push_back(earpiece ? "8" : "7");
        const auto state = message.voiceTranslateStatus();
        // Voice-to-text is offered unless a conversion is running or the text is already shown.
        if (state != DVVoiceMessageTranslateStatusConverting && state != DVVoiceMessageTranslateStatusShown)
            items.push_back("6");
        break;
    }
    default:
        return {};
    }
    if (recall) items.push_back("4");
    return items;
}

bool DVMT_BaseChatController::cellGestureLongPressCellRect(DVBaseMessageCell& cell, const gfx::Rect& rect) {
    // Always returns true, whether or not a menu appears.
    configisUserOperateWithKeyboardState();
    auto message = cell.message();
    if (!message) return true;
    if (message->msgType() == KLMessageTypeVoice) {
        auto playing = KLAudioPlayer::audioPlayerCurrentID();
        // A long press on the voice now playing stops it first.
        if (playing && !playing->empty() && message->guid() == playing) KLAudioPlayer::stopAudio();
    }
    const auto items = menuItemTypesForMessage(*message, fnd::Clock::now(),
                                               fnd::UserDefaults::standard().boolForKey(KLAudioPlayer::kPlayStateKey));
    if (items.empty()) return true;
    auto window = ui::Application::shared().keyWindow();
    if (!window) return true;
    // Replaces any earlier menu view. The menu is placed in the key window, using the pressed rect
    // converted out of the cell.
    menuCtlView_ = std::make_shared<KLMenuCtlView>();
    menuCtlView_->setupItemTypes(items);
    menuCtlView_->setSuperViewTargetRect(window, cell.convertRectTo(rect, window.get()));
    // The item block holds the screen weakly, so tapping a menu that outlives the screen does
    // nothing.
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    menuCtlView_->menuCtlClickItemBlock = [weak](int64_t type) {
        if (auto screen = weak.lock()) screen->runMenuItem(type);
    };
    return true;
}

void DVMT_BaseChatController::runMenuItem(int64_t type) {
    switch (type) {
    case 0: operationCopy(); break;
    case 4: operationRevoke(); break;
    case 6: operationTranslateVoice(); break;
    case 7:
    case 8: operationChangeVoicePlayType(); break;
    default: break;  // never offered here
    }
}

void DVMT_BaseChatController::operationCopy() {
    // Copies the cached display text of the row selected for the menu. A missing or empty text
    // copies nothing.
    auto message = rowAtSelection(messageArray, menuControllerSelectedIndexPath());
    if (!message || message->categoryType() != KLMessageCategoryMessage) return;
    auto text = KLChatCache::shared().contentCacheWithMessageMessageCacheType(*message, 0);
    if (text && !text->empty()) ui::Pasteboard::general().setString(*text);
}

// ---------------------------------------------------------------------------------------
// Draft

bool DVMT_BaseChatController::isDraftText(const std::string& text) {
    // Two separate trims, so spaces and line breaks together still count as a draft.
    static constexpr std::string_view kBlank[] = {" ", "\t", "\u00A0", "\u3000"};
    static constexpr std::string_view kNewline[] = {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"};
    return !text.empty() && !trimmed(text, {kBlank[0], kBlank[1], kBlank[2], kBlank[3]}).empty() &&
           !trimmed(text, {kNewline[0], kNewline[1], kNewline[2], kNewline[3], kNewline[4], kNewline[5], kNewline[6]})
                .empty();
}

void DVMT_BaseChatController::updateChatlistLastMessage(const std::string& text,
                                                        const std::shared_ptr<KLContactProtocol>& contact,
                                                        const std::shared_ptr<KLMessageItem>& lastRow, bool audioChat) {
    // A draft is stored as a fresh text message stamped with now. Without a draft, the last row
    // becomes the list's last message. With no rows, an empty text message stamped now is stored.
    // The remind state records draft or none.
    const bool draft = isDraftText(text);
    MessagePtr message;
    if (draft || !lastRow) {
        message = std::make_shared<KLMessageItem>();
        message->setMsgType(KLMessageTypeText);
        message->setContent(draft ? text : std::string());
        message->setMsgTime(static_cast<int64_t>(std::floor(fnd::Clock::now())));
    } else {
        message = lastRow;
    }
    KLChatListDBHelper::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(
        draft ? KLChatUserRemindStateDraft : KLChatUserRemindStateNone, audioChat, contact, message);
}

void DVMT_BaseChatController::storeDraft(const std::string& text, const std::shared_ptr<KLContactProtocol>& contact,
                                         const std::shared_ptr<KLMessageItem>& lastRow, bool audioChat) {
    updateChatlistLastMessage(text, contact, lastRow, audioChat);
    // The conversation list reloads its table on this: it is told on the main queue.
    auto post = [] { fnd::NotificationCenter::defaultCenter().post(KLMessageCenterUpdateChatlistDataNoti); };
    // The post runs directly on the main thread, or else is queued to the main run loop. Either
    // way it comes after the database write above has returned.
    if (fnd::isMainThread())
        post();
    else
        fnd::RunLoop::main().post(post);
}

void DVMT_BaseChatController::saveDraftMessageIsBackGround(bool clearInput, bool isBackGround) {
    // Text, contact, last row and panel state are all captured here on the calling thread, before
    // any queue hop.
    auto bar = messageInputView();
    auto textView = bar ? bar->inputTextView() : nullptr;
    const std::string text = textView ? textView->text() : std::string();
    const auto contact = chatUser;
    // A copy: the store step reads it on another thread while the row may still change here.
    const auto lastRow = messageArray.empty() || !messageArray.back()
                             ? nullptr
                             : std::make_shared<KLMessageItem>(*messageArray.back());
    const bool audioChat = textViewInputViewType == PanelVoice;

    // Weak: this block travels through the background store step, and the input bar is a
    // view, which only the main thread may release.
    std::weak_ptr<DVMessageInputView> weakBar = bar;
    auto clear = [weakBar] {
        auto bar = weakBar.lock();
        auto tv = bar ? bar->inputTextView() : nullptr;
        if (!tv) return;
        tv->setAttributedText(NSAttributedString::attributedStringWithStringFontOfSize("", 15));
        // textViewDidChange is called directly after setting the empty text, so the bar reacts as
        // if the user had cleared it.
        bar->textViewDidChange(*tv);
    };
    if (!clearInput && !isBackGround) {
        // Terminating: a store left to another queue would die with the process.
        storeDraft(text, contact, lastRow, audioChat);
        return;
    }
    // The other three cases store on a global queue. When going to the background, the input is
    // cleared on the main run loop only after the store finishes and only if the screen still
    // exists. Otherwise it is cleared at once on this thread while the store may still run, which
    // cannot change the stored draft because the text was already copied.
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    fnd::globalQueue().async([text, contact, lastRow, audioChat, clearInput, isBackGround, weak, clear] {
        storeDraft(text, contact, lastRow, audioChat);
        if (clearInput && isBackGround)
            fnd::RunLoop::main().post([weak, clear] {
                if (weak.lock()) clear();
            });
    });
    if (clearInput && !isBackGround) clear();
}
