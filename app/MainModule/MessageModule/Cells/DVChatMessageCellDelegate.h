/*
 * Declares the callbacks a bubble cell sends when the user touches it. Each method has a default
 * that does nothing and returns false, so a delegate overrides only what it handles. Cells hold
 * their delegate through a weak pointer, so it must be owned by a shared_ptr elsewhere for
 * callbacks to arrive; the base cell ignores every return value.
 */
#pragma once
// What a bubble cell reports of the user's taps, double taps and long presses. Every
// operation is optional: the default answers false ("not implemented"), and a cell then
// lets the gesture go.
#include <memory>

#include "graphics/Geometry.h"
#include "ui/IndexPath.h"

class KLMessageItem;
class DVBaseMessageCell;

class DVChatMessageCellDelegate {
public:
    virtual ~DVChatMessageCellDelegate() = default;
    // Sent on an avatar tap, with the side and chat type of the bound message.
    virtual bool messageCellDidClickAvatorViewChatTypeMessage(bool isMyMessage, int64_t chatType,
                                                              const std::shared_ptr<KLMessageItem>& message) {
        (void)isMyMessage; (void)chatType; (void)message; return false;
    }
    virtual bool messageCellDidLongPressAvatorViewChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) {
        (void)message; (void)chatType; return false;
    }
    virtual bool messageCellDidSingleTapMessageCell(const std::shared_ptr<KLMessageItem>& message, DVBaseMessageCell& cell) {
        (void)message; (void)cell; return false;
    }
    virtual bool messageCellDidSingleTapApplyMessage(const std::shared_ptr<KLMessageItem>& message) {
        (void)message; return false;
    }
    // The base cell's bubble double tap always passes false for isTranslate.
    virtual bool messageCellDidDoubleTapIsTranslate(const std::shared_ptr<KLMessageItem>& message, bool isTranslate) {
        (void)message; (void)isTranslate; return false;
    }
    virtual bool messageCellDidClickTranslateAudioMessageIndex(const std::shared_ptr<KLMessageItem>& message,
                                                               const ui::IndexPath& index) {
        (void)message; (void)index; return false;
    }
    // Sent once when a bubble long press begins, while the bubble is highlighted; rect is the
    // bubble's frame in the cell's content view coordinates.
    virtual bool messageCellDidLongPressIndexPathRect(DVBaseMessageCell& cell, const ui::IndexPath& indexPath,
                                                      const gfx::Rect& rect) {
        (void)cell; (void)indexPath; (void)rect; return false;
    }
    virtual bool messageCellDidClickResendBtn(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    // Sent from the cancel button, which the base cell shows only for the user's own queued short
    // video.
    virtual bool messageCellDidClicCancelBtn(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool messageCellDidRetryTranslateIndex(const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& index) {
        (void)message; (void)index; return false;
    }
};
