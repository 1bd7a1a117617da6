#pragma once
// The maker's share sheet: a panel at the bottom of the key window over a dimmed screen,
// with a title, a row of share targets (when there are any) and a row of actions, each an
// icon over a title of up to two lines. A tap on an item hides the sheet and then runs the
// item's handler; a tap on the dimmed area hides it. When it has gone (after the slide-out),
// the disappear block runs. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/DVShareSheetItem.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
}

class DVShareSheetView : public ui::View {
public:
    static std::shared_ptr<DVShareSheetView> shareViewWithShareItemsFunctionItemsTitleS(
        std::vector<DVShareSheetItemPtr> shareItems, std::vector<DVShareSheetItemPtr> functionItems, std::string title);

    DVShareSheetView();
    // On: the panel is a light blur over what lies below; off (as the pages set it): solid.
    bool translucentEnable() const { return translucent_; }
    void setTranslucentEnable(bool enable);
    void setDidShareSheetViewDisappearBlock(std::function<void()> block) { disappear_ = std::move(block); }

    // Over the key window (nothing without one); a second show while shown does nothing.
    void show();
    void hide();
    bool isShowing() const { return showing_; }

    const std::string& title() const { return title_; }
    const std::vector<DVShareSheetItemPtr>& shareItems() const { return shareItems_; }
    const std::vector<DVShareSheetItemPtr>& functionItems() const { return functionItems_; }
    // The panel and the buttons of the items (share targets first), for tests and drawing.
    const std::shared_ptr<ui::View>& panel() const { return panel_; }
    const std::vector<std::shared_ptr<ui::Button>>& itemButtons() const { return buttons_; }

    static constexpr double kRowHeight = 112;
    static constexpr double kTitleHeight = 44;
    static constexpr double kAnimationDuration = 0.25;

    void layoutSubviews() override;

private:
    void build();
    void itemTapped(const DVShareSheetItemPtr& item);
    double panelHeight() const;

    std::string title_;
    std::vector<DVShareSheetItemPtr> shareItems_, functionItems_;
    bool translucent_ = true;
    bool showing_ = false;
    std::function<void()> disappear_;
    std::shared_ptr<ui::View> dim_, panel_, panelBackground_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::vector<std::shared_ptr<ui::Label>> itemLabels_;
};
