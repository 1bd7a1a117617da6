#include "KLNoNetworkTipView.h"

#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"

std::shared_ptr<KLNoNetworkTipView> KLNoNetworkTipView::initWithFrame(gfx::Rect frame) {
    auto v = std::make_shared<KLNoNetworkTipView>(frame);
    v->setupViews();
    return v;
}

KLNoNetworkTipView::KLNoNetworkTipView(gfx::Rect frame) : ui::View(frame) {}

void KLNoNetworkTipView::setupViews() {
    setBackgroundColor(UIColor::colorWithHexString("fee5e8"));
    setCornerRadius(9);
    setClipsToBounds(true);
    setBorderColor(gfx::Color::clear());
    auto icon = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_warning"));
    addSubview(icon);
    ui::Layout::make(icon, [&](ui::ConstraintMaker& m) {
        m.leading().equalToSuperview().offset(28);
        m.centerY().equalToSuperview();
        m.size().equalTo(gfx::Size{20, 20});
    });
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::systemFont(14));
    label->setTextColor(UIColor::redPointColor());
    label->setText(KLLocalizedString("当前网络不可用，请检查你的网络设置"));
    // The English and Thai texts are longer than the banner is wide: they wrap to a second
    // line, which the banner's height holds.
    label->setNumberOfLines(2);
    addSubview(label);
    tipLabel_ = label;
    ui::Layout::make(label, [&](ui::ConstraintMaker& m) {
        m.leading().equalToSuperview().offset(70);
        m.trailing().lessThanOrEqualTo(std::shared_ptr<ui::View>()).offset(-15);
        m.centerY().equalToSuperview();
    });
}
