#pragma once
// A one-line input for short codes drawn as a row of equal boxes, each a character slot
// above its own bottom line, with a blinking cursor in the next free box. Typing goes into
// a hidden number-pad field that the view owns; the view mirrors its text and draws it.
//
// Box geometry (W, H the view's size, M = bottomLineMargin, N = length):
//   w = floor((W - M(N - 1)) / N), box i at x = (w + M) i.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/View.h"

class DDCodeSplitInputView;

class DDCodeSplitInputViewDelegate {
public:
    virtual ~DDCodeSplitInputViewDelegate() = default;
    virtual void codeSplitInputViewTextChanged(DDCodeSplitInputView& view) = 0;
};

class DDCodeSplitInputView : public ui::View, public ui::TextFieldDelegate {
public:
    // Use create(): the view is its own field's delegate, which needs a shared owner.
    explicit DDCodeSplitInputView(gfx::Rect frame = {});
    static std::shared_ptr<DDCodeSplitInputView> create(gfx::Rect frame = {});

    int64_t length() const { return length_; }
    void setLength(int64_t length);
    ui::KeyboardType keyboardType() const { return textField()->keyboardType(); }
    void setKeyboardType(ui::KeyboardType type) { textField()->setKeyboardType(type); }
    bool secureTextEntry() const { return secureTextEntry_; }
    void setSecureTextEntry(bool secure) { secureTextEntry_ = secure; setNeedsDisplay(); }
    // On: each edit keeps only the decimal digits of what is typed or pasted, as ASCII
    // digits (KLDigitInputFilter); the rest never reaches the text. Off (the default):
    // any character is taken.
    bool acceptsDigitsOnly() const { return digitsOnly_; }
    void setAcceptsDigitsOnly(bool on) { digitsOnly_ = on; }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); setNeedsDisplay(); }
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font) { font_ = font; setNeedsDisplay(); }
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color c) { textColor_ = c; setNeedsDisplay(); }
    gfx::Color placeHolderTextColor() const { return placeHolderTextColor_; }
    void setPlaceHolderTextColor(gfx::Color c) { placeHolderTextColor_ = c; setNeedsDisplay(); }
    double bottomSpace() const { return bottomSpace_; }
    void setBottomSpace(double v) { bottomSpace_ = v; setNeedsDisplay(); }
    double bottomLineMargin() const { return bottomLineMargin_; }
    void setBottomLineMargin(double v) { bottomLineMargin_ = v; setNeedsDisplay(); }
    double bottomLineHeight() const { return bottomLineHeight_; }
    void setBottomLineHeight(double v) { bottomLineHeight_ = v; setNeedsDisplay(); }
    gfx::Color bottomLineColor() const { return bottomLineColor_; }
    void setBottomLineColor(gfx::Color c) { bottomLineColor_ = c; setNeedsDisplay(); }
    bool showCursor() const { return showCursor_; }
    void setShowCursor(bool show) { showCursor_ = show; setNeedsLayout(); setNeedsDisplay(); }
    double cursorHieght() const { return cursorHeight_; }
    void setCursorHieght(double h);
    double cursorWidth() const { return cursorWidth_; }
    void setCursorWidth(double w);
    gfx::Color cursorColor() const { return cursorColor_; }
    void setCursorColor(gfx::Color c);

    std::shared_ptr<DDCodeSplitInputViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DDCodeSplitInputViewDelegate>& d) { delegate_ = d; }

    const std::string& inputStr() const { return inputStr_; }
    void setInputStr(std::string text);
    const std::string& text() const { return inputStr_; }

    std::shared_ptr<ui::TextField> textField() const { return textField_; }
    std::shared_ptr<ui::ImageView> cursorIV() const { return cursorIV_; }

    void becomeResponder();
    void resignResponder();
    void clearInput();
    bool canBecomeFirstResponder() const override { return true; }

    // Geometry used for drawing (exposed for the tests).
    double boxWidth() const;
    double boxX(int64_t index) const;
    // Whether the placeholder shows (nothing typed), and where it starts: after the cursor.
    bool showsPlaceholder() const;
    double placeholderX() const;

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Every setter of what it draws marks it: a picture of the lines, digits and placeholder
    // is kept, and the blinking cursor's frames draw the cursor alone.
    bool keepsDrawnContent() const override { return true; }

    // ui::TextFieldDelegate
    bool textFieldShouldChangeCharacters(ui::TextField& field, gfx::TextRange range,
                                         const std::string& replacement) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void setup();
    void updateCursorVisibility();
    void tellDelegate();
    gfx::AttributedString styled(const std::string& text, const gfx::Font& font, gfx::Color color) const;

    int64_t length_ = 6;
    bool secureTextEntry_ = false;
    bool digitsOnly_ = false;
    std::optional<std::string> placeholderText_;
    gfx::Font font_ = gfx::Font::systemFont(14);
    gfx::Color textColor_ = gfx::Color::black();
    gfx::Color placeHolderTextColor_ = gfx::Color::white(2.0 / 3.0);
    double bottomSpace_ = 10, bottomLineMargin_ = 10, bottomLineHeight_ = 2;
    gfx::Color bottomLineColor_ = gfx::Color::black();
    bool showCursor_ = false;
    double cursorHeight_ = 20, cursorWidth_ = 2;
    gfx::Color cursorColor_ = gfx::Color::black();
    std::weak_ptr<DDCodeSplitInputViewDelegate> delegate_;
    std::string inputStr_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::ImageView> cursorIV_;
};
