#pragma once
// What the cell gesture manager needs of the chat screen on display. The two index-path
// methods are required (the table layer keeps the path of the row whose menu or
// voice-to-text action is in progress); every other method is optional: a method that a
// screen does not override answers "not implemented" (false, or nullopt for the queries),
// and the manager then drops the gesture.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/IndexPath.h"

namespace gfx {
struct Rect;
}
namespace ui {
class NavigationController;
class TableView;
}  // namespace ui
class DVBaseMessageCell;
class DVMessageOfVoiceCell;
class KLContactProtocol;
class KLMessageItem;

class DVMessageCellGestureManagerDelegate {
public:
    virtual ~DVMessageCellGestureManagerDelegate() = default;

    // ---- Required.
    virtual std::optional<ui::IndexPath> menuControllerSelectedIndexPath() const = 0;
    virtual void setMenuControllerSelectedIndexPath(std::optional<ui::IndexPath> indexPath) = 0;

    // ---- Optional queries (nullopt: not implemented).
    virtual std::optional<std::shared_ptr<ui::NavigationController>> cellGestureResponseNavigationController() {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<ui::TableView>> cellGestureResponseTableView() { return std::nullopt; }
    virtual std::optional<std::vector<std::shared_ptr<KLMessageItem>>> cellGestureResponseDataSource() {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<KLContactProtocol>> cellGestureResponseChatUser() { return std::nullopt; }
    // The chat screen's conversation kind (1: one-to-one); nullopt: not implemented.
    virtual std::optional<int64_t> cellGestureResponseChatType() { return std::nullopt; }

    // ---- Optional actions; each answers whether it is implemented.
    virtual bool cellGestureLongPressCellRect(DVBaseMessageCell& cell, const gfx::Rect& rect) {
        (void)cell; (void)rect; return false;
    }
    virtual bool cellGetureClickResendMessage(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool cellGetureClickCancelMessage(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool cellGestureClickAvatorWithUserIsMyDeviceIsMyFriends(const std::shared_ptr<KLContactProtocol>& user,
                                                                     bool isMyDevice, bool isMyFriends) {
        (void)user; (void)isMyDevice; (void)isMyFriends; return false;
    }
    virtual bool cellGestureLongPressAvator(const std::shared_ptr<KLContactProtocol>& user) { (void)user; return false; }
    virtual bool cellGestureClickChattingAvator() { return false; }
    virtual bool cellGestureClickApplyMessageWithApplyMessageId(int32_t applyMessageId) {
        (void)applyMessageId; return false;
    }
    virtual bool cellGesturePlayVoiceOfMessageCell(DVMessageOfVoiceCell& cell) { (void)cell; return false; }
    virtual bool messageCellDidClickTranslateAudioMessage(const std::shared_ptr<KLMessageItem>& message) {
        (void)message; return false;
    }
    virtual bool messageCellDidRetryTranslate(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    // Quoted message ids are 64-bit.
    virtual bool cellGestureClickApplyMessageWithMsgid(int64_t msgid) { (void)msgid; return false; }
    virtual bool cellGestureResetInputStatus() { return false; }
};
