// The palette, the custom faces, the two screen metrics on each phone, and the base kit's
// colour, image and navigation-look pieces.
#include <gtest/gtest.h>

#include <fstream>

#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "UIFont+CustomFont.h"
#include "UITabBar+KLHide.h"
#include "foundation/Bundle.h"
#include "platform/ui/UiTest.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"

using uitest::UiTest;

namespace {

// One expected palette entry: the accessor to call and the channel values it must equal, with r, g
// and b as 0–255 bytes and alpha from 0 to 1.
struct PaletteRow {
    const char* name;
    gfx::Color (*color)();
    int r, g, b;
    double alpha;
};

// Table behind PaletteHasEveryRoleWithItsValue; a new colour role is covered only once a row is
// added here, and navBackgroundColor's 0.5 alpha matches the system-15 case checked below.
const PaletteRow kPalette[] = {
    {"mainColor", UIColor::mainColor, 0x66, 0xDC, 0x79, 1},
    {"commonBackgroundColor", UIColor::commonBackgroundColor, 0xF1, 0xF1, 0xF1, 1},
    {"navBackgroundColor", UIColor::navBackgroundColor, 0xE5, 0xE5, 0xE5, 0.5},
    {"chatBackgroundColor", UIColor::chatBackgroundColor, 0xF1, 0xF1, 0xF1, 1},
    {"chatCellBackgroundColor", UIColor::chatCellBackgroundColor, 0xEC, 0xED, 0xF1, 1},
    {"tableViewSeparatorColor", UIColor::tableViewSeparatorColor, 0xF0, 0xF0, 0xF0, 1},
    {"badgeBackgroundColor", UIColor::badgeBackgroundColor, 0xEB, 0x4D, 0x3C, 1},
    {"buttonNormalBackgroundColor", UIColor::buttonNormalBackgroundColor, 0x66, 0xDC, 0x79, 1},
    {"buttonHighlightedBackgroundColor", UIColor::buttonHighlightedBackgroundColor, 0x43, 0xBF, 0x59, 1},
    {"buttonGrayNormalBackgroundColor", UIColor::buttonGrayNormalBackgroundColor, 0xF5, 0xF5, 0xF5, 1},
    {"buttonGrayHighlightedBackgroundColor", UIColor::buttonGrayHighlightedBackgroundColor, 0xF0, 0xF0, 0xF0, 1},
    {"buttonDisableBackgroundColor", UIColor::buttonDisableBackgroundColor, 0xDE, 0xDE, 0xDE, 1},
    {"redPointColor", UIColor::redPointColor, 0xDA, 0x4A, 0x4A, 1},
    {"redPacketNavColor", UIColor::redPacketNavColor, 0xC6, 0x2C, 0x27, 1},
    {"redPacketMainColor", UIColor::redPacketMainColor, 0xB2, 0x25, 0x23, 1},
    {"attendanceGreenColor", UIColor::attendanceGreenColor, 0x4C, 0xDA, 0x64, 1},
    {"layerBorderColor", UIColor::layerBorderColor, 0xEE, 0xEE, 0xEE, 1},
    {"textBlueColor", UIColor::textBlueColor, 0x18, 0xB4, 0xED, 1},
    {"textBlackColor", UIColor::textBlackColor, 0x12, 0x18, 0x13, 1},
    {"textDarkGrayColor", UIColor::textDarkGrayColor, 0x76, 0x79, 0x77, 1},
    {"textLightGrayColor", UIColor::textLightGrayColor, 0xCF, 0xD1, 0xCF, 1},
    {"textPlaceholderColor", UIColor::textPlaceholderColor, 0xEA, 0xEA, 0xEA, 1},
    {"textRedColor", UIColor::textRedColor, 0xDA, 0x4A, 0x4A, 1},
    {"textGreenColor", UIColor::textGreenColor, 0x21, 0xD3, 0x98, 1},
    {"textLinkColor", UIColor::textLinkColor, 0x76, 0x79, 0x77, 1},
};

}  // namespace

// Each row is checked on its own, and SCOPED_TRACE tags any failure with the role name so a wrong
// colour points straight at its row.
TEST(Theme, PaletteHasEveryRoleWithItsValue) {
    for (const auto& row : kPalette) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.color(), gfx::Color::rgb(row.r, row.g, row.b, row.alpha));
    }
    // The navigation bar colour blurs from system 15 on and is opaque before.
    EXPECT_EQ(UIColor::navBackgroundColorForSystemVersion(14).a, 1.0);
    // Versions 14 and 15 pin the exact boundary: alpha 1.0 below 15, 0.5 from 15 on.
    EXPECT_EQ(UIColor::navBackgroundColorForSystemVersion(15).a, 0.5);
}

TEST(Theme, HexTextsAndOneColourImages) {
    // A leading '#' and letter case make no difference to the parsed colour.
    EXPECT_EQ(UIColor::colorWithHexString("#66dc79"), UIColor::colorWithHexString("66DC79"));
    // The second argument becomes the alpha, here 0.3 with the channels 0x18, 0xB4, 0xED.
    EXPECT_EQ(UIColor::colorWithHexString("18B4ED", 0.3), gfx::Color::rgb(0x18, 0xB4, 0xED, 0.3));
    // Not six hex digits: clear, never a colour that looks meant.
    for (const char* bad : {"", "#12345", "1234567", "GG0000", "#"}) EXPECT_TRUE(UIColor::colorWithHexString(bad).isClear()) << bad;

    // ASSERT stops the test before pixelAt is called on an empty image.
    auto image = UIImage::kl_imageWithColor(UIColor::buttonDisableBackgroundColor());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(0, 0), UIColor::buttonDisableBackgroundColor());
}

TEST(Theme, CustomFacesComeFromTheBundleAndMissingFacesGiveNone) {
    // The bold face name must match the name the loaded font reports at the kzBoldOfSize check.
    EXPECT_STREQ(UIFont::kKLBoldFontName, "Kelvor-Blod-Bold");
    // The bundle ships the three faces: each is found by its exact name, at the size asked.
    for (auto font : {UIFont::kzRegularOfSize(16), UIFont::kzBoldOfSize(16), UIFont::kzLightOfSize(16)}) {
        // ASSERT rather than EXPECT, because the next two lines dereference the optional.
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->size(), 16);
        EXPECT_FALSE(font->isSystem());
    }
    EXPECT_EQ(UIFont::kzBoldOfSize(16)->name(), "Kelvor-Blod-Bold");
    EXPECT_EQ(UIFont::kzBoldOfSize(16)->weight(), gfx::FontWeight::Bold);

    // A bundle without them: no look-alike is handed out.
    auto& bundle = fnd::Bundle::main();
    // The real resource root is saved so the end of the test can restore it; only EXPECTs sit
    // between the swap and the restore, so the restore line is always reached and later tests see
    // the real bundle.
    const std::string saved = bundle.resourceRoot();
    const std::string bare = vs::tempDir("bare-bundle");
    // The temporary root holds an Info.json with an empty object and no font files, so every face
    // lookup has to come back empty.
    std::ofstream(bare + "/Info.json") << "{}";
    bundle.setResourceRoot(bare);
    EXPECT_FALSE(UIFont::kzRegularOfSize(16).has_value());
    EXPECT_FALSE(UIFont::kzBoldOfSize(16).has_value());
    EXPECT_FALSE(UIFont::kzLightOfSize(16).has_value());
    bundle.setResourceRoot(saved);
}

// Fixture over UiTest, which supplies showWindow for the metric tests.
class Metrics : public UiTest {};

TEST_F(Metrics, StatusBarAndBottomInsetFollowTheWindowsProfile) {
    struct Case {
        ui::DeviceProfile profile;
        float statusBar;
        bool bottomInset;
    };
    // Tall profile: 44-point status bar and a bottom inset; classic profile: 20 points and no
    // inset.
    for (const auto& c : {Case{ui::DeviceProfile::tall(), 44.0f, true}, Case{ui::DeviceProfile::classic(), 20.0f, false}}) {
        SCOPED_TRACE(c.profile.name);
        // Clears the window and state from the previous case, so the zero status-bar check below
        // holds on the second pass too.
        ui::resetForTesting();
        ui::Screen::main().setProfile(c.profile);
        EXPECT_EQ(KLStatusBarHeight(), 0.0f);  // no window on screen yet
        showWindow(std::make_shared<ui::ViewController>());
        // The metrics are read only after the application is active with a window shown; before
        // that the status-bar height reads as 0.
        ui::Application::shared().becomeActive();
        EXPECT_EQ(KLStatusBarHeight(), c.statusBar);
        EXPECT_EQ(KLHasBottomSafeArea(), c.bottomInset);
    }
}

namespace {
// Application delegate whose window() returns w, which stays null until the test sets it.
struct WindowDelegate : ui::ApplicationDelegate {
    std::shared_ptr<ui::Window> w;
    std::shared_ptr<ui::Window> window() const override { return w; }
};
}  // namespace

TEST_F(Metrics, BottomInsetFallsBackToTheDelegatesWindowAndIsNeverOnATablet) {
    // Not active (launched in the background): the delegate's window answers.
    auto delegate = std::make_shared<WindowDelegate>();
    ui::Application::shared().setDelegate(delegate);
    // The application was never made active here, so the answer comes from the delegate's window,
    // which is still null.
    EXPECT_FALSE(KLHasBottomSafeArea());  // the delegate has no window
    delegate->w = std::make_shared<ui::Window>();
    // Once the delegate has a window on the fixture's default profile, the bottom inset is
    // reported.
    EXPECT_TRUE(KLHasBottomSafeArea());

    // Same tall profile with only isPhone cleared, so the false result comes from the tablet flag
    // alone.
    auto tablet = ui::DeviceProfile::tall();
    tablet.isPhone = false;
    ui::Screen::main().setProfile(tablet);
    EXPECT_FALSE(KLHasBottomSafeArea());
}

TEST_F(Metrics, NavigationBarsTakeTheConfiguredLookAndTabBarsStayHidden) {
    auto& config = KLNavigationConfig::shared();
    // The config is shared, so it is reset before use and again afterwards to keep the custom tint
    // out of other tests.
    config.reset();
    config.barTintColor = UIColor::mainColor();
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    showWindow(nav);
    EXPECT_EQ(nav->navigationBar()->look().barTintColor, UIColor::mainColor());
    // The title colour was not set on the config, so this checks the default title attributes.
    EXPECT_EQ(nav->navigationBar()->look().titleTextAttributes.color, UIColor::textBlackColor());
    config.reset();

    // After the hook is installed, setHidden(false) on a hidden bar has no effect and the bar
    // stays hidden.
    UITabBar_KLHide_install();
    ui::TabBar bar;
    bar.setHidden(true);
    bar.setHidden(false);
    EXPECT_TRUE(bar.isHidden());
}
