#pragma once
// A scrolling, multi-line text view: plain or attributed text in UTF-16 indices, editable
// and selectable flags, a text container inset and line padding, links drawn with the link
// attributes and handed to the delegate when tapped, the caret and selection, marked text
// drawn underlined, and a content size that follows the text (observe it on the scroll
// view). Becoming first responder while editable brings up the keyboard.
//
// Editing calls, in order: shouldBeginEditing, didBeginEditing (then the did-begin
// notification) when it becomes first responder; for each key shouldChangeText, then
// didChangeSelection (when the selection moved), didChange and the did-change
// notification; shouldEndEditing, didEndEditing and the did-end notification when it
// resigns. Text set by the program tells the delegate nothing.
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/AttachmentViews.h"
#include "ui/EditMenu.h"
#include "ui/ScrollView.h"
#include "ui/TextInput.h"

namespace ui {

class TextView;
class TapGestureRecognizer;
class LongPressGestureRecognizer;

// Posted on the default centre with the text view as the object.
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "ui.TextViewTextDidBeginEditing";
inline constexpr const char* kTextViewTextDidChangeNotification = "ui.TextViewTextDidChange";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "ui.TextViewTextDidEndEditing";

enum class TextItemInteraction { InvokeDefaultAction, PresentActions, Preview };

class TextViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& textView) { (void)textView; return true; }
    virtual void textViewDidBeginEditing(TextView& textView) { (void)textView; }
    virtual bool textViewShouldEndEditing(TextView& textView) { (void)textView; return true; }
    virtual void textViewDidEndEditing(TextView& textView) { (void)textView; }
    virtual bool textViewShouldChangeText(TextView& textView, gfx::TextRange range, const std::string& replacement) {
        (void)textView; (void)range; (void)replacement; return true;
    }
    virtual void textViewDidChange(TextView& textView) { (void)textView; }
    virtual void textViewDidChangeSelection(TextView& textView) { (void)textView; }
    // A tapped link (its value and range); true lets the text view open it through the
    // application.
    virtual bool textViewShouldInteractWithURL(TextView& textView, const std::string& url, gfx::TextRange range,
                                               TextItemInteraction interaction) {
        (void)textView; (void)url; (void)range; (void)interaction; return true;
    }
};

class TextView : public ScrollView, public TextInput, public EditActionResponder {
public:
    // The platform's text view defaults: system font 12, inset 8 top and bottom, padding 5.
    static constexpr double kDefaultFontSize = 12;
    static constexpr double kDefaultLineFragmentPadding = 5;

    explicit TextView(gfx::Rect frame = {});
    ~TextView() override;

    // Held weakly; also the scroll view's delegate.
    std::shared_ptr<TextViewDelegate> delegate() const { return textDelegate_.lock(); }
    // A delegate that is not a TextViewDelegate is only the scroll view's.
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) override;

    virtual std::string text() const { return storage_.string(); }
    // Plain text in the view's font, colour and alignment.
    virtual void setText(const std::string& text);
    const gfx::AttributedString& attributedText() const { return storage_; }
    virtual void setAttributedText(const gfx::AttributedString& text);
    gfx::Font font() const { return font_; }
    // For the whole text and what is typed next.
    virtual void setFont(const gfx::Font& font);
    virtual gfx::Color textColor() const { return textColor_; }
    virtual void setTextColor(gfx::Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment);

    bool isEditable() const { return editable_; }
    // Turning editing off ends editing in progress.
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool isEditing() const { return editing_; }

    gfx::EdgeInsets textContainerInset() const { return containerInset_; }
    void setTextContainerInset(gfx::EdgeInsets inset);
    double lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(double padding);
    // Merged over the runs that carry a link (default: blue).
    const gfx::TextAttributes& linkTextAttributes() const { return linkAttributes_; }
    void setLinkTextAttributes(gfx::TextAttributes attributes);
    // What the next typed text looks like: set ones last until the selection moves, else
    // the attributes before the caret (links left out), else the view's defaults.
    gfx::TextAttributes typingAttributes() const { return textInputTypingAttributes(); }
    void setTypingAttributes(std::optional<gfx::TextAttributes> attributes) {
        typingOverride_ = std::move(attributes);
        setNeedsDisplay();  // the empty line's caret takes its height
    }

    // The view shown in the box of the attachments named `name` (an animated face); null
    // removes it. Attachments with an image draw it themselves.
    void setViewForAttachment(const std::string& name, std::shared_ptr<View> view) { attachmentViews_.set(*this, name, std::move(view)); }
    std::shared_ptr<View> viewForAttachment(const std::string& name) const { return attachmentViews_.get(name); }
    void layoutSubviews() override;

    // The text as laid out in the container's width (marked text and links styled).
    const gfx::TextLayout& textLayout();
    // Where the layout's top-left corner lies in the view (content coordinates).
    gfx::Point textOrigin() const;
    // The caret position nearest to a point of the view.
    size_t caretIndexAtPoint(gfx::Point point);
    // The character under a point, or NotFound.
    size_t characterIndexAtPoint(gfx::Point point);
    gfx::Rect caretRectForIndex(size_t index) override;
    // The first line box covering `range`, in the view.
    gfx::Rect firstRectForRange(gfx::TextRange range);
    void scrollRangeToVisible(gfx::TextRange range);
    // The link around a character: its value and whole range.
    std::optional<std::pair<std::string, gfx::TextRange>> linkAt(size_t index) const;
    // A user's tap on the first link with this value, as a tap on it runs; false when
    // there is no such link or links do not react (an editable or unselectable view).
    bool tapLink(const std::string& value);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const std::string& action, Responder* sender) override;
    void performAction(const std::string& action, Responder* sender) override;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    // With scrolling off the view is as large as its text (the width given, or its widest line).
    gfx::Size intrinsicContentSize() const override;
    gfx::Size intrinsicContentSizeForWidth(double width) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Every change of what the view draws (text, selection, focus, editability, the typing
    // look) marks it, so a picture of it is kept between frames. A subclass that draws
    // more and cannot say when it changes answers false.
    bool keepsDrawnContent() const override { return true; }
    void willMoveToWindow(Window* newWindow) override;
    void didMoveToWindow() override;

protected:
    bool textInputShouldChange(gfx::TextRange range, const std::string& replacement) override;
    void textInputDidChange() override;
    void textInputDidChangeSelection() override;
    void textInputMarkedTextDidEnd() override;
    void textInputReturnKey() override;
    gfx::TextAttributes textInputTypingAttributes() const override;
    bool textInputAcceptsKeys() const override;
    bool textInputPaste() override;
    void boundsSizeDidChange() override;

private:
    AttachmentViews attachmentViews_;
    gfx::TextAttributes defaultAttributes() const;
    gfx::AttributedString displayText() const;
    double containerWidth() const;
    double emptyLineHeight() const;
    double textHeight(const gfx::TextLayout& layout) const;
    void textChanged();
    void updateContentSize();
    void handleTap(gfx::Point point);
    void handleLongPress(gfx::Point point);
    void interactWithLink(const std::string& url, gfx::TextRange range);
    gfx::TextRange wordRangeAt(size_t index) const;
    void postNotification(const char* name);
    bool finishEditing(bool askDelegate);

    std::weak_ptr<TextViewDelegate> textDelegate_;
    gfx::Font font_ = gfx::Font::systemFont(kDefaultFontSize);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    bool editable_ = true, selectable_ = true, editing_ = false;
    gfx::EdgeInsets containerInset_{8, 0, 8, 0};
    double padding_ = kDefaultLineFragmentPadding;
    gfx::TextAttributes linkAttributes_;
    std::optional<gfx::TextAttributes> typingOverride_;
    std::optional<gfx::TextLayout> layout_;
    double layoutWidth_ = -1;
    bool recognizersInstalled_ = false;
    std::shared_ptr<TapGestureRecognizer> tap_;
    std::shared_ptr<LongPressGestureRecognizer> longPress_;
};

using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace ui
