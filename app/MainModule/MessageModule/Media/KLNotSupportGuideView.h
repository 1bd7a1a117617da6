#pragma once
// The archive guide of the received-file page: a notice, two buttons of outside apps
// that open zip and rar files (tags 0 and 1, reported through jumpAppsoreHandle), the
// steps and a picture of them. Its texts are fixed (not localised). The height follows
// the content (heightForWidth). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KLNotSupportGuideView : public ui::View {
public:
    static std::shared_ptr<KLNotSupportGuideView> create(gfx::Rect frame = {});
    explicit KLNotSupportGuideView(gfx::Rect frame = {});

    const std::function<void(int64_t)>& jumpAppsoreHandle() const { return jumpAppsoreHandle_; }
    void setJumpAppsoreHandle(std::function<void(int64_t)> h) { jumpAppsoreHandle_ = std::move(h); }

    std::shared_ptr<ui::Label> noticeLabel() const { return notice_.lock(); }
    std::shared_ptr<ui::Label> stepsLabel() const { return steps_.lock(); }
    std::shared_ptr<ui::Button> appButton(int64_t tag) const { return tag == 0 ? first_.lock() : second_.lock(); }
    std::shared_ptr<ui::ImageView> guideImageView() const { return picture_.lock(); }

    void setupViews();
    void appBtnClicked(const ui::View& button);
    double heightForWidth(double width) const;

    void layoutSubviews() override;
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, heightForWidth(size.width)}; }

private:
    struct Frames {
        gfx::Rect notice, first, second, steps, picture;
        double height = 0;
    };
    Frames framesForWidth(double width) const;
    std::function<void(int64_t)> jumpAppsoreHandle_;
    std::weak_ptr<ui::Label> notice_, steps_;
    std::weak_ptr<ui::Button> first_, second_;
    std::weak_ptr<ui::ImageView> picture_;
};
