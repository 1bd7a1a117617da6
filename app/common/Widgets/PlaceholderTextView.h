#pragma once
// A multi-line text view that shows a grey placeholder while it is empty and not being
// edited. The placeholder is put into the text itself, so text() hides it: a text equal to
// the placeholder reads as empty, and the next begin of editing clears it. The caller's
// text colour is kept apart and applied when editing begins. Single-finger single taps are
// reported through tapPoint.
//
// endEditing(flag) of this class restores the placeholder and does not resign the
// keyboard (the name is taken over from the platform view); resign with
// resignFirstResponder().
#include <functional>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextView.h"

class PlaceholderTextView : public ui::TextView {
public:
    explicit PlaceholderTextView(gfx::Rect frame = {});
    ~PlaceholderTextView() override;

    void awakeFromNib();
    void addObserver();
    void removeObserver();

    const std::optional<std::string>& placeholder() const { return placeholder_; }
    // Stores it and shows it at once when the view is empty.
    void setPlaceholder(std::optional<std::string> placeholder);
    // Shows `placeholder` at once in light grey (or `color`), replacing any text.
    void setChangePlaceholder(const std::string& placeholder);
    void setChangePlaceholderRGB(const std::string& placeholder, gfx::Color color);
    // Content inset e at top and bottom.
    void setTopEdge(double e);

    // The text, or "" while it equals the placeholder.
    std::string text() const override;
    // The real-text colour; the shown colour changes at the next begin of editing.
    gfx::Color textColor() const override { return realTextColor_; }
    void setTextColor(gfx::Color color) override;

    void beginEditing();
    void endEditing(bool ignored = false);

    void addGestureRecognizer(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void removeGestureRecognizer(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

    // At most `length` UTF-16 units (0: no limit). Typing beyond it is refused; a paste or a
    // committed composition that goes beyond is cut to fit just before the caret, never
    // inside a surrogate pair. `reached` runs each time input was refused or cut. A text
    // still being composed is left alone until it is committed.
    void setMaxLength(size_t length, std::function<void()> reached = nullptr);
    size_t maxLength() const { return maxLength_; }

    const std::function<void(gfx::Point)>& tapPoint() const { return tapPoint_; }
    void setTapPoint(std::function<void(gfx::Point)> f) { tapPoint_ = std::move(f); }
    void handleOneFingerTap(ui::GestureRecognizer& recognizer);

protected:
    bool textInputShouldChange(gfx::TextRange range, const std::string& replacement) override;
    void textInputDidChange() override;

private:
    bool isOneFingerSingleTap(const ui::GestureRecognizer& recognizer) const;
    std::optional<std::string> placeholder_;
    gfx::Color realTextColor_ = gfx::Color::black();
    std::function<void(gfx::Point)> tapPoint_;
    size_t maxLength_ = 0;
    std::function<void()> maxLengthReached_;
    fnd::ObserverToken beginToken_, endToken_;
    std::vector<std::pair<std::weak_ptr<ui::GestureRecognizer>, uint64_t>> tapTargets_;
};
