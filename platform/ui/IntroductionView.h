#pragma once
// The launch guide view: a full-screen pager of pictures (each over its background
// picture, when given) with a page indicator and an enter button; tapping the button runs
// the enter block. A page's pictures are decoded when it first comes into view; its
// neighbours' are decoded off the main thread a moment later, so a swipe finds them ready.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ProgressView.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

namespace ui {

class Button;
class ImageView;

class IntroductionView : public View, public ScrollViewDelegate {
public:
    // Seconds after a page comes into view at which its neighbours' pictures start decoding.
    static constexpr double kDecodeAheadDelay = 0.25;

    IntroductionView(gfx::Rect frame, std::vector<std::string> imageNames, std::vector<std::string> backgroundImageNames);
    // Builds the pages (call once after making it; `create` does).
    static std::shared_ptr<IntroductionView> create(gfx::Rect frame, std::vector<std::string> imageNames,
                                                    std::vector<std::string> backgroundImageNames);

    std::shared_ptr<PageControl> pageControl() const { return pageControl_; }
    std::shared_ptr<ScrollView> pagingScrollView() const { return scroll_; }
    std::shared_ptr<Button> enterButton() const { return enterButton_; }
    // Takes the button into the last page's layer above the pager.
    void setEnterButton(std::shared_ptr<Button> button);
    void setDidSelectedEnter(std::function<void()> block) { enter_ = std::move(block); }
    const std::vector<std::string>& imageNames() const { return images_; }

    void scrollViewDidScroll(ScrollView& scrollView) override;

private:
    struct Page {
        std::shared_ptr<ImageView> picture, background;
        bool shown = false;     // its pictures are set
        bool decoding = false;  // its pictures were handed to a background decode
    };
    void build();
    // Sets the pictures of every page in view at `offsetX` and decodes the pages beside them.
    void showPagesAt(double offsetX);
    void showPage(size_t index);
    void decodeAhead(size_t index);
    std::vector<std::string> images_, backgrounds_;
    std::vector<Page> pages_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<PageControl> pageControl_;
    std::shared_ptr<Button> enterButton_;
    std::function<void()> enter_;
};

}  // namespace ui
