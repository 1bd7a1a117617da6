/*
 * Builds the guide shown when a received file cannot be previewed, and places it from one width.
 * create makes the view and then runs setupViews, which adds a notice, two app buttons tagged 0
 * and 1, a steps label and a picture, and keeps only weak pointers to them. framesForWidth is the
 * one place that computes their frames. layoutSubviews applies those frames and heightForWidth
 * returns their total height, so a measured height matches the laid-out content.
 */
#include "KLNotSupportGuideView.h"

#include <algorithm>

#include "KLFileToolBarView.h"
#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

constexpr double kInset = 15;

gfx::TextAttributes attrs(double size, gfx::Color color) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(size);
    a.foregroundColor = color;
    return a;
}

}  // namespace

// setupViews runs after make_shared because it takes a weak pointer to the view through sharedAs.
std::shared_ptr<KLNotSupportGuideView> KLNotSupportGuideView::create(gfx::Rect frame) {
    auto v = std::make_shared<KLNotSupportGuideView>(frame);
    v->setupViews();
    return v;
}

KLNotSupportGuideView::KLNotSupportGuideView(gfx::Rect frame) : View(frame) {}

void KLNotSupportGuideView::setupViews() {
    const gfx::Color grey = gfx::Color::rgb(128, 128, 128);
    const gfx::Color accent = KLFilePageAccentColor();

    gfx::AttributedString notice;
    notice.append("当前文件暂不支持在线预览，您可通过", attrs(14, grey));
    notice.append("点击下载", attrs(14, accent));
    notice.append("以下推荐的软件后再尝试打开该文件", attrs(14, grey));
    auto noticeLabel = std::make_shared<ui::Label>();
    noticeLabel->setNumberOfLines(0);
    noticeLabel->setAttributedText(notice);
    addSubview(noticeLabel);

    // The button callbacks hold the view weakly, so the view's own subviews do not keep it alive,
    // and a tap after the view is gone does nothing.
    std::weak_ptr<KLNotSupportGuideView> weak = sharedAs<KLNotSupportGuideView>();
    auto makeButton = [&](int64_t tag, const char* image) {
        auto b = ui::Button::create(ui::ButtonType::System);
        b->setTag(tag);
        b->setBackgroundImage(gfx::Image::named(image));
        b->addTarget([weak](ui::Control& c) { if (auto s = weak.lock()) s->appBtnClicked(c); }, ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    auto first = makeButton(0, "btn_fileReview_king");
    auto second = makeButton(1, "btn_fileReview_izip");

    gfx::AttributedString steps;
    steps.append("操作步骤：", attrs(14, grey));
    steps.append("\n成功下载软件后，点击当前页面左下角\"", attrs(14, gfx::Color::black()));
    steps.append("用其他应用打开", attrs(14, accent));
    steps.append("\",选择下载好的软件即可预览。如下图：", attrs(14, gfx::Color::black()));
    auto stepsLabel = std::make_shared<ui::Label>();
    stepsLabel->setNumberOfLines(0);
    stepsLabel->setAttributedText(steps);
    addSubview(stepsLabel);

    auto picture = std::make_shared<ui::ImageView>(gfx::Image::named("pic_fileReview_guide"));
    addSubview(picture);

    // Each getter returns null once nothing else holds that subview, and the layout code checks
    // for this.
    notice_ = noticeLabel;
    first_ = first;
    second_ = second;
    steps_ = stepsLabel;
    picture_ = picture;
}

void KLNotSupportGuideView::appBtnClicked(const ui::View& button) {
    if (jumpAppsoreHandle_) jumpAppsoreHandle_(button.tag());
}

// For width 375, inner is 345, each button is (345 - 15) / 2 = 165 wide, and the second button
// starts at x 195. A missing label gets zero height and everything below it moves up.
KLNotSupportGuideView::Frames KLNotSupportGuideView::framesForWidth(double width) const {
    Frames f;
    const double inner = std::max(0.0, width - 2 * kInset);
    auto notice = noticeLabel();
    auto steps = stepsLabel();
    auto first = appButton(0);
    auto picture = guideImageView();
    const double nh = notice ? notice->sizeThatFits({inner, 1e6}).height : 0;
    f.notice = {kInset, kInset, inner, nh};
    const double bw = std::max(0.0, (inner - kInset) / 2);
    // The button height keeps the image's aspect ratio: a 330×88 image at width 165 gives 44.
    // Without an image, or with a zero-width one, the height is 44.
    gfx::Size img = first && first->currentBackgroundImage() ? first->currentBackgroundImage()->size() : gfx::Size{bw, 44};
    const double bh = img.width > 0 ? bw * img.height / img.width : 44;
    f.first = {kInset, f.notice.maxY() + kInset, bw, bh};
    f.second = {f.first.maxX() + kInset, f.first.y(), bw, bh};
    const double sh = steps ? steps->sizeThatFits({inner, 1e6}).height : 0;
    f.steps = {kInset, f.first.maxY() + kInset, inner, sh};
    gfx::Size ps = picture && picture->image() ? picture->image()->size() : gfx::Size{0, 0};
    // The picture is centred in the inner width; a wider picture starts at the left margin and
    // runs past the right one.
    f.picture = {kInset + std::max(0.0, (inner - ps.width) / 2), f.steps.maxY() + 10, ps.width, ps.height};
    f.height = f.picture.maxY() + kInset;
    return f;
}

double KLNotSupportGuideView::heightForWidth(double width) const { return framesForWidth(width).height; }

void KLNotSupportGuideView::layoutSubviews() {
    View::layoutSubviews();
    const Frames f = framesForWidth(bounds().width());
    if (auto v = noticeLabel()) v->setFrame(f.notice);
    if (auto v = appButton(0)) v->setFrame(f.first);
    if (auto v = appButton(1)) v->setFrame(f.second);
    if (auto v = stepsLabel()) v->setFrame(f.steps);
    if (auto v = guideImageView()) v->setFrame(f.picture);
}
