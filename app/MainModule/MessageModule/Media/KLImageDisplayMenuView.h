#pragma once
// The bottom menu of the picture pages: a view-original button on the left (hidden until
// the page shows it, with the original's size), and the save and more buttons on the
// right. Each button reports to the weak delegate. There is no list button.
#include <cstdint>
#include <memory>

#include "KLImageDisplayMenuViewDelegate.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
}

class KLImageDisplayMenuView : public ui::View {
public:
    static constexpr double kHeight = 50;
    static std::shared_ptr<KLImageDisplayMenuView> create(gfx::Rect frame = {});
    explicit KLImageDisplayMenuView(gfx::Rect frame = {});

    std::shared_ptr<KLImageDisplayMenuViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<KLImageDisplayMenuViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ui::Button> downloadBtn() const { return downloadBtn_.lock(); }
    std::shared_ptr<ui::Label> downloadLabel() const { return downloadLabel_.lock(); }
    std::shared_ptr<ui::Button> saveBtn() const { return saveBtn_.lock(); }
    std::shared_ptr<ui::Button> listBtn() const { return nullptr; }
    std::shared_ptr<ui::Button> moreBtn() const { return moreBtn_.lock(); }

    // NO hides the download button; YES shows it with "查看原图", followed by the size in
    // brackets when the byte count is 1 or more.
    void updateDownloadBtnDisplay(bool show, int64_t totalSize);
    void updateSaveBtnDisplay(bool show);

    void didClickDownloadBtn();
    void didClickSaveBtn();
    void didClickListBtn();
    void didClickMoreBtn();

    void layoutSubviews() override;

private:
    void commonInit();
    std::weak_ptr<KLImageDisplayMenuViewDelegate> delegate_;
    std::weak_ptr<ui::Button> downloadBtn_, saveBtn_, moreBtn_;
    std::weak_ptr<ui::Label> downloadLabel_;
};
