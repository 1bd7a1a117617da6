#include "ui/IntroductionView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Queue.h"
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
    pages_.resize(images_.size());
    for (size_t i = 0; i < images_.size(); ++i) {
        gfx::Rect frame{size.width * static_cast<double>(i), 0, size.width, size.height};
        Page& page = pages_[i];
        if (i < backgrounds_.size()) {
            page.background = std::make_shared<ImageView>(nullptr);
            page.background->setFrame(frame);
            page.background->setContentMode(ContentMode::ScaleAspectFill);
            scroll_->addSubview(page.background);
        }
        page.picture = std::make_shared<ImageView>(nullptr);
        page.picture->setFrame(frame);
        page.picture->setContentMode(ContentMode::ScaleAspectFit);
        scroll_->addSubview(page.picture);
    }
    addSubview(scroll_);
    pageControl_ = std::make_shared<PageControl>();
    pageControl_->setNumberOfPages(static_cast<int>(images_.size()));
    addSubview(pageControl_);
    // A full-screen picture takes milliseconds to decode: only the first page's now.
    showPagesAt(0);
}

void IntroductionView::showPagesAt(double offsetX) {
    const double w = bounds().size.width;
    if (pages_.empty() || w <= 0) return;
    const double last = static_cast<double>(pages_.size() - 1);
    const auto first = static_cast<size_t>(std::clamp(std::floor(offsetX / w), 0.0, last));
    const auto end = static_cast<size_t>(std::clamp(std::ceil(offsetX / w), 0.0, last));
    // What is in view is never left empty: decoded here when its background decode has not
    // finished yet (a fast swipe), which the picture cache then shares.
    for (size_t i = first; i <= end; ++i) showPage(i);
    if (first > 0) decodeAhead(first - 1);
    if (end + 1 < pages_.size()) decodeAhead(end + 1);
}

void IntroductionView::showPage(size_t index) {
    Page& page = pages_[index];
    if (page.shown) return;
    page.shown = true;
    if (page.background) page.background->setImage(gfx::Image::named(backgrounds_[index]));
    page.picture->setImage(gfx::Image::named(images_[index]));
}

void IntroductionView::decodeAhead(size_t index) {
    Page& page = pages_[index];
    if (page.shown || page.decoding) return;
    page.decoding = true;
    // Only names and a weak reference go along: the views are touched on the main thread
    // alone, once the pictures are in the picture cache.
    std::vector<std::string> names{images_[index]};
    if (index < backgrounds_.size()) names.push_back(backgrounds_[index]);
    std::weak_ptr<IntroductionView> weak = std::static_pointer_cast<IntroductionView>(shared_from_this());
    // A moment after the page beside it came into view: not beside the drawing of the
    // frame that shows it, and still long before a swipe can reach it.
    fnd::after(kDecodeAheadDelay, fnd::globalQueue(fnd::QueuePriority::High), [names = std::move(names), weak, index] {
        for (const auto& name : names) (void)gfx::Image::named(name);
        fnd::mainQueue().async([weak, index] {
            if (auto self = weak.lock()) self->showPage(index);
        });
    });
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
    showPagesAt(scrollView.contentOffset().x);
    pageControl_->setCurrentPage(static_cast<int>(std::lround(scrollView.contentOffset().x / w)));
}

}  // namespace ui
