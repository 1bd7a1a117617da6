#pragma once
// A search field in a rounded container with a search icon, reporting editing through an
// optional delegate and four blocks: for each event the delegate first (only what it
// implements), then the block, each block getting the bar's current text.
//
// - Begin and end of editing are reported as they come.
// - A change is reported only when the field holds no composing (marked) text: while an
//   input method is still composing nothing is reported, and the committed text is
//   reported once.
// - The return key (shown as "search") reports done only with a non-empty text, resigning
//   the field first; with an empty text nothing happens and the keyboard stays.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/View.h"

class KLSearchBarView;

// Every method has a default that does nothing: a delegate implements what it needs.
class KLSearchBarViewDelegate {
public:
    virtual ~KLSearchBarViewDelegate() = default;
    virtual void klSearchBarViewTextDidBeginEditing(KLSearchBarView& bar) { (void)bar; }
    virtual void klSearchBarViewTextDidEndEditing(KLSearchBarView& bar) { (void)bar; }
    virtual void klSearchBarViewTextDidChange(KLSearchBarView& bar, const std::string& text) { (void)bar; (void)text; }
    virtual void klSearchBarViewDidClickDone(KLSearchBarView& bar) { (void)bar; }
};

class KLSearchBarView : public ui::View, public ui::TextFieldDelegate {
public:
    using TextBlock = std::function<void(const std::string& text)>;

    // Builds the bar; the field reports to it once it is owned (use make()).
    static std::shared_ptr<KLSearchBarView> make(gfx::Rect frame = {});
    explicit KLSearchBarView(gfx::Rect frame = {});

    TextBlock textDidBeginEditingBlock, textDidEndEditingBlock, textDidChangedBlock, textDidClickDoneBlock;

    std::shared_ptr<KLSearchBarViewDelegate> barDelegate() const { return barDelegate_.lock(); }
    void setBarDelegate(const std::shared_ptr<KLSearchBarViewDelegate>& d) { barDelegate_ = d; }

    gfx::Color barBackgroundColor() const { return barBackgroundColor_; }
    void setBarBackgroundColor(gfx::Color c);
    gfx::Color barTextColor() const { return barTextColor_; }
    void setBarTextColor(gfx::Color c);
    const gfx::Font& barFont() const { return barFont_; }
    void setBarFont(const gfx::Font& f);
    gfx::Color borderColor() const { return borderColor_; }
    void setBorderColor(gfx::Color c);
    double barCornerRadius() const { return barCornerRadius_; }
    void setBarCornerRadius(double r);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    std::string text() const { return inputView_->text(); }
    void setText(const std::string& t) { inputView_->setText(t); }
    // A bar that rides on top of the keyboard while the field edits (its own height, the
    // window's width); null removes it.
    void setAccessoryView(std::shared_ptr<ui::View> v);
    const std::shared_ptr<ui::View>& accessoryView() const { return accessoryView_; }

    bool inputViewBecomeFirstResponder() { return inputView_->becomeFirstResponder(); }
    bool inputViewResignFirstResponder() { return inputView_->resignFirstResponder(); }
    void updateInputViewLeftMargin(double margin);
    void updateInputContainerViewLeftMargin(double margin);
    void addInputContainerViewBorderWithColor(gfx::Color color);

    const std::shared_ptr<ui::View>& inputContainerView() const { return inputContainerView_; }
    const std::shared_ptr<ui::ImageView>& searchIconView() const { return searchIconView_; }
    const std::shared_ptr<ui::TextField>& inputView() const { return inputView_; }

    void layoutSubviews() override;

    // ui::TextFieldDelegate
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidChanged(ui::TextField& field);

private:
    void applyPlaceholder();
    void placeAccessory(std::optional<gfx::Rect> keyboardFrame = std::nullopt);
    void removeAccessory();

    std::weak_ptr<KLSearchBarViewDelegate> barDelegate_;
    gfx::Color barBackgroundColor_ = gfx::Color::white(), barTextColor_ = gfx::Color::black();
    gfx::Font barFont_ = gfx::Font::systemFont(16);
    gfx::Color borderColor_ = gfx::Color::clear();
    double barCornerRadius_ = 17;
    std::string placeholder_;
    std::shared_ptr<ui::View> inputContainerView_;
    std::shared_ptr<ui::ImageView> searchIconView_;
    std::shared_ptr<ui::TextField> inputView_;
    double containerLeft_ = 16;
    std::optional<double> inputLeft_;  // from the bar's left; unset: after the icon
    std::shared_ptr<ui::View> accessoryView_;
    fnd::ObserverToken keyboardToken_;  // while the accessory is up
};
