// The keyboard: its notifications and frames on both phones, moving between inputs,
// the tracking observer and where keys go.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "foundation/NotificationCenter.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using ui2test::Ui2Test;

namespace {

// One notification as the fixture saw it: its name without the shared prefix, the begin and end
// frames and the animation duration read from its user info.
struct Posted {
    std::string name;
    gfx::Rect begin, end;
    double duration;
};

}  // namespace

class KeyboardTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        // Each of the six keyboard notifications gets one observer, and every one appends to
        // posted. The tokens are held for the fixture's life, so the observers stay registered
        // while a test runs.
        for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                                 ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification,
                                 ui::kKeyboardWillChangeFrameNotification, ui::kKeyboardDidChangeFrameNotification}) {
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(name, [this](const fnd::Notification& n) {
                // Missing user info entries give no failure here: the duration falls back to 0.0
                // through value's default.
                posted.push_back({shortName(n.name), ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameBeginUserInfoKey),
                                  ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey),
                                  n.userInfo.value(ui::kKeyboardAnimationDurationUserInfoKey, 0.0)});
            }));
        }
    }
    // Two inputs one above the other on a full-screen root. Calling it again builds a new root on
    // the screen's current profile, which the profile loop relies on.
    void build() {
        root = ui::View::make(ui::Screen::main().bounds());
        a = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 300, 40});
        b = std::make_shared<ui::TextView>(gfx::Rect{20, 160, 300, 100});
        root->addSubview(a);
        root->addSubview(b);
        show(root);
    }
    // Drops as many leading characters as "ui.Keyboard" has, so names compare as "WillShow" and
    // the like.
    static std::string shortName(const std::string& n) { return n.substr(std::string("ui.Keyboard").size()); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& p : posted) out.push_back(p.name);
        return out;
    }
    std::vector<fnd::ObserverToken> tokens;
    std::vector<Posted> posted;
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::TextField> a;
    std::shared_ptr<ui::TextView> b;
};

TEST_F(KeyboardTest, ShowAndHideWithTheProfilesHeight) {
    struct Case {
        ui::DeviceProfile profile;
        double height;
    };
    for (auto& c : {Case{ui::DeviceProfile::tall(), 336}, Case{ui::DeviceProfile::classic(), 260}}) {
        ui::Screen::main().setProfile(c.profile);
        build();
        // Cleared after build so that only what focusing the field posts is counted.
        posted.clear();
        double H = c.profile.size.height, W = c.profile.size.width;
        ASSERT_TRUE(a->becomeFirstResponder());
        EXPECT_EQ(names(), (std::vector<std::string>{"WillChangeFrame", "WillShow"})) << c.profile.name;
        // The keyboard starts just below the screen's foot and ends resting on it. With the
        // classic case's height of 260, the end frame's y is H − 260.
        EXPECT_EQ(posted[1].begin, (gfx::Rect{0, H, W, c.height}));
        EXPECT_EQ(posted[1].end, (gfx::Rect{0, H - c.height, W, c.height}));
        EXPECT_EQ(posted[1].duration, ui::Keyboard::kAnimationDuration);
        // After 0.2 seconds nothing more has come, and 0.05 more brings both did-notifications. So
        // the animation must end between 0.2 and 0.25 seconds.
        advance(0.2);
        EXPECT_EQ(posted.size(), 2u) << "the did-notifications wait for the animation";
        advance(0.05);
        EXPECT_EQ(names(), (std::vector<std::string>{"WillChangeFrame", "WillShow", "DidChangeFrame", "DidShow"}));
        EXPECT_TRUE(ui::Keyboard::shared().isVisible());
        EXPECT_EQ(ui::Keyboard::shared().frame(), posted[1].end);

        posted.clear();
        a->resignFirstResponder();
        advance(0.25);
        EXPECT_EQ(names(), (std::vector<std::string>{"WillChangeFrame", "WillHide", "DidChangeFrame", "DidHide"}));
        EXPECT_EQ(posted[1].end, (gfx::Rect{0, H, W, c.height}));
        EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    }
}

TEST_F(KeyboardTest, MovingBetweenInputsKeepsTheKeyboardUp) {
    build();
    ASSERT_TRUE(a->becomeFirstResponder());
    advance(0.3);
    posted.clear();
    ASSERT_TRUE(b->becomeFirstResponder());
    advance(0.3);
    // Moving focus between two inputs may post frame changes, but no hide.
    for (auto& p : posted) EXPECT_EQ(p.name.find("Hide"), std::string::npos) << p.name;
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_TRUE(ui::Keyboard::shared().type("hi"));
    EXPECT_EQ(b->text(), "hi") << "keys go to the new input";
    EXPECT_EQ(a->text(), "");

    // A view that is no text input takes the first responder: the keyboard goes.
    struct Plain : ui::View {
        // Takes first responder without being a text input, which is what sends the keyboard away.
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto plain = std::make_shared<Plain>();
    root->addSubview(plain);
    ASSERT_TRUE(plain->becomeFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(ui::Keyboard::shared().type("x"));

    // A focused input that leaves the window ends editing and takes the keyboard down.
    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    // Removing the focused field from the window must end its editing as well as hide the
    // keyboard.
    a->removeFromSuperview();
    EXPECT_FALSE(a->isEditing());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());

    // A text view that is only selectable takes no keyboard.
    b->setEditable(false);
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
}

TEST_F(KeyboardTest, TrackerReportsTheFrameInItsView) {
    build();
    auto panel = ui::View::make(gfx::Rect{0, 100, 375, 712});
    root->addSubview(panel);
    struct Report {
        gfx::Rect frame;
        bool opening, closing;
    };
    std::vector<Report> reports;
    // The callback gets the keyboard frame in panel coordinates and whether the keyboard is
    // opening or closing. It captures reports by reference, and reports outlives the tracker.
    auto tracker = std::make_unique<ui::KeyboardTracker>(panel, [&](gfx::Rect f, bool o, bool c) { reports.push_back({f, o, c}); });
    ASSERT_TRUE(a->becomeFirstResponder());
    ASSERT_EQ(reports.size(), 1u);
    // The panel's top is at 100 and the keyboard's top at 812 − 336 = 476, so the panel sees y =
    // 376.
    EXPECT_EQ(reports[0].frame, (gfx::Rect{0, 812 - 336 - 100, 375, 336}));
    EXPECT_TRUE(reports[0].opening);
    EXPECT_FALSE(reports[0].closing);

    // A taller keyboard (another keyboard or a bar above it) moves the frame only.
    posted.clear();
    // A new height while shown posts a frame change alone, without a new WillShow. The tracker
    // still reports opening, with the new height.
    ui::Keyboard::shared().setHeightOverride(380);
    EXPECT_EQ(names(), (std::vector<std::string>{"WillChangeFrame"}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].frame.height(), 380);
    EXPECT_TRUE(reports[1].opening);

    a->resignFirstResponder();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[2].closing);
    EXPECT_FALSE(reports[2].opening);
    // Closing, the frame's top lies at the screen's foot: 812 in the window is 712 in the panel.
    EXPECT_EQ(reports[2].frame.y(), 812 - 100);

    // The tracker is destroyed before focusing again, so the count staying at 3 shows it stopped
    // observing.
    tracker.reset();
    a->becomeFirstResponder();
    EXPECT_EQ(reports.size(), 3u) << "no reports once the tracker is gone";
}
