#pragma once
// The progress HUD: one overlay per host view (an activity indicator, a message, an error
// or success toast). A new one on the same host takes the place of the old one; a timed
// one removes itself after its duration. Its state can be queried for tests.
#include <functional>
#include <memory>
#include <string>

#include "ui/VisualEffectView.h"

namespace ui {

enum class HudKind { Activity, ActivityMessage, BlockingMessage, WarningActivity, Error, Message, PassThroughMessage, Success };

// The HUD's box: a dark blur with the success or error mark.
class HudBox : public VisualEffectView {
public:
    explicit HudBox(HudKind kind);
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
private:
    HudKind kind_;
};

class Label;
class ActivityIndicatorView;


class Hud : public View {
public:
    Hud(HudKind kind, std::string text, double duration);

    HudKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    // 0: until hidden or replaced.
    double duration() const { return duration_; }
    // True while it is on its host.
    bool isShowing() const { return showing_; }
    // Activity kinds show a spinning indicator.
    bool showsActivity() const;
    // The screen stays operable under pass-through messages; every other kind takes the
    // touches that land on the host.
    bool blocksInteraction() const { return kind_ != HudKind::PassThroughMessage; }

    // Shows a HUD on `host` in place of any other; `completion` runs once when it goes.
    static std::shared_ptr<Hud> show(const std::shared_ptr<View>& host, HudKind kind, const std::string& text,
                                     double duration, std::function<void()> completion = nullptr);
    // The HUD on `host`, or null.
    static std::shared_ptr<Hud> current(const View& host);
    // Removes the HUD on `host` (nothing when there is none).
    static void hide(View& host);

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    gfx::Rect boxFrame() const;

private:
    void remove();
    HudKind kind_;
    std::string text_;
    double duration_;
    bool showing_ = false;
    std::function<void()> completion_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<HudBox> box_;
};

}  // namespace ui
