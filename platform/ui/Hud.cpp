/*
 * Shows one HUD overlay per host view and builds its parts. Hud::show replaces any HUD already on
 * the host, sizes the new one to the host's bounds, and records it on the host through a weak
 * attachment under kHudKey; a timer removes it if it has a duration. Hud::remove is the single
 * exit point: it takes the HUD off the host once and posts the completion to the main run loop.
 * boxFrame sizes the dark box from the label and spinner, layoutSubviews places them inside it,
 * and HudBox draws the tick or cross. The free functions at the end each map to one HudKind.
 */
#include "ui/Hud.h"

#include <algorithm>
#include <cmath>

#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/VisualEffectView.h"
#include "ui/View+KLProgressHUD.h"

namespace ui {

namespace {
// The host holds only a weak reference here, so a removed HUD is never kept alive by its host.
constexpr const char* kHudKey = "ui.hud";
// Inset on every side of the box's contents; boxFrame adds it twice to each dimension and
// layoutSubviews starts one padding below the box's top.
constexpr double kBoxPadding = 16;
// Width passed to sizeThatFits, so long text grows the box downwards rather than sideways.
constexpr double kMaxTextWidth = 220;
}  // namespace

// The box takes no touches itself; whether touches are taken is set on the Hud overlay by its
// kind.
HudBox::HudBox(HudKind kind) : VisualEffectView(BlurEffect::withStyle(BlurEffectStyle::Dark)), kind_(kind) {
    setCornerRadius(10);
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
}

Hud::Hud(HudKind kind, std::string text, double duration)
    : kind_(kind), text_(std::move(text)), duration_(duration) {
    // The overlay covers the host's whole bounds, so with interaction on it takes every touch
    // landing on the host; only PassThroughMessage turns this off.
    setUserInteractionEnabled(blocksInteraction());
    box_ = std::make_shared<HudBox>(kind_);
    addSubview(box_);
    // With empty text there is no label, and boxFrame and layoutSubviews leave no room for one.
    if (!text_.empty()) {
        label_ = Label::withText(text_, gfx::Font::systemFont(15), gfx::Color::white());
        label_->setNumberOfLines(0);
        label_->setTextAlignment(gfx::TextAlignment::Center);
        addSubview(label_);
    }
    // The spinner starts at once; remove stops it.
    if (showsActivity()) {
        spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::Large);
        spinner_->setColor(gfx::Color::white());
        spinner_->startAnimating();
        addSubview(spinner_);
    }
}

bool Hud::showsActivity() const {
    return kind_ == HudKind::Activity || kind_ == HudKind::ActivityMessage || kind_ == HudKind::BlockingMessage ||
           kind_ == HudKind::WarningActivity;
}

// Null when nothing was attached, the HUD is gone, or it was already removed (for example by its
// timer) while the attachment lingers.
std::shared_ptr<Hud> Hud::current(const View& host) {
    auto w = host.attached<std::weak_ptr<Hud>>(kHudKey);
    if (!w) return nullptr;
    auto h = w->lock();
    return h && h->showing_ ? h : nullptr;
}

// The attachment is dropped even when no HUD is showing, which clears a stale entry left by a
// timed removal.
void Hud::hide(View& host) {
    if (auto h = current(host)) h->remove();
    host.removeAttached(kHudKey);
}

// Clearing showing_ first makes later calls, such as a timer firing after hide, do nothing. The
// completion is moved out and nulled so it runs at most once, and it is posted so it runs after
// the removal has finished.
void Hud::remove() {
    if (!showing_) return;
    showing_ = false;
    if (spinner_) spinner_->stopAnimating();
    removeFromSuperview();
    if (auto c = std::move(completion_)) {
        completion_ = nullptr;
        fnd::RunLoop::main().post(c);
    }
}

std::shared_ptr<Hud> Hud::show(const std::shared_ptr<View>& host, HudKind kind, const std::string& text,
                               double duration, std::function<void()> completion) {
    if (!host) {
        // Nothing to show it on: it is gone at once.
        if (completion) fnd::RunLoop::main().post(std::move(completion));
        return nullptr;
    }
    // Any old HUD is removed, and its completion posted, before the new one is attached.
    hide(*host);
    auto hud = std::make_shared<Hud>(kind, text, duration);
    hud->completion_ = std::move(completion);
    hud->showing_ = true;
    // layoutSubviews sets this frame again from the superview, so the overlay follows later size
    // changes of the host.
    hud->setFrame(host->bounds());
    host->addSubview(hud);
    host->setAttached(kHudKey, std::weak_ptr<Hud>(hud));
    // A duration of 0 or less sets no timer. The timer holds only a weak reference; if the HUD was
    // replaced meanwhile, remove finds showing_ false and returns.
    if (duration > 0) {
        std::weak_ptr<Hud> w = hud;
        fnd::after(duration, [w] {
            if (auto h = w.lock()) h->remove();
        });
    }
    return hud;
}

// Example: text measuring 120×18 with a spinner gives w = max(120, 37, 40) + 32 = 152 and h = 18 +
// 37 + 10 + 32 = 97, centred on the overlay.
gfx::Rect Hud::boxFrame() const {
    gfx::Size textSize{0, 0};
    if (label_) textSize = label_->sizeThatFits({kMaxTextWidth, 0});
    double spin = spinner_ ? 37 : 0;
    double w = std::max({textSize.width, spin, 40.0}) + 2 * kBoxPadding;
    double h = textSize.height + spin + (spinner_ && label_ ? 10 : 0) + 2 * kBoxPadding;
    // Error and Success kinds reserve 34 points above the contents for the mark that HudBox draws.
    if (kind_ == HudKind::Error || kind_ == HudKind::Success) h += 34, w = std::max(w, 100.0);
    gfx::Rect b = bounds();
    return {std::round(b.midX() - w / 2), std::round(b.midY() - h / 2), std::ceil(w), std::ceil(h)};
}

void Hud::layoutSubviews() {
    View::layoutSubviews();
    if (auto s = superview()) setFrame(s->bounds());
    gfx::Rect box = boxFrame();
    box_->setFrame(box);
    double y = box.y() + kBoxPadding;
    // This must match the 34 points reserved in boxFrame, or the label would overlap the mark.
    if (kind_ == HudKind::Error || kind_ == HudKind::Success) y += 34;
    if (spinner_) {
        // The spinner is centred (18.5 is half of 37); the gap of 10 below it matches boxFrame.
        spinner_->setFrame({box.midX() - 18.5, y, 37, 37});
        y += 37 + 10;
    }
    if (label_) {
        gfx::Size s = label_->sizeThatFits({kMaxTextWidth, 0});
        label_->setFrame({box.midX() - s.width / 2, y, s.width, s.height});
    }
}

void Hud::drawContent(gfx::Canvas&, const gfx::Rect&) {}

void HudBox::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    // The page below shows blurred through the box, never as readable text.
    VisualEffectView::drawContent(canvas, rect);
    // Other kinds show only the blur.
    if (kind_ != HudKind::Error && kind_ != HudKind::Success) return;
    // A tick or a cross above the text.
    gfx::Point c{bounds().midX(), kBoxPadding + 14};
    // The mark is centred 14 points into the 34-point band that sits below the top padding.
    gfx::Path p;
    if (kind_ == HudKind::Success) {
        p.moveTo({c.x - 11, c.y});
        p.lineTo({c.x - 3, c.y + 8});
        p.lineTo({c.x + 12, c.y - 9});
    } else {
        p.moveTo({c.x - 10, c.y - 10});
        p.lineTo({c.x + 10, c.y + 10});
        p.moveTo({c.x + 10, c.y - 10});
        p.lineTo({c.x - 10, c.y + 10});
    }
    gfx::StrokeStyle st;
    st.color = gfx::Color::white();
    st.width = 3;
    st.cap = gfx::LineCap::Round;
    st.join = gfx::LineJoin::Round;
    canvas.strokePath(p, st);
}

// ---------------------------------------------------------------- the base kit's operations

void kl_showActivity(const std::shared_ptr<View>& v) { Hud::show(v, HudKind::Activity, "", 0); }
void kl_showActivityMessage(const std::shared_ptr<View>& v, const std::string& t) {
    Hud::show(v, HudKind::ActivityMessage, t, 0);
}
void kl_showKJSMessage(const std::shared_ptr<View>& v, const std::string& t) {
    Hud::show(v, HudKind::BlockingMessage, t, 0);
}
void kl_showMeetingErrorActivityMessageDurationType(const std::shared_ptr<View>& v, const std::string& t, double s,
                                                    int) {
    Hud::show(v, HudKind::WarningActivity, t, s);
}
void kl_hideHUD(const std::shared_ptr<View>& v) {
    if (v) Hud::hide(*v);
}
void kl_showErrorDuration(const std::shared_ptr<View>& v, const std::string& t, double s) {
    Hud::show(v, HudKind::Error, t, s);
}
void kl_showMessageDuration(const std::shared_ptr<View>& v, const std::string& t, double s) {
    Hud::show(v, HudKind::Message, t, s);
}
void kl_showMessageDurationCompletion(const std::shared_ptr<View>& v, const std::string& t, double s,
                                      std::function<void()> c) {
    Hud::show(v, HudKind::Message, t, s, std::move(c));
}
void kl_showMessageWithGestureEnableDuration(const std::shared_ptr<View>& v, const std::string& t, double s) {
    Hud::show(v, HudKind::PassThroughMessage, t, s);
}
void kl_showSuccessDuration(const std::shared_ptr<View>& v, const std::string& t, double s) {
    Hud::show(v, HudKind::Success, t, s);
}
void kl_showSuccessDurationCompletion(const std::shared_ptr<View>& v, const std::string& t, double s,
                                      std::function<void()> c) {
    Hud::show(v, HudKind::Success, t, s, std::move(c));
}

}  // namespace ui
