#pragma once
// Buttons: custom or system type; title, attributed title, title colour, image and
// background image per control state (a state without its own value shows the normal
// one); image left of the title, centred, with content, title and image insets.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Image.h"
#include "ui/Control.h"
#include "ui/ImageView.h"

namespace ui {

class Label;

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, gfx::Rect frame = {});
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, gfx::Rect frame = {});

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> title(unsigned state = ControlStateNormal) const;
    void setAttributedTitle(std::optional<gfx::AttributedString> title, unsigned state = ControlStateNormal);
    std::optional<gfx::AttributedString> attributedTitle(unsigned state = ControlStateNormal) const;
    void setTitleColor(std::optional<gfx::Color> color, unsigned state = ControlStateNormal);
    std::optional<gfx::Color> titleColor(unsigned state = ControlStateNormal) const;
    void setImage(gfx::ImagePtr image, unsigned state = ControlStateNormal);
    gfx::ImagePtr image(unsigned state = ControlStateNormal) const;
    void setBackgroundImage(gfx::ImagePtr image, unsigned state = ControlStateNormal);
    gfx::ImagePtr backgroundImage(unsigned state = ControlStateNormal) const;

    // What the current state shows.
    std::optional<std::string> currentTitle() const;
    gfx::Color currentTitleColor() const;
    gfx::ImagePtr currentImage() const;
    gfx::ImagePtr currentBackgroundImage() const;

    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    gfx::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(gfx::EdgeInsets i) { contentInsets_ = i; setNeedsLayout(); invalidateIntrinsicContentSize(); }
    gfx::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(gfx::EdgeInsets i) { titleInsets_ = i; setNeedsLayout(); }
    gfx::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(gfx::EdgeInsets i) { imageInsets_ = i; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsWhenHighlighted_ = a; }

    void layoutSubviews() override;
    void setHidden(bool hidden) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    // The current background image over the bounds, under the button's own clip as
    // drawImageUnderOwnClip draws it.
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Its drawing follows its state and background images, whose changes say so;
    // subclasses keep nothing unless they say so too.
    bool keepsDrawnContent() const override;
    // Whether the background drawContent draws may be kept now: a kept picture of it shows
    // what drawing it directly shows (for subclasses that draw as a button).
    bool backgroundMayBeKept() const;

protected:
    void stateDidChange() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refreshContent();
    gfx::Size titleSize() const;

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, gfx::AttributedString> attributedTitles_;
    std::map<unsigned, gfx::Color> titleColors_;
    std::map<unsigned, gfx::ImagePtr> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    gfx::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsWhenHighlighted_ = true;
    bool layoutWaitsUntilShown_ = false;
    DrawnForClip drawnFor_;
};

}  // namespace ui
