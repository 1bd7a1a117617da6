/*
 * Builds a placeholder from a picture, a title under it and, under the title, either a frame
 * animation or a rounded button, all laid out with constraints. setType chooses the arrangement by
 * switching between two top constraints, and it fills the picture, text and button from a table
 * indexed by type minus one. The factories set the expand handler before the type, because the
 * table makes some buttons depend on it. The animation runs only while the view has a superview.
 */
#include "KLPlaceholderView.h"

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"

namespace {

// When buttonNeedsHandler is true, the button shows only if an expand handler is already set; a
// null button never shows.
struct TypeLook {
    const char* image;
    const char* text;
    const char* button;  // null: no button
    bool buttonNeedsHandler;
};

// Types 1 to 5.
const TypeLook kLooks[] = {
    {"icon_placeholder_noData", "暂无数据", "刷新列表", true},
    {"icon_placeholder_noSearchData", "无搜索结果", nullptr, false},
    {"icon_placeholder_noMessage", "暂无消息", nullptr, false},
    {"icon_placeholder_noNet", "暂无网络", "重新加载", false},
    {"icon_placeholder_noConnect_data", "暂无通话记录", "刷新列表", true},
};

}  // namespace

KLPlaceholderView::KLPlaceholderView(gfx::Rect frame) : ui::View(frame) { setupViews(); }

// Tries frames 1 to 11 by name and skips any the bundle lacks, so the list can be shorter than
// eleven or empty.
std::vector<gfx::ImagePtr> KLPlaceholderView::loadingImages() {
    std::vector<gfx::ImagePtr> images;
    for (int i = 1; i <= 11; ++i)
        if (auto img = gfx::Image::named("pic_placeholder_loading" + std::to_string(i))) images.push_back(img);
    return images;
}

void KLPlaceholderView::setupViews() {
    using ui::LayoutAttribute;
    indicatorView_ = std::make_shared<ui::ImageView>(gfx::Image::named("pic_placeholder_noNet"));
    addSubview(indicatorView_);
    ui::Layout::make(indicatorView_, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(*this);
        m.centerX().equalTo(*this);
        m.left().greaterThanOrEqualTo(*this);
    });

    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(gfx::Font::systemFont(16));
    // Texts in the theme's readable grey (the light grey is about 1.5:1 on the page).
    titleLabel_->setTextColor(UIColor::textDarkGrayColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(KLLocalizedString("网络连接失败"));
    addSubview(titleLabel_);
    ui::Layout::make(titleLabel_, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(*indicatorView_, LayoutAttribute::Bottom).offset(25);
        m.centerX().equalTo(*this);
        m.left().equalTo(*this).offset(5);
        m.right().equalTo(*this).offset(-5);
    });

    animationView_ = std::make_shared<ui::ImageView>(gfx::Image::named("pic_placeholder_loading1"));
    animationView_->setAnimationDuration(kLoadingCycleSeconds);
    animationView_->setAnimationRepeatCount(0);
    animationView_->setHidden(true);
    addSubview(animationView_);
    ui::Layout::make(animationView_, [&](ui::ConstraintMaker& m) {
        // The animation and the button both sit 25 points under the title and reach the view's
        // bottom; only one of their two top constraints is active at a time.
        animationTopContraint_ = m.top().equalTo(*titleLabel_, LayoutAttribute::Bottom).offset(25).constraint();
        m.centerX().equalTo(*this);
        m.left().greaterThanOrEqualTo(*this);
        m.bottom().equalTo(*this);
    });

    expandBtn_ = ui::Button::create(ui::ButtonType::System);
    expandBtn_->setCornerRadius(20);
    expandBtn_->setClipsToBounds(true);
    expandBtn_->setBorderWidth(1);
    expandBtn_->setBorderColor(UIColor::colorWithHexString("#eaeaea"));
    expandBtn_->setTitleColor(UIColor::textDarkGrayColor());
    addSubview(expandBtn_);
    ui::Layout::make(expandBtn_, [&](ui::ConstraintMaker& m) {
        expandTopContraint_ = m.top().equalTo(*titleLabel_, LayoutAttribute::Bottom).offset(25).constraint();
        m.centerX().equalTo(*this);
        m.height().equalTo(40.0);
        m.width().equalTo(130.0);
        m.left().greaterThanOrEqualTo(*this);
        m.bottom().equalTo(*this);
    });
    expandBtn_->addTarget(
        [this](ui::Control&) {
            // The button lives inside this view, so `this` is alive while it can be tapped.
            expandBtnClicked();
        },
        ui::TouchUpInside);

    // The view starts in the button arrangement, with the animation hidden and its top constraint
    // off.
    animationTopContraint_->deactivate();
}

std::shared_ptr<KLPlaceholderView> KLPlaceholderView::placeholderWithTypeTitle(int64_t type,
                                                                               const std::string& title) {
    auto v = std::make_shared<KLPlaceholderView>();
    v->setType(type);
    // An empty title keeps the text the type set.
    if (!title.empty()) v->titleLabel_->setText(title);
    return v;
}

std::shared_ptr<KLPlaceholderView> KLPlaceholderView::placeholderWithTypeExpandHandle(int64_t type,
                                                                                      std::function<void()> handler) {
    auto v = std::make_shared<KLPlaceholderView>();
    // The handler is set before the type so that setType can see it for types 1 and 5.
    // placeholderWithTypeTitle sets no handler, so those types show no button there, and a handler
    // set later changes nothing until setType runs again.
    v->setExpandTapHandler(std::move(handler));
    v->setType(type);
    return v;
}

std::shared_ptr<KLPlaceholderView> KLPlaceholderView::placeholderWithTypeTitleExpandHandle(
    int64_t type, const std::string& title, std::function<void()> handler) {
    // Built through the handler factory, so the same order holds; a non-empty title then replaces
    // the type's text.
    auto v = placeholderWithTypeExpandHandle(type, std::move(handler));
    if (!title.empty()) v->titleLabel_->setText(title);
    return v;
}

void KLPlaceholderView::setType(int64_t type) {
    type_ = type;
    if (type == KLPlaceholderTypeLoading) {
        // Loading switches to the animation's top constraint and always hides the button; the
        // frames are set here, but only didMoveToSuperview starts them.
        animationTopContraint_->activate();
        expandTopContraint_->deactivate();
        animationView_->setHidden(false);
        titleLabel_->setTextColor(UIColor::textBlackColor());
        indicatorView_->setImage(gfx::Image::named("pic_placeholder_Logo"));
        animationView_->setAnimationImages(loadingImages());
        titleLabel_->setText(KLLocalizedString("正在加载"));
        expandBtn_->setHidden(true);
        return;
    }
    animationTopContraint_->deactivate();
    expandTopContraint_->activate();
    animationView_->setHidden(true);
    titleLabel_->setTextColor(UIColor::textDarkGrayColor());
    // A type outside 1..5, such as 7, stops here and keeps the previous picture, text and button.
    if (type < 1 || type > 5) return;
    const TypeLook& look = kLooks[type - 1];
    indicatorView_->setImage(gfx::Image::named(look.image));
    titleLabel_->setText(KLLocalizedString(look.text));
    // Examples: type 4 shows 重新加载 with or without a handler, type 1 shows 刷新列表 only with a
    // handler, and types 2 and 3 hide the button.
    bool showButton = look.button && (!look.buttonNeedsHandler || expandTapHandler_);
    if (showButton) expandBtn_->setTitle(KLLocalizedString(look.button), ui::ControlStateNormal);
    expandBtn_->setHidden(!showButton);
}

void KLPlaceholderView::expandBtnClicked() {
    // With no handler, a tap does nothing.
    if (expandTapHandler_) expandTapHandler_();
}

void KLPlaceholderView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    // Attaching starts the animation only in the loading state; detaching stops it and clears its
    // frames.
    if (superviewPointer()) {
        if (type_ == KLPlaceholderTypeLoading) animationView_->startAnimating();
        return;
    }
    animationView_->stopAnimating();
    animationView_->setAnimationImages({});
}
