#pragma once
// A button that counts down whole seconds on the main run loop (virtual seconds under the
// virtual clock). Order: start(N) gives the tick title for N at once, then N-1 ... 1 one
// second apart; one second after 1 the count ends and the end handler runs. stop() ends a
// running count early and also runs the end handler, so the button always leaves the
// counting state through one place. The ticking is SecondsCountdown's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "ui/Button.h"
#include "ui/SecondsCountdown.h"

namespace ui {

class CountdownButton : public Button {
public:
    using TickTitle = std::function<std::string(int64_t remaining)>;
    using EndHandler = std::function<void(CountdownButton& button)>;

    explicit CountdownButton(gfx::Rect frame = {});
    static std::shared_ptr<CountdownButton> create(gfx::Rect frame = {});

    // The title for each remaining second (set as the normal and disabled title).
    void setTickTitle(TickTitle tickTitle) { tickTitle_ = std::move(tickTitle); }
    void setEndHandler(EndHandler handler) { endHandler_ = std::move(handler); }

    void startCountDownWithSecond(int64_t seconds);
    void stopCountDown();
    bool isCounting() const { return countdown_.isCounting(); }
    int64_t remainingSeconds() const { return countdown_.remaining(); }

    // It draws as a button does: its ticks are titles, which say when they change.
    bool keepsDrawnContent() const override { return typeid(*this) == typeid(CountdownButton) && backgroundMayBeKept(); }

private:
    void showTick(int64_t remaining);
    TickTitle tickTitle_;
    EndHandler endHandler_;
    SecondsCountdown countdown_;
};

}  // namespace ui
