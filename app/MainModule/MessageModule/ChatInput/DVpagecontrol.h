#pragma once
// The more-menu's page control: small round dots (5 x 5, corner radius 2.5), each keeping
// the place the base control gives it.
#include "ui/ProgressView.h"

class DVpagecontrol : public ui::PageControl {
public:
    static constexpr double kDotSide = 5;
    static constexpr double kDotCornerRadius = 2.5;

    explicit DVpagecontrol(gfx::Rect frame = {});
    void setNumberOfPages(int n);
    void setCurrentPage(int p);
    // The dot of page `i` in the bounds: the base's dot origin, 5 x 5.
    gfx::Rect dotFrame(int i) const;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
};
