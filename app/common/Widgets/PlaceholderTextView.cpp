/*
 * Shows a placeholder by writing it into the view's own text and tracks editing to swap it in and
 * out. The constructor calls awakeFromNib, which registers two notification observers; the
 * destructor removes them through their tokens. Begin-editing notifications clear the placeholder
 * and apply the stored real colour, and end-editing notifications restore it. Recognisers added
 * through this class get an extra target when they are one-finger single taps, and that target
 * feeds tapPoint. The length limit works in two steps: textInputShouldChange refuses growth of a
 * full text, and textInputDidChange cuts anything that still ends up too long.
 */
#include "PlaceholderTextView.h"

#include <algorithm>

#include "UIColor+Theme.h"

PlaceholderTextView::PlaceholderTextView(gfx::Rect frame) : ui::TextView(frame) {
    // Called here so a view built in code also gets its observers and its black real-text colour.
    awakeFromNib();
    // Recognisers the platform view installed while it was being built.
    auto existing = gestureRecognizers();
    // Re-adding through this class's override attaches the tap target to one-finger single taps
    // that are already present, and the presence check keeps them from being added to the base
    // view a second time.
    for (auto& r : existing) PlaceholderTextView::addGestureRecognizer(r);
}

PlaceholderTextView::~PlaceholderTextView() { removeObserver(); }

void PlaceholderTextView::awakeFromNib() {
    realTextColor_ = gfx::Color::black();
    addObserver();
}

void PlaceholderTextView::addObserver() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The notification's object is compared by identity with this view as a Responder, so edits in
    // other text views are ignored.
    const void* me = static_cast<const ui::Responder*>(this);
    beginToken_ = center.addObserver(ui::kTextViewTextDidBeginEditingNotification,
                                     [this, me](const fnd::Notification& n) {
                                         if (n.object.get() == me) beginEditing();
                                     });
    endToken_ = center.addObserver(ui::kTextViewTextDidEndEditingNotification,
                                   [this, me](const fnd::Notification& n) {
                                       if (n.object.get() == me) endEditing(false);
                                   });
}

void PlaceholderTextView::removeObserver() {
    beginToken_.remove();
    endToken_.remove();
}

void PlaceholderTextView::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    // With an empty text this shows the new placeholder at once; a text that is not empty is left
    // as it is.
    endEditing(false);
}

void PlaceholderTextView::setChangePlaceholder(const std::string& placeholder) {
    setChangePlaceholderRGB(placeholder, gfx::Color::white(2.0 / 3.0));
}

void PlaceholderTextView::setChangePlaceholderRGB(const std::string& placeholder, gfx::Color color) {
    placeholder_ = placeholder;
    // The base setters are used so the shown colour changes while realTextColor_, the colour
    // applied at the next begin of editing, stays as it was.
    ui::TextView::setText(placeholder);
    ui::TextView::setTextColor(color);
}

void PlaceholderTextView::setTopEdge(double e) { setContentInset({e, 0, e, 0}); }

std::string PlaceholderTextView::text() const {
    std::string t = ui::TextView::text();
    // With placeholder "Note", a user text of exactly "Note" also reads as "".
    if (placeholder_ && t == *placeholder_) return "";
    return t;
}

void PlaceholderTextView::setTextColor(gfx::Color color) { realTextColor_ = color; }

void PlaceholderTextView::beginEditing() {
    // The real colour is applied even when the text is user text and is not cleared.
    if (placeholder_ && ui::TextView::text() == *placeholder_) ui::TextView::setText("");
    ui::TextView::setTextColor(realTextColor_);
}

void PlaceholderTextView::endEditing(bool) {
    if (!ui::TextView::text().empty()) return;
    // A missing or empty placeholder leaves the empty text uncoloured and unchanged.
    if (!placeholder_ || placeholder_->empty()) return;
    ui::TextView::setText(*placeholder_);
    ui::TextView::setTextColor(UIColor::textPlaceholderColor());
}

bool PlaceholderTextView::isOneFingerSingleTap(const ui::GestureRecognizer& recognizer) const {
    auto* tap = dynamic_cast<const ui::TapGestureRecognizer*>(&recognizer);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

void PlaceholderTextView::addGestureRecognizer(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    bool present = false;
    // Recognisers are compared as shared pointers, so only the same object counts as present.
    for (auto& r : gestureRecognizers()) present = present || r == recognizer;
    if (!present) ui::TextView::addGestureRecognizer(recognizer);
    if (!isOneFingerSingleTap(*recognizer)) return;
    // A recogniser that already carries the tap target is skipped, so one tap calls tapPoint only
    // once.
    for (auto& [w, id] : tapTargets_)
        if (w.lock() == recognizer) return;
    // The returned id is kept so removeGestureRecognizer can detach exactly this target.
    uint64_t id = recognizer->addTarget([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognized) handleOneFingerTap(g);
    });
    tapTargets_.emplace_back(recognizer, id);
}

void PlaceholderTextView::removeGestureRecognizer(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    for (auto it = tapTargets_.begin(); it != tapTargets_.end(); ++it) {
        if (it->first.lock() == recognizer) {
            recognizer->removeTarget(it->second);
            // Erasing invalidates the iterator, so the loop stops here; at most one entry is ever
            // stored per recogniser.
            tapTargets_.erase(it);
            break;
        }
    }
    ui::TextView::removeGestureRecognizer(recognizer);
}

void PlaceholderTextView::handleOneFingerTap(ui::GestureRecognizer& recognizer) {
    // The point is in this view's coordinates; without a tapPoint callback the tap does nothing.
    if (tapPoint_) tapPoint_(recognizer.locationInView(this));
}

void PlaceholderTextView::setMaxLength(size_t length, std::function<void()> reached) {
    maxLength_ = length;
    maxLengthReached_ = std::move(reached);
}

bool PlaceholderTextView::textInputShouldChange(gfx::TextRange range, const std::string& replacement) {
    if (!ui::TextView::textInputShouldChange(range, replacement)) return false;
    // A limit of 0 means no limit, and marked text being composed is judged only after it is
    // committed.
    if (maxLength_ == 0 || hasMarkedText()) return true;
    const size_t current = textStorage().length();
    const size_t added = gfx::utf16Length(replacement);
    // Only a change that grows a full text is refused outright; one that would overflow a
    // text with room left is cut once it is in (textInputDidChange).
    if (added > range.length && current >= maxLength_) {
        if (maxLengthReached_) maxLengthReached_();
        return false;
    }
    return true;
}

void PlaceholderTextView::textInputDidChange() {
    if (maxLength_ > 0 && !hasMarkedText() && textStorage().length() > maxLength_) {
        std::u16string units = textStorage().utf16();
        // Example: maxLength 10, a paste leaves 13 units with the caret at 12. Then overflow is 3,
        // start is 9 and end is 12, so the paste's last 3 units before the caret go and the caret
        // lands at 9.
        const size_t overflow = units.size() - maxLength_;
        size_t caret = std::min(selectedRange().location, units.size());
        // When the caret sits closer to the start than the overflow, the cut begins at 0.
        size_t start = caret >= overflow ? caret - overflow : 0;
        size_t end = start + overflow;
        // Never keep half of a pair: the cut grows by one unit instead.
        if (start > 0 && start < units.size() && (units[start] & 0xFC00) == 0xDC00 &&
            (units[start - 1] & 0xFC00) == 0xD800)
            --start;
        // Clamped so erase stays inside the text.
        if (end > units.size()) end = units.size();
        units.erase(start, end - start);
        ui::TextView::setText(gfx::utf16ToUtf8(units));
        setSelectedRange({start, 0});
        // The base notification runs only after the text is final, so its listeners see the cut
        // text.
        ui::TextView::textInputDidChange();
        if (maxLengthReached_) maxLengthReached_();
        return;
    }
    ui::TextView::textInputDidChange();
}
