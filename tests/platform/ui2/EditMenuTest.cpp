// The edit menu: what it offers for the first responder's chain, the app's own items
// travelling up the chain, its notifications, and the pasteboard.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "foundation/NotificationCenter.h"
#include "ui/EditMenu.h"
#include "ui/Pasteboard.h"
#include "ui/TextView.h"

using ui2test::Ui2Test;

namespace {

// An input bar around the text view that takes the line-feed action.
class Bar : public ui::View, public ui::EditActionResponder {
public:
    using View::View;
    // Accepts only the line-feed action. The text view does not take it, so the menu must pass it
    // up to this bar.
    bool canPerformAction(const std::string& action, ui::Responder*) override { return action == "operationLineFeed:"; }
    void performAction(const std::string& action, ui::Responder*) override { performed.push_back(action); }
    std::vector<std::string> performed;
};

// Reduces items to their action names for comparison.
std::vector<std::string> actions(const std::vector<ui::MenuItem>& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i.action);
    return out;
}

}  // namespace

class EditMenuTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        // The text view is placed inside the bar, so the bar comes next after it on the responder
        // chain.
        bar = std::make_shared<Bar>(gfx::Rect{0, 400, 375, 100});
        text = std::make_shared<ui::TextView>(gfx::Rect{10, 10, 300, 80});
        bar->addSubview(text);
        show(bar);
        // Records the four show and hide notifications by name, in order. The tokens are held for
        // the fixture's life.
        for (const char* n : {ui::kEditMenuWillShowNotification, ui::kEditMenuDidShowNotification,
                              ui::kEditMenuWillHideNotification, ui::kEditMenuDidHideNotification})
            tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(n, [this](const fnd::Notification& note) {
                notes.push_back(note.name);
            }));
    }
    std::shared_ptr<Bar> bar;
    std::shared_ptr<ui::TextView> text;
    std::vector<fnd::ObserverToken> tokens;
    std::vector<std::string> notes;
};

TEST_F(EditMenuTest, OffersWhatTheResponderChainCanDo) {
    auto& menu = ui::EditMenu::shared();
    menu.setMenuItems({{"换行", "operationLineFeed:"}, {"转发", "forwarding:"}});
    // With no first responder, the chain has nothing that can take any action.
    EXPECT_TRUE(menu.visibleItems().empty()) << "no first responder, nothing to offer";

    text->setText("Hello world");
    ASSERT_TRUE(text->becomeFirstResponder());
    // Text but no selection offers select and select-all, plus the bar's item. "forwarding:" is
    // left out because nothing on the chain takes it.
    EXPECT_EQ(actions(menu.visibleItems()), (std::vector<std::string>{"select:", "selectAll:", "operationLineFeed:"}));
    text->setSelectedRange({6, 5});
    ui::Pasteboard::general().setString("x");
    // A selection and a string on the pasteboard add cut, copy, paste and delete.
    EXPECT_EQ(actions(menu.visibleItems()),
              (std::vector<std::string>{"cut:", "copy:", "paste:", "selectAll:", "delete:", "operationLineFeed:"}));

    menu.showMenu(text, text->firstRectForRange({6, 5}));
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(notes, (std::vector<std::string>{ui::kEditMenuWillShowNotification, ui::kEditMenuDidShowNotification}));
    EXPECT_EQ(menu.targetView(), text);

    // Tapped by its title. The selection {6, 5} of "Hello world" is "world". The tap also hides
    // the menu and posts the hide notifications.
    EXPECT_TRUE(menu.tapItem("拷贝"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "world");
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(notes.back(), ui::kEditMenuDidHideNotification);

    // The app's item goes past the text view, which does not take it, to the bar.
    menu.setMenuVisible(true);
    // tapItem also accepts an action name, and the action is performed by the bar.
    EXPECT_TRUE(menu.tapItem("operationLineFeed:"));
    EXPECT_EQ(bar->performed, (std::vector<std::string>{"operationLineFeed:"}));
    EXPECT_FALSE(menu.tapItem("转发")) << "nobody on the chain takes it, so it is not offered";
}

TEST_F(EditMenuTest, PasteGoesThroughTheTextViewsQuestion) {
    struct Refuse : ui::TextViewDelegate {
        // Refuses any change whose new text is "no".
        bool textViewShouldChangeText(ui::TextView&, gfx::TextRange, const std::string& s) override { return s != "no"; }
    };
    auto d = std::make_shared<Refuse>();
    text->setDelegate(d);
    ASSERT_TRUE(text->becomeFirstResponder());
    int64_t before = ui::Pasteboard::general().changeCount();
    ui::Pasteboard::general().setString("no");
    EXPECT_GT(ui::Pasteboard::general().changeCount(), before);
    ui::EditMenu::shared().setMenuVisible(true);
    // The tap still reports true, but the delegate refused the pasted text, so the view stays
    // empty.
    EXPECT_TRUE(ui::EditMenu::shared().tapItem(ui::EditAction::Paste));
    EXPECT_EQ(text->text(), "");
    ui::Pasteboard::general().setString("好的");
    EXPECT_TRUE(text->paste());
    EXPECT_EQ(text->text(), "好的");

    // An empty pasteboard offers no paste and a menu with nothing to offer stays hidden.
    ui::Pasteboard::general().clear();
    text->setText("");
    ui::EditMenu::shared().hideMenu();
    notes.clear();
    bar->removeFromSuperview();
    ui::EditMenu::shared().setMenuVisible(true);
    EXPECT_FALSE(ui::EditMenu::shared().isMenuVisible());
    EXPECT_TRUE(notes.empty());
}
