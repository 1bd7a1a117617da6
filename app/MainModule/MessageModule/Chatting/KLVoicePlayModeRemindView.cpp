/*
 * Builds the mode banner and puts it at the top of a parent, replacing any older banners there. It
 * fades in and, after the given time or on a tap, fades out and removes itself. The fixed tag is
 * how showWithSuperViewDuration finds older banners. The dismissal closures hold strong pointers,
 * so the banner lives until its fade ends.
 */
#include "KLVoicePlayModeRemindView.h"

#include "UIColor+Theme.h"
#include "foundation/Queue.h"
#include "graphics/Font.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/Layout.h"

namespace {
constexpr double kFade = 0.35;
constexpr double kHeight = 45;
}  // namespace

KLVoicePlayModeRemindView::KLVoicePlayModeRemindView(const std::string& imageText, const std::string& titleText)
    : imageText_(imageText), titleText_(titleText) {
    setBackgroundColor(gfx::Color::white());
    setTag(kKLVoicePlayModeRemindViewTag);
    statauView_ = std::make_shared<ui::ImageView>(gfx::Image::named(imageText_));
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setText(titleText_);
    titleLabel_->setFont(gfx::Font::systemFont(15));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    closeView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_nav_close_normal"));
    addSubview(statauView_);
    addSubview(titleLabel_);
    addSubview(closeView_);
    // The icon sits 16 from the left, the title 12 right of the icon and the close mark 15 from
    // the right, all centred vertically.
    ui::Layout::make(statauView_, [](ui::ConstraintMaker& m) {
        m.left().equalTo(16.0);
        m.size().equalTo(gfx::Size{18, 18});
        m.centerY().equalToSuperview();
    });
    ui::Layout::make(titleLabel_, [this](ui::ConstraintMaker& m) {
        m.left().equalTo(statauView_, ui::LayoutAttribute::Right).offset(12);
        m.centerY().equalToSuperview();
    });
    ui::Layout::make(closeView_, [](ui::ConstraintMaker& m) {
        m.right().equalToSuperview().offset(-15);
        m.size().equalTo(gfx::Size{15, 15});
        m.centerY().equalToSuperview();
    });
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        // Turning off interaction stops a second tap from starting another dismissal.
        setUserInteractionEnabled(false);
        dismiss();
    }));
}

std::shared_ptr<KLVoicePlayModeRemindView> KLVoicePlayModeRemindView::initWithImageTitle(const std::string& image,
                                                                                         const std::string& title) {
    return std::make_shared<KLVoicePlayModeRemindView>(image, title);
}

void KLVoicePlayModeRemindView::showWithSuperViewDuration(const std::shared_ptr<ui::View>& superView, double duration) {
    // The banner needs a shared pointer to itself, both to be added and to be kept alive by the
    // timer; without one nothing is shown.
    auto self = std::static_pointer_cast<KLVoicePlayModeRemindView>(weak_from_this().lock());
    if (!superView || !self) return;
    // Takes a copy of the list, since removing views changes the parent's subviews.
    const auto current = superView->subviews();
    for (const auto& v : current)
        if (v->tag() == kKLVoicePlayModeRemindViewTag) v->removeFromSuperview();
    superView->addSubview(self);
    ui::Layout::remake(self, [](ui::ConstraintMaker& m) {
        m.top().left().right().equalToSuperview();
        m.height().equalTo(kHeight);
    });
    // Laying out before alpha goes to 0 puts the banner at its final frame, so only its alpha
    // animates.
    superView->layoutIfNeeded();
    setAlpha(0);
    ui::animate(kFade, [this] { setAlpha(1); });
    // The dismissal is never cancelled: a banner tapped away or replaced meanwhile is
    // faded and removed again without effect.
    fnd::after(duration, [self] { self->dismiss(); });
}

void KLVoicePlayModeRemindView::dismiss() {
    auto self = std::static_pointer_cast<KLVoicePlayModeRemindView>(weak_from_this().lock());
    if (!self) return;
    ui::animate(kFade, [this] { setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}
