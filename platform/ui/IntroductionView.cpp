#include "ui/IntroductionView.h"

#include <cmath>

#include "graphics/Canvas.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

namespace ui {

IntroductionView::IntroductionView(gfx::Rect frame, std::vector<std::string> imageNames,
                                   std::vector<std::string> backgroundImageNames)
    : View(frame), images_(std::move(imageNames)), backgrounds_(std::move(backgroundImageNames)) {}

std::shared_ptr<IntroductionView> IntroductionView::create(gfx::Rect frame, std::vector<std::string> imageNames,
                                                           std::vector<std::string> backgroundImageNames) {
    auto v = std::make_shared<IntroductionView>(frame, std::move(imageNames), std::move(backgroundImageNames));
    v->build();
    v->scroll_->setDelegate(v);
    return v;
}

void IntroductionView::build() {
    setBackgroundColor(gfx::Color::white());
    const gfx::Size size = bounds().size;
    scroll_ = std::make_shared<ScrollView>(gfx::Rect{0, 0, size.width, size.height});
    scroll_->setPagingEnabled(true);
    scroll_->setContentSize({size.width * static_cast<double>(images_.size()), size.height});
    for (size_t i = 0; i < images_.size(); ++i) {
        gfx::Rect page{size.width * static_cast<double>(i), 0, size.width, size.height};
        if (i < backgrounds_.size()) {
            auto bg = std::make_shared<ImageView>(gfx::Image::named(backgrounds_[i]));
            bg->setFrame(page);
            bg->setContentMode(ContentMode::ScaleAspectFill);
            scroll_->addSubview(bg);
        }
        auto iv = std::make_shared<ImageView>(gfx::Image::named(images_[i]));
        iv->setFrame(page);
        iv->setContentMode(ContentMode::ScaleAspectFit);
        scroll_->addSubview(iv);
    }
    addSubview(scroll_);
    pageControl_ = std::make_shared<PageControl>();
    pageControl_->setNumberOfPages(static_cast<int>(images_.size()));
    addSubview(pageControl_);
}

void IntroductionView::setEnterButton(std::shared_ptr<Button> button) {
    if (enterButton_) enterButton_->removeFromSuperview();
    enterButton_ = std::move(button);
    if (!enterButton_) return;
    std::weak_ptr<IntroductionView> weak = std::static_pointer_cast<IntroductionView>(shared_from_this());
    enterButton_->addTarget([weak](Control&) {
        auto self = weak.lock();
        if (self && self->enter_) self->enter_();
    }, TouchUpInside);
    addSubview(enterButton_);
}

void IntroductionView::scrollViewDidScroll(ScrollView& scrollView) {
    const double w = scrollView.bounds().size.width;
    if (w <= 0) return;
    pageControl_->setCurrentPage(static_cast<int>(std::lround(scrollView.contentOffset().x / w)));
}

}  // namespace ui
