#include "DVBubbleButton.h"

#include <cmath>
#include <string>

#include "UIColor+Theme.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {
std::vector<gfx::ImagePtr> frames(const std::string& suffix) {
    std::vector<gfx::ImagePtr> out;
    for (int i = 0; i < 5; ++i)
        if (auto img = gfx::Image::named("bomb" + std::to_string(i) + suffix)) out.push_back(img);
    return out;
}
gfx::Color blueColor() { return gfx::Color{0, 0, 1, 1}; }
}  // namespace

DVBubbleButton::DVBubbleButton(gfx::Point center, double h)
    : ui::View({center.x - 20, center.y - 20, 40, 40}), pointHeight_(h) {}

std::shared_ptr<DVBubbleButton> DVBubbleButton::initWithLocationCenter(gfx::Point center, double h, int32_t count,
                                                                       Callback willDismiss) {
    auto b = std::make_shared<DVBubbleButton>(center, h);
    b->dismissCallBackBlock = std::move(willDismiss);
    b->setup(count);
    return b;
}

void DVBubbleButton::setup(int32_t count) {
    setBackgroundColor(gfx::Color::clear());
    const double h = pointHeight_;
    bgView_ = std::make_shared<ui::ImageView>(gfx::Rect{(40 - h) / 2, (40 - h) / 2, h, h});
    bgView_->setCornerRadius(h / 2);
    bgView_->setClipsToBounds(true);
    bgView_->setImage(UIImage::kl_imageWithColor(UIColor::redPointColor()));
    addSubview(bgView_);
    bagdeNumLabel_ = std::make_shared<ui::Label>();
    bagdeNumLabel_->setFrame(bgView_->bounds());
    bagdeNumLabel_->setFont(gfx::Font::systemFont(h >= 18 ? 12 : 10));
    bagdeNumLabel_->setTextAlignment(gfx::TextAlignment::Center);
    bagdeNumLabel_->setTextColor(gfx::Color::white());
    bgView_->addSubview(bagdeNumLabel_);
    setBagdeNumber(count);
    redFrames_ = frames("");
    blueFrames_ = frames("_blue");
    std::weak_ptr<DVBubbleButton> weak = std::static_pointer_cast<DVBubbleButton>(shared_from_this());
    auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->gestureAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan);
}

void DVBubbleButton::setBagdeNumber(int32_t n) {
    bagdeNumber_ = n;
    if (n < 1) {
        setHidden(true);
        return;
    }
    setHidden(false);
    const double h = pointHeight_;
    const double width = (h >= 18 ? n > 9 : n > 99) ? 27 : h;
    const gfx::Point c = bgView_->center();
    bgView_->setFrame({0, 0, width, h});
    bgView_->setCenter(c);
    bagdeNumLabel_->setFrame(bgView_->bounds());
    if (n > 99) {
        bagdeNumLabel_->setText("99+");
        bagdeNumLabel_->setFont(gfx::Font::systemFont(10));
    } else {
        bagdeNumLabel_->setText(std::to_string(n));
        bagdeNumLabel_->setFont(gfx::Font::systemFont(h >= 18 ? 12 : 10));
    }
    setNeedsDisplay();
}

void DVBubbleButton::switchBubbleBlueColor(bool blue) {
    isBlue_ = blue;
    bgView_->setImage(UIImage::kl_imageWithColor(blue ? UIColor::textLightGrayColor() : UIColor::redPointColor()));
    if (bubbleAnimationView_) bubbleAnimationView_->setBorderColor(blue ? blueColor() : UIColor::redPointColor());
}

void DVBubbleButton::bomb() {
    if (bombImageView_) bombImageView_->startAnimating();
}

std::shared_ptr<ui::Window> DVBubbleButton::targetWindow() const {
    if (auto w = window()) return w;
    return ui::Application::shared().keyWindow();
}

void DVBubbleButton::gestureAction(ui::PanGestureRecognizer& pan) {
    auto win = targetWindow();
    if (!win) return;
    const gfx::Point location = pan.locationInView(win.get());
    switch (pan.state()) {
    case ui::GestureState::Began: {
        if (moveBeginBlock) moveBeginBlock(*this);
        setHidden(true);
        if (!bubbleAnimationView_) {
            bubbleAnimationView_ = std::make_shared<DVBubbleAnimationView>(win->bounds());
            if (isBlue_) bubbleAnimationView_->setBorderColor(blueColor());
            else bubbleAnimationView_->setBorderColor(UIColor::redPointColor());
        }
        win->addSubview(bubbleAnimationView_);
        const gfx::Point p = convertPointTo({20, 20}, win.get());
        if (!bombImageView_) {
            bombImageView_ = std::make_shared<ui::ImageView>(gfx::Rect{p.x - 17, p.y - 17, 34, 34});
            bombImageView_->setAnimationImages(isBlue_ ? blueFrames_ : redFrames_);
            bombImageView_->setAnimationDuration(0.25);
            bombImageView_->setAnimationRepeatCount(1);
            bombImageView_->setUserInteractionEnabled(false);
            win->addSubview(bombImageView_);
        }
        touchesStartPotin_ = location;
        bubbleAnimationView_->setRadius(static_cast<float>(pointHeight_ * 0.5));
        bubbleAnimationView_->setOringinCenter(p);
        if (isBlue_) bubbleAnimationView_->setBorderColor(blueColor());
        bubbleAnimationView_->setBadgeNumber(bagdeNumber_);
        bubbleAnimationView_->clearViewState();
        break;
    }
    case ui::GestureState::Changed:
        if (bubbleAnimationView_) bubbleAnimationView_->setCurrentMovingPoint(location);
        break;
    case ui::GestureState::Ended: {
        setHidden(false);
        const float dx = static_cast<float>(location.x - touchesStartPotin_.x);
        const float dy = static_cast<float>(location.y - touchesStartPotin_.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float limit = 8 * (bubbleAnimationView_ ? bubbleAnimationView_->radius() : 0.0f);
        auto keep = std::static_pointer_cast<DVBubbleButton>(shared_from_this());
        if (distance > limit) {
            if (dismissCallBackBlock) {
                if (bombImageView_) {
                    bombImageView_->setCenter(location);
                    bomb();
                }
                dismissCallBackBlock(*this);
            }
            if (bubbleAnimationView_) bubbleAnimationView_->removeFromSuperview();
        } else {
            if (bubbleAnimationView_) bubbleAnimationView_->removeFromSuperview();
            if (moveCancelBlock) moveCancelBlock(*this);
        }
        break;
    }
    case ui::GestureState::Cancelled:
        if (moveCancelBlock) moveCancelBlock(*this);
        setHidden(false);
        if (bubbleAnimationView_) bubbleAnimationView_->removeFromSuperview();
        break;
    default:
        break;
    }
}
