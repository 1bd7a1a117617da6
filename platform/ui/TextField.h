#pragma once
// A one-line text field: text or attributed text in UTF-16 indices, placeholder, font,
// colour, alignment, border, clear button, left and right views, secure entry (drawn as
// dots), marked text drawn underlined, and the keyboard while it is first responder.
//
// Calls, in order: shouldBeginEditing, didBeginEditing, the editing-did-begin event and
// the did-begin notification when it becomes first responder; for each key
// shouldChangeCharacters, then didChangeSelection (when the selection moved), the
// editing-changed event and the did-change notification; the return key asks
// shouldReturn and, when it says yes, sends editing-did-end-on-exit (which ends editing
// when something listens to it); shouldEndEditing, didEndEditing, the editing-did-end
// event and the did-end notification when it resigns. Text set by the program tells
// nobody.
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "ui/Control.h"
#include "ui/EditMenu.h"
#include "ui/ImageView.h"
#include "ui/TextInput.h"

namespace ui {

class TextField;

// Posted on the default centre with the field as the object.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "ui.TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidChangeNotification = "ui.TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "ui.TextFieldTextDidEndEditing";

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { (void)field; return true; }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(TextField& field) { (void)field; return true; }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldChangeCharacters(TextField& field, gfx::TextRange range, const std::string& replacement) {
        (void)field; (void)range; (void)replacement; return true;
    }
    virtual void textFieldDidChangeSelection(TextField& field) { (void)field; }
    virtual bool textFieldShouldClear(TextField& field) { (void)field; return true; }
    virtual bool textFieldShouldReturn(TextField& field) { (void)field; return true; }
};

class TextField : public Control, public TextInput, public EditActionResponder {
public:
    static constexpr double kDefaultFontSize = 17;

    explicit TextField(gfx::Rect frame = {});
    ~TextField() override;

    // Held weakly.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

    std::string text() const { return storage_.string(); }
    // In the field's font, colour and alignment.
    void setText(const std::string& text);
    const gfx::AttributedString& attributedText() const { return storage_; }
    void setAttributedText(const gfx::AttributedString& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const std::optional<gfx::AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    void setAttributedPlaceholder(std::optional<gfx::AttributedString> placeholder);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color color);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment alignment) { alignment_ = alignment; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; setNeedsDisplay(); }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; setNeedsDisplay(); }
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode) { leftViewMode_ = mode; setNeedsLayout(); setNeedsDisplay(); }
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode) { rightViewMode_ = mode; setNeedsLayout(); setNeedsDisplay(); }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }
    bool isEditing() const { return editing_; }

    // Where the text and the placeholder go, and the clear button (empty while hidden).
    gfx::Rect textRect() const;
    gfx::Rect clearButtonRect() const;
    bool isClearButtonShown() const;
    gfx::Rect caretRectForIndex(size_t index) override;
    size_t caretIndexAtPoint(gfx::Point point);
    // A user's tap on the clear button; false when it is not shown.
    bool tapClearButton();

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const std::string& action, Responder* sender) override;
    void performAction(const std::string& action, Responder* sender) override;

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Every change of what the field draws (text, selection, focus, look, the side views'
    // room) marks it, so a picture of it is kept between frames: the caret's frames and a
    // neighbour's change do not lay its text out again. A subclass that draws more and
    // cannot say when it changes answers false. A picture holds only for the clip it was
    // drawn for.
    bool keepsDrawnContent() const override;
    void setSecureTextEntry(bool secure) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void willMoveToWindow(Window* newWindow) override;

protected:
    bool textInputShouldChange(gfx::TextRange range, const std::string& replacement) override;
    void textInputDidChange() override;
    void textInputDidChangeSelection() override;
    void textInputMarkedTextDidEnd() override { setNeedsDisplay(); }
    void textInputReturnKey() override;
    gfx::TextAttributes textInputTypingAttributes() const override;
    bool textInputAcceptsKeys() const override;
    bool textInputPaste() override;

private:
    gfx::TextAttributes defaultAttributes() const;
    gfx::AttributedString displayText() const;
    bool viewShown(TextFieldViewMode mode, const std::shared_ptr<View>& view) const;
    double scrollX(const gfx::TextLayout& layout) const;
    gfx::Point textOriginIn(const gfx::TextLayout& layout) const;
    void postNotification(const char* name);
    bool finishEditing(bool askDelegate);
    void drawField(gfx::Canvas& canvas);

    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string placeholder_;
    std::optional<gfx::AttributedString> attributedPlaceholder_;
    gfx::Font font_ = gfx::Font::systemFont(kDefaultFontSize);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_, rightView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never, rightViewMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    bool editing_ = false;
    gfx::Rect drawnTextRect_;  // where the last drawing put the text
    DrawnForClip drawnFor_;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
