#pragma once
// The one receiver of every chat bubble's gestures. It decides what a tap opens by the
// message's type (the media browser for pictures, GIFs, short videos and picture files,
// the map page for a location, the received-file page for other files, the player for a
// voice), what a double tap opens (the full-screen review of a text, the voice-file page
// of a voice), and forwards everything that needs the chat screen's state to the chat
// screen on display (`delegate`). With no delegate, or a delegate that does not implement
// what a gesture needs, the gesture does nothing.
//
// Process-wide, main thread only.
#include <cstdint>
#include <memory>

#include "DVChatMessageCellDelegate.h"
#include "DVMessageCellGestureManagerDelegate.h"

class KLContactProtocol;
namespace ui {
class ViewController;
}

class DVMessageCellGestureManager : public DVChatMessageCellDelegate {
public:
    // Made on first use, kept until the process ends.
    static const std::shared_ptr<DVMessageCellGestureManager>& sharedManager();

    // Held weakly: the chat screen that last configured or appeared.
    std::shared_ptr<DVMessageCellGestureManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DVMessageCellGestureManagerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<DVMessageCellGestureManagerDelegate> delegateViewCtl() const { return delegate(); }
    const std::shared_ptr<KLContactProtocol>& chatUser() const { return chatUser_; }
    void setChatUser(std::shared_ptr<KLContactProtocol> user) { chatUser_ = std::move(user); }

    // ---- DVChatMessageCellDelegate.
    bool messageCellDidSingleTapMessageCell(const std::shared_ptr<KLMessageItem>& message, DVBaseMessageCell& cell) override;
    bool messageCellDidDoubleTapIsTranslate(const std::shared_ptr<KLMessageItem>& message, bool isTranslate) override;
    bool messageCellDidLongPressIndexPathRect(DVBaseMessageCell& cell, const ui::IndexPath& indexPath,
                                              const gfx::Rect& rect) override;
    bool messageCellDidSingleTapApplyMessage(const std::shared_ptr<KLMessageItem>& message) override;
    bool messageCellDidClickResendBtn(const std::shared_ptr<KLMessageItem>& message) override;
    bool messageCellDidClicCancelBtn(const std::shared_ptr<KLMessageItem>& message) override;
    bool messageCellDidClickTranslateAudioMessageIndex(const std::shared_ptr<KLMessageItem>& message,
                                                       const ui::IndexPath& index) override;
    bool messageCellDidRetryTranslateIndex(const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& index) override;
    bool messageCellDidClickAvatorViewChatTypeMessage(bool isMyMessage, int64_t chatType,
                                                      const std::shared_ptr<KLMessageItem>& message) override;
    bool messageCellDidLongPressAvatorViewChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) override;

    // ---- The routes a tap takes (public so that other screens can open the same pages).
    void didSingleTapImageMessage(const std::shared_ptr<KLMessageItem>& message, DVBaseMessageCell& cell);
    void didSingleTapMapMessage(const std::shared_ptr<KLMessageItem>& message);
    void didSingleTapFileMessage(const std::shared_ptr<KLMessageItem>& message);
    void didSingleTapVoiceMessage(DVBaseMessageCell& cell);
    void didDoubleTapTextMessage(const std::shared_ptr<KLMessageItem>& message);
    void didDoubleTapVoiceMessage(const std::shared_ptr<KLMessageItem>& message);

    // The quoted message's id in a reply's content: the first piece before "}.^|", closed
    // with "}", read as a JSON object whose "type" is "9"; 0 otherwise.
    static int64_t quotedMessageIdOfContent(const std::string& content);

private:
    // Appends `page` to the navigation stack while the chat screen is its top page.
    void appendOverChat(const std::shared_ptr<ui::ViewController>& page);

    std::weak_ptr<DVMessageCellGestureManagerDelegate> delegate_;
    std::shared_ptr<KLContactProtocol> chatUser_;
};
