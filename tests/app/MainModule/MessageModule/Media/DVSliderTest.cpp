// The voice-file page's seek bar: a track as high as sliderHeight across the whole width,
// and a thumb inside its image's 10 pt margin, over a track widened by 2 pt each side.
#include <gtest/gtest.h>

#include "DVSlider.h"
#include "graphics/Image.h"

TEST(DVSliderTest, TrackAndThumbRectangles) {
    DVSlider slider({50, 30, 204, 4});
    EXPECT_EQ(slider.sliderHeight(), 2);
    slider.setSliderHeight(4);
    slider.setThumbImage(gfx::Image::solidColor(gfx::Color::white(), {36, 36}));
    gfx::Rect track = slider.trackRectForBounds(slider.bounds());
    EXPECT_EQ(track, (gfx::Rect{0, 0, 204, 4}));
    struct Case {
        double value, x;
    } cases[] = {{0, -2 + 10}, {0.5, -2 + (208 - 36) * 0.5 + 10}, {1, -2 + 208 - 36 + 10}};
    for (const auto& c : cases) {
        gfx::Rect thumb = slider.thumbRectForBounds(slider.bounds(), track, c.value);
        EXPECT_DOUBLE_EQ(thumb.x(), c.x) << c.value;
        EXPECT_DOUBLE_EQ(thumb.y(), 2 - 18 + 10);
        EXPECT_DOUBLE_EQ(thumb.width(), 16);
        EXPECT_DOUBLE_EQ(thumb.height(), 16);
    }
}
