#pragma once
// Items of the navigation and tab bars: the page's navigation item (title, title view,
// left and right items, back item) and tab bar items (title, images, badge).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Responder.h"

namespace ui {

class View;
class Button;

// Look of a bar title (absent fields keep the bar's default).
struct TitleTextAttributes {
    std::optional<gfx::Font> font;
    std::optional<gfx::Color> color;
    bool operator==(const TitleTextAttributes&) const = default;
};

class BarItem : public Responder {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; changed(); }
    gfx::ImagePtr image() const { return image_; }
    void setImage(gfx::ImagePtr i) { image_ = std::move(i); changed(); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; changed(); }
    // Called when anything shown changes (the bar that shows the item relays out).
    void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }
protected:
    virtual void changed() { if (onChange_) onChange_(); }
private:
    std::string title_;
    gfx::ImagePtr image_;
    int64_t tag_ = 0;
    bool enabled_ = true;
    std::function<void()> onChange_;
};

class BarButtonItem : public BarItem {
public:
    enum class Style { Plain, Done };
    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withImage(gfx::ImagePtr image, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); changed(); }
    Style style() const { return style_; }
    void setStyle(Style s) { style_ = s; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // What a tap on the item does.
    void performAction() { if (isEnabled() && action_) action_(); }
    std::optional<gfx::Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<gfx::Color> c) { tint_ = c; changed(); }
    // The view the bar shows for this item (the custom view, or a button it makes).
    std::shared_ptr<View> view();
private:
    std::shared_ptr<View> customView_;
    std::shared_ptr<View> madeView_;
    Style style_ = Style::Plain;
    std::function<void()> action_;
    std::optional<gfx::Color> tint_;
};

class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; changed(); }
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { left_ = std::move(items); changed(); }
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) { right_ = std::move(items); changed(); }
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h) { hidesBack_ = h; changed(); }
    void setChangeHandler(std::function<void()> h) { onChange_ = std::move(h); }
private:
    void changed() { if (onChange_) onChange_(); }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBack_ = false;
    std::function<void()> onChange_;
};

class TabBarItem : public BarItem {
public:
    TabBarItem() = default;
    TabBarItem(const std::string& title, gfx::ImagePtr image, gfx::ImagePtr selectedImage);
    gfx::ImagePtr selectedImage() const { return selectedImage_; }
    void setSelectedImage(gfx::ImagePtr i) { selectedImage_ = std::move(i); changed(); }
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> b) { badge_ = std::move(b); changed(); }
    // Title offset and per-state title look; unset values come from appearance().
    std::optional<gfx::Point> titlePositionAdjustment() const { return titleOffset_; }
    void setTitlePositionAdjustment(gfx::Point p) { titleOffset_ = p; changed(); }
    void setTitleTextAttributes(const TitleTextAttributes& a, bool selected) {
        (selected ? selectedAttrs_ : normalAttrs_) = a; changed();
    }
    TitleTextAttributes titleTextAttributes(bool selected) const;
    gfx::Point effectiveTitlePositionAdjustment() const;

    // Defaults of every tab bar item.
    struct Appearance {
        gfx::Point titlePositionAdjustment;
        TitleTextAttributes normal, selected;
    };
    static Appearance& appearance();

    // The view the tab bar shows for this item: an image view and a title label as its
    // subviews, in that order.
    std::shared_ptr<View> view();
    bool isSelected() const { return selected_; }
    void setSelected(bool s);
protected:
    void changed() override { refreshView(); BarItem::changed(); }
private:
    void refreshView();
    gfx::ImagePtr selectedImage_;
    std::optional<std::string> badge_;
    std::optional<gfx::Point> titleOffset_;
    std::optional<TitleTextAttributes> normalAttrs_, selectedAttrs_;
    std::shared_ptr<View> view_;
    bool selected_ = false;
};

}  // namespace ui
