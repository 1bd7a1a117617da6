// What a window draws over its views: the status bar in the deciding controller's style, and
// the keyboard while it is up.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTest.h"
#include "graphics/Image.h"
#include "ui/Alert.h"
#include "ui/InputTesting.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/StatusBar.h"
#include "ui/TextView.h"

using namespace ui;
using uitest::UiTest;

namespace {

// The overrides read the fields on every call, so changing style or hidden after showing changes
// the next snapshot without any other call.
class StyledPage : public ViewController {
public:
    StatusBarStyle style = StatusBarStyle::Default;
    bool hidden = false;
    StatusBarStyle preferredStatusBarStyle() const override { return style; }
    bool prefersStatusBarHidden() const override { return hidden; }
};

// Counts the pixels of the status bar area that are close to `c`.
int pixelsLike(const gfx::Image& img, gfx::Color c, double barHeight) {
    // Scans the rows from 0 up to the truncated bar height across the image's width. A pixel
    // matches when each of r, g and b is within 0.1 of `c`, and alpha is ignored. With a bar
    // height of 44 on a 375-wide image, 16500 pixels are checked.
    int n = 0;
    for (int y = 0; y < static_cast<int>(barHeight); ++y)
        for (int x = 0; x < static_cast<int>(img.size().width); ++x) {
            gfx::Color p = img.pixelAt(x, y);
            if (std::abs(p.r - c.r) < 0.1 && std::abs(p.g - c.g) < 0.1 && std::abs(p.b - c.b) < 0.1) ++n;
        }
    return n;
}

class WindowChrome : public UiTest {
protected:
    // Resets the input state before the base teardown resets the UI.
    void TearDown() override {
        resetInputForTesting();
        UiTest::TearDown();
    }
};

}  // namespace

TEST_F(WindowChrome, StatusBarFollowsTheTopPagesStyleOnEveryProfile) {
    for (const auto& profile : {DeviceProfile::tall(), DeviceProfile::classic()}) {
        SCOPED_TRACE(profile.name);
        Screen::main().setProfile(profile);
        auto below = std::make_shared<StyledPage>();
        auto top = std::make_shared<StyledPage>();
        auto nav = std::make_shared<NavigationController>(below);
        showWindow(nav);
        // Both pages are dark red (r ≈ 0.5), which matches neither black nor white within 0.1, so
        // only the status bar's own drawing counts.
        below->view()->setBackgroundColor(gfx::Color::rgb(128, 0, 0));
        top->view()->setBackgroundColor(gfx::Color::rgb(128, 0, 0));
        // Hiding the navigation bar on the controller and on both pages leaves the page content
        // directly under the status bar.
        nav->setNavigationBarHidden(true);
        below->setPrefersNavigationBarHidden(true);
        top->setPrefersNavigationBarHidden(true);
        nav->pushViewController(top, false);
        double bar = profile.statusBarHeight;
        auto shot = [&] { return gfx::snapshotImage(*window_, NAN, 1); };
        EXPECT_EQ(StatusBar::decidingController(*window_), top);
        EXPECT_GT(pixelsLike(*shot(), gfx::Color::black(), bar), 40);  // dark content by default
        EXPECT_EQ(pixelsLike(*shot(), gfx::Color::white(), bar), 0);
        top->style = StatusBarStyle::LightContent;
        EXPECT_GT(pixelsLike(*shot(), gfx::Color::white(), bar), 40);
        EXPECT_EQ(pixelsLike(*shot(), gfx::Color::black(), bar), 0);
        // A hidden status bar draws no white content.
        top->hidden = true;
        EXPECT_EQ(pixelsLike(*shot(), gfx::Color::white(), bar), 0);
        // The page below decides again once the top one is popped.
        nav->popViewController(false);
        EXPECT_EQ(StatusBar::decidingController(*window_), below);
        EXPECT_GT(pixelsLike(*shot(), gfx::Color::black(), bar), 40);
        // Drops the window and resets the UI so the next profile starts from a fresh state.
        window_.reset();
        ui::resetForTesting();
    }
}

TEST_F(WindowChrome, KeyboardIsDrawnWhileUpWithItsComposingBar) {
    auto page = std::make_shared<ViewController>();
    showWindow(page);
    page->view()->setBackgroundColor(gfx::Color::white());
    auto input = std::make_shared<TextView>(gfx::Rect{20, 100, 300, 100});
    page->view()->addSubview(input);
    gfx::SnapshotReport before;
    // Texts drawn without the keyboard, used as the baseline for the count below.
    gfx::snapshotImage(*window_, NAN, 1, &before);
    ASSERT_TRUE(input->becomeFirstResponder());
    ASSERT_TRUE(Keyboard::shared().isVisible());
    Keyboard::shared().setMarked("ni hao");
    gfx::SnapshotReport report;
    auto img = gfx::snapshotImage(*window_, NAN, 1, &report);
    gfx::Rect kb = Keyboard::shared().frame();
    EXPECT_EQ(kb.height(), Keyboard::heightForProfile(Screen::main().profile()));
    // The board's grey fills the keyboard's frame and not above it.
    gfx::Color board = img->pixelAt(2, static_cast<int>(kb.y()) + 2);
    EXPECT_NEAR(board.r, 209 / 255.0, 0.02);
    // Two pixels above the keyboard the white page shows, so r is about 1.
    EXPECT_NEAR(img->pixelAt(2, static_cast<int>(kb.y()) - 2).r, 1, 0.02);
    // Its texts: the composing text, letters, space and return.
    EXPECT_GT(report.textsDrawn, before.textsDrawn + 26);
    EXPECT_TRUE(report.missingGlyphTexts.empty());
    input->resignFirstResponder();
    drain();
    auto after = gfx::snapshotImage(*window_, NAN, 1);
    // After resigning and draining, the same pixel shows the white page again.
    EXPECT_NEAR(after->pixelAt(2, static_cast<int>(kb.y()) + 2).r, 1, 0.02);
}

TEST_F(WindowChrome, KeyboardFollowsTheInputsKeyboardType) {
    struct Case {
        const char* name;
        KeyboardType type;
        std::vector<std::string> mustShow, mustNotShow;
    };
    const std::vector<std::string> digits{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    // Each case lists texts the snapshot must contain and texts it must not contain.
    const Case cases[] = {
        {"number pad", KeyboardType::NumberPad, digits, {"q", "a", "m", "空格", "123", "+*#"}},
        {"phone pad", KeyboardType::PhonePad, {"1", "0", "+*#"}, {"q", "空格"}},
        {"default", KeyboardType::Default, {"q", "a", "m", "空格", "123"}, {"+*#"}},
    };
    auto page = std::make_shared<ViewController>();
    showWindow(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = std::make_shared<TextView>(gfx::Rect{20, 100, 300, 100});
        input->setKeyboardType(c.type);
        page->view()->addSubview(input);
        ASSERT_TRUE(input->becomeFirstResponder());
        gfx::SnapshotReport report;
        gfx::snapshotImage(*window_, NAN, 1, &report);
        const auto& texts = report.texts;
        auto shows = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
        for (const auto& t : c.mustShow) EXPECT_TRUE(shows(t)) << t;
        for (const auto& t : c.mustNotShow) EXPECT_FALSE(shows(t)) << t;
        if (c.type == KeyboardType::NumberPad) {
            // Nothing but digits and the delete key (the status bar's time aside).
            for (const auto& t : texts)
                EXPECT_TRUE(t == "⌫" || t.find_first_not_of("0123456789:%") == std::string::npos) << t;
        }
        input->resignFirstResponder();
        input->removeFromSuperview();
        // Resigning, removing and draining before the next case starts each keyboard type with a
        // fresh input.
        drain();
    }
}

TEST_F(WindowChrome, AnAlertDimsTheKeyboardAndTheKeyboardStaysUnderIt) {
    auto page = std::make_shared<ViewController>();
    showWindow(page);
    page->view()->setBackgroundColor(gfx::Color::white());
    auto input = std::make_shared<TextView>(gfx::Rect{20, 100, 300, 100});
    page->view()->addSubview(input);
    ASSERT_TRUE(input->becomeFirstResponder());
    const gfx::Rect kb = Keyboard::shared().frame();
    // Re-snapshots and reads the same keyboard pixel as the other test, two pixels below the
    // keyboard's top.
    auto boardRed = [&] { return gfx::snapshotImage(*window_, NAN, 1)->pixelAt(2, static_cast<int>(kb.y()) + 2).r; };
    EXPECT_NEAR(boardRed(), 209 / 255.0, 0.02);
    // The keyboard's letters are drawn beneath the alert, not over its dialog.
    auto alert = AlertController::create("标题", "内容", AlertStyle::Alert);
    alert->addAction(AlertAction::create("确定", AlertActionStyle::Default));
    page->present(alert, false);
    drain();
    // The grey of 209/255 (about 0.82) must drop below 0.7 under the alert's dimming.
    EXPECT_LT(boardRed(), 0.7) << "the alert's dimming covers the keyboard";
    gfx::SnapshotReport report;
    gfx::snapshotImage(*window_, NAN, 1, &report);
    const auto& t = report.texts;
    const auto letter = std::find(t.begin(), t.end(), "q");
    const auto action = std::find(t.begin(), t.end(), "确定");
    ASSERT_NE(letter, t.end());
    ASSERT_NE(action, t.end());
    // An earlier position in report.texts is taken as drawn first, so the keyboard's letter lies
    // beneath the alert's action.
    EXPECT_LT(letter, action);
}
