#pragma once
// The overlay of the call screen: the minimise button (hidden; nothing shows it), the
// call-time label and, at the bottom, the button panel over a gradient from clear to half
// black (250 high with a bottom safe area, else 216). Touches on the container itself go
// through to the call below. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DVFacetimeMenuView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ShapeView.h"

class KLFaceTimeMenuContainerView : public ui::View {
public:
    explicit KLFaceTimeMenuContainerView(gfx::Rect frame = {});

    // "1天 01:05", "01:02:05", "00:05": days only from one day on, hours only from one hour.
    static std::string timeText(int32_t seconds);
    void configMenuTimeLabelWithTime(int32_t seconds);
    // The label's text, or "00:01" while it is empty.
    std::string facetimeChatTime() const;
    void didClickZoomBtn();

    const std::shared_ptr<DVFacetimeMenuView>& bottomMenuView() const { return bottomMenuView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Button>& zoomBtn() const { return zoomBtn_; }
    std::function<void()> clickZoomBtnBlock;

    // The panel's height (G).
    static double panelHeight();

    void layoutSubviews() override;
    std::shared_ptr<ui::View> hitTest(gfx::Point point, const ui::Event* event) override;

private:
    std::shared_ptr<DVFacetimeMenuView> bottomMenuView_;
    std::shared_ptr<ui::GradientView> gradient_;
    std::shared_ptr<ui::Button> zoomBtn_;
    std::shared_ptr<ui::Label> timeLabel_;
};
