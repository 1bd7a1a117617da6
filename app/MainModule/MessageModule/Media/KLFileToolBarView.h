#pragma once
// The received-file page's bottom bar: download / resume, a progress bar with its text
// and stop button, and open-in. It shows the state the page gives it (barStatus) and
// reports taps as operation codes; it decides nothing itself. The forward button is made
// hidden and never shown. Main thread only.
//
// barStatus: 0 not downloaded, 1 downloading, 2 paused or failed, 3 on disk; any other
// value is only stored. Taps by tag: downBtn 0 -> 0 (download), externalOpenBtn 1 -> 2
// (open in), transmitBtn 2 -> 3 (forward), closeBtn 3 -> 1 (pause), other tags -> 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Color.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
class ProgressView;
}  // namespace ui

// The accent colour of the received-file pages.
inline gfx::Color KLFilePageAccentColor() { return gfx::Color::rgb(24, 180, 237); }

class KLFileToolBarView : public ui::View {
public:
    static constexpr double kContentHeight = 50;
    static std::shared_ptr<KLFileToolBarView> create(gfx::Rect frame = {});
    explicit KLFileToolBarView(gfx::Rect frame = {});

    int64_t barStatus() const { return barStatus_; }
    void setBarStatus(int64_t status);
    const std::function<void(int64_t)>& operationHandle() const { return operationHandle_; }
    void setOperationHandle(std::function<void(int64_t)> h) { operationHandle_ = std::move(h); }

    std::shared_ptr<ui::Button> downBtn() const { return downBtn_.lock(); }
    std::shared_ptr<ui::Button> externalOpenBtn() const { return externalOpenBtn_.lock(); }
    std::shared_ptr<ui::Button> transmitBtn() const { return transmitBtn_.lock(); }
    std::shared_ptr<ui::ProgressView> progressView() const { return progressView_.lock(); }
    std::shared_ptr<ui::Label> progressLabel() const { return progressLabel_.lock(); }
    std::shared_ptr<ui::Button> closeBtn() const { return closeBtn_.lock(); }

    void setupViews();
    void operateBtnClicked(const ui::View& button);
    // The bar takes the fraction as a single-precision value.
    void configProgressFormatedSize(double progress, const std::string& text);
    // downBtn, externalOpenBtn and transmitBtn; closeBtn keeps its own state.
    void setOperateEnable(bool enable);

    void layoutSubviews() override;

private:
    int64_t barStatus_ = 0;
    std::function<void(int64_t)> operationHandle_;
    std::weak_ptr<ui::Button> downBtn_, externalOpenBtn_, transmitBtn_, closeBtn_;
    std::weak_ptr<ui::ProgressView> progressView_;
    std::weak_ptr<ui::Label> progressLabel_;
};
