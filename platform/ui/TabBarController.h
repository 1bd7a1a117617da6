#pragma once
// The tab bar controller: pages by tab, a selected one (which gets the appearance calls),
// and the tab bar with its items (which can be hidden; a hook sees every request to show
// or hide a tab bar).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Image.h"
#include "ui/BarItems.h"
#include "ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBar : public View {
public:
    TabBar();
    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_; }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);

    gfx::Color tintColor() const { return tint_; }
    void setTintColor(gfx::Color c) { tint_ = c; setNeedsDisplay(); }
    std::optional<gfx::Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<gfx::Color> c) { barTint_ = c; setNeedsDisplay(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t) { translucent_ = t; setNeedsDisplay(); }
    gfx::ImagePtr backgroundImage() const { return background_; }
    void setBackgroundImage(gfx::ImagePtr i) { background_ = std::move(i); setNeedsDisplay(); }
    gfx::ImagePtr shadowImage() const { return shadow_; }
    void setShadowImage(gfx::ImagePtr i) { shadow_ = std::move(i); setNeedsDisplay(); }

    // Every request to hide or show any tab bar passes `filter` (installed once by an
    // extension); it answers whether the request goes through.
    static void setHiddenFilter(std::function<bool(TabBar&, bool hidden)> filter);
    void setHidden(bool hidden) override;

    // Tapping an item's view selects it.
    void setSelectHandler(std::function<void(size_t index)> h) { onSelect_ = std::move(h); }
    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    static constexpr double kBarHeight = 49;

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::shared_ptr<TabBarItem> selected_;
    gfx::Color tint_ = gfx::Color::rgb(0, 122, 255);
    std::optional<gfx::Color> barTint_;
    bool translucent_ = true;
    gfx::ImagePtr background_, shadow_;
    std::function<void(size_t)> onSelect_;
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tbc, ViewController& vc) {
        (void)tbc; (void)vc; return true;
    }
    virtual void didSelectViewController(TabBarController& tbc, ViewController& vc) { (void)tbc; (void)vc; }
};

class TabBarController : public ViewController {
public:
    TabBarController();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return pages_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
    size_t selectedIndex() const { return selected_; }
    // An index the controller does not have leaves the selection unchanged.
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);

    std::shared_ptr<TabBar> tabBar();
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& d) { delegate_ = d; }

    // Hides the tab bar while the selected page is a navigation stack holding a page that
    // hides the bottom bar when pushed, and shows it again when that page leaves.
    void updateBottomBarForStack();

    // What a tap on a tab does: asks the delegate, selects, reports.
    void selectByUser(size_t index);

    void loadView() override;
    void viewDidLoad() override;
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    friend class TabRootView;
    void layoutPages();
    void showSelected();
    std::vector<std::shared_ptr<ViewController>> pages_;
    size_t selected_ = 0;
    std::shared_ptr<TabBar> tabBar_;
    std::shared_ptr<View> container_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    bool hiddenForPush_ = false;
};

}  // namespace ui
