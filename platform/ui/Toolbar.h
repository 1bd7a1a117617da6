#pragma once
// A toolbar: a bar that blurs what lies beneath it (a blur effect view underneath, in the
// bar's style). Blurring is the costly part of a frame, so the blurred backdrop is kept and
// drawn again as long as the pixels beneath are the same; a change beneath (or of the bar's
// size, style or place) blurs anew.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/VisualEffectView.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class BarStyle { Default, Black };

class Toolbar : public VisualEffectView {
public:
    explicit Toolbar(gfx::Rect frame = {});
    ~Toolbar() override;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);

    // How many times the backdrop was blurred (not taken from the kept one).
    uint64_t blurPasses() const { return blurPasses_; }

    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    void dropCache();
    BarStyle barStyle_ = BarStyle::Default;
    uint64_t blurPasses_ = 0;
    // What was beneath at the last blur (device pixels) and its blur.
    struct Cache {
        int x = 0, y = 0, w = 0, h = 0;
        double sigma = 0;
        std::vector<uint8_t> beneath;
        cairo_surface_t* blurred = nullptr;
    } cache_;
};

}  // namespace ui
