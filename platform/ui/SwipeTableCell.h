#pragma once
// A table cell that slides aside to reveal buttons, as the phone's ready-made swipeable
// cell does. The delegate supplies the buttons when a swipe starts; for right-to-left the
// first button stands at the row's right edge and the others follow leftwards. With the
// static transition the buttons stay in place while the content slides over them.
// A leftward pan reveals, a rightward pan or `hideSwipe` closes; with touch-on-dismiss
// a tap on the slid content closes the row instead of selecting it. Main thread.
//
// Tests: `ui::drive::revealSwipe(cell, direction)` and `ui::drive::tapSwipeButton(cell, i)`.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/TableViewCell.h"

namespace ui {

class SwipeTableCell;
class PanGestureRecognizer;
class TapGestureRecognizer;

enum class SwipeCellDirection { LeftToRight, RightToLeft };
enum class SwipeTransition { Border, Static, Drag, ClipCenter, Rotate3D };

struct SwipeSettings {
    SwipeTransition transition = SwipeTransition::Border;
    bool allowsButtonsWithDifferentWidth = false;
};

// One revealed button: a title on a coloured background, `width` points wide (0: fits the
// title). The callback runs on touch-up-inside.
class SwipeButton : public Button {
public:
    using Callback = std::function<void(SwipeTableCell&)>;
    static std::shared_ptr<SwipeButton> buttonWithTitle(const std::string& title, gfx::Color backgroundColor,
                                                        double width, Callback callback);
    SwipeButton();
    double buttonWidth() const { return width_; }
    const Callback& callback() const { return callback_; }
    const std::string& title() const { return titleText_; }

private:
    double width_ = 0;
    std::string titleText_;
    Callback callback_;
};

class SwipeTableCellDelegate {
public:
    virtual ~SwipeTableCellDelegate() = default;
    // The buttons for a swipe in `direction`; the delegate may change `settings`.
    virtual std::vector<std::shared_ptr<SwipeButton>> swipeTableCellSwipeButtons(SwipeTableCell& cell,
                                                                                  SwipeCellDirection direction,
                                                                                  SwipeSettings& settings) = 0;
};

class SwipeTableCell : public TableViewCell {
public:
    explicit SwipeTableCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    std::shared_ptr<SwipeTableCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SwipeTableCellDelegate>& d) { delegate_ = d; }
    bool allowsButtonsWithDifferentWidth() const { return allowsDifferentWidth_; }
    void setAllowsButtonsWithDifferentWidth(bool b) { allowsDifferentWidth_ = b; }
    bool touchOnDismissSwipe() const { return touchOnDismiss_; }
    void setTouchOnDismissSwipe(bool b) { touchOnDismiss_ = b; }
    SwipeSettings& leftSwipeSettings() { return leftSettings_; }
    SwipeSettings& rightSwipeSettings() { return rightSettings_; }

    // Asks the delegate and slides the content aside; no buttons, nothing happens.
    void showSwipe(SwipeCellDirection direction);
    void hideSwipe(bool animated = true);
    bool isSwipeRevealed() const { return revealed_; }
    const std::vector<std::shared_ptr<SwipeButton>>& revealedButtons() const { return buttons_; }
    SwipeTransition revealedTransition() const { return revealedTransition_; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    void setup();
    void panned(PanGestureRecognizer& pan);

    std::weak_ptr<SwipeTableCellDelegate> delegate_;
    bool allowsDifferentWidth_ = false, touchOnDismiss_ = false;
    SwipeSettings leftSettings_, rightSettings_;
    bool revealed_ = false;
    double revealedWidth_ = 0;
    SwipeTransition revealedTransition_ = SwipeTransition::Border;
    std::vector<std::shared_ptr<SwipeButton>> buttons_;
    std::shared_ptr<View> buttonsView_;
    std::shared_ptr<TapGestureRecognizer> dismissTap_;
};

namespace drive {
// Reveals the row's buttons as a finished swipe would.
void revealSwipe(SwipeTableCell& cell, SwipeCellDirection direction = SwipeCellDirection::RightToLeft);
// Taps revealed button `index` (array order) with a finger; false when there is none.
bool tapSwipeButton(SwipeTableCell& cell, size_t index);
}  // namespace drive

}  // namespace ui
