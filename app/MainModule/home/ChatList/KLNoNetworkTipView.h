#pragma once
// The rounded banner over the conversation list while the network is unavailable.
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

class KLNoNetworkTipView : public ui::View {
public:
    static std::shared_ptr<KLNoNetworkTipView> initWithFrame(gfx::Rect frame);
    explicit KLNoNetworkTipView(gfx::Rect frame);
    std::shared_ptr<ui::Label> tipLabel() const { return tipLabel_.lock(); }

private:
    void setupViews();
    std::weak_ptr<ui::Label> tipLabel_;
};
