// The picker's small views: the search bar's reports (delegate first, then block; nothing
// while composing; done only with text) and the list cell's highlight and tick.
#include <gtest/gtest.h>

#include "KLLocationSearchCell.h"
#include "KLSearchBarView.h"
#include "UIColor+Theme.h"
#include "platform/ui/UiTest.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

namespace {

class LocationViews : public uitest::UiTest {};

// The delegate writes into the same log as the blocks, so the log shows the order of the two kinds
// of report. The vector behind `out` must outlive the delegate.
struct Log : KLSearchBarViewDelegate {
    std::vector<std::string>* out;
    explicit Log(std::vector<std::string>* o) : out(o) {}
    void klSearchBarViewTextDidBeginEditing(KLSearchBarView&) override { out->push_back("delegate begin"); }
    void klSearchBarViewTextDidChange(KLSearchBarView&, const std::string& t) override { out->push_back("delegate change " + t); }
    void klSearchBarViewDidClickDone(KLSearchBarView&) override { out->push_back("delegate done"); }
};

TEST_F(LocationViews, SearchBarReportsDelegateThenBlockAndNothingWhileComposing) {
    auto page = std::make_shared<ui::ViewController>();
    showWindow(page);
    auto bar = KLSearchBarView::make({0, 100, 375, 36});
    page->view()->addSubview(bar);
    std::vector<std::string> log;
    auto delegate = std::make_shared<Log>(&log);
    bar->setBarDelegate(delegate);
    bar->textDidBeginEditingBlock = [&](const std::string&) { log.push_back("block begin"); };
    bar->textDidChangedBlock = [&](const std::string& t) { log.push_back("block change " + t); };
    bar->textDidClickDoneBlock = [&](const std::string& t) { log.push_back("block done " + t); };
    auto field = bar->inputView();
    ASSERT_TRUE(bar->inputViewBecomeFirstResponder());
    // The press is made before any text has been typed.
    field->pressReturn();  // empty: nothing, and the keyboard stays
    EXPECT_TRUE(field->isFirstResponder());
    // Neither marked update may appear in the log. Only the committed "北京" is reported as a
    // change.
    field->setMarked("bei");
    field->setMarked("beijing");
    field->commit("北京");
    field->pressReturn();
    // Return with text reports done and ends editing.
    EXPECT_FALSE(field->isFirstResponder());
    // Every event comes to the delegate first and then to the block. The done block gets the
    // current text.
    EXPECT_EQ(log, (std::vector<std::string>{"delegate begin", "block begin", "delegate change 北京", "block change 北京",
                                             "delegate done", "block done 北京"}));
    EXPECT_EQ(bar->placeholder(), "搜索");
}

// The accessory bar rides on the keyboard's top edge while the field edits, follows the
// keyboard's moves, and goes with the end of editing.
TEST_F(LocationViews, SearchBarAccessoryRidesOnTheKeyboardWhileEditing) {
    auto page = std::make_shared<ui::ViewController>();
    auto window = showWindow(page);
    auto bar = KLSearchBarView::make({0, 100, 375, 36});
    page->view()->addSubview(bar);
    auto accessory = std::make_shared<ui::View>(gfx::Rect{0, 0, 10, 40});
    bar->setAccessoryView(accessory);
    EXPECT_FALSE(accessory->superview()) << "not before editing";
    ASSERT_TRUE(bar->inputViewBecomeFirstResponder());
    // Waiting for the keyboard's animation lets its frame settle before it is read.
    advance(ui::Keyboard::kAnimationDuration);
    ASSERT_TRUE(accessory->superview());
    const gfx::Rect keyboard = ui::Keyboard::shared().frame();
    // The accessory takes the window's width but keeps its own 40 pt height, and its bottom sits
    // on the keyboard's top.
    EXPECT_EQ(accessory->frame(), (gfx::Rect{0, keyboard.y() - 40, window->bounds().width(), 40}));
    // A taller keyboard moves its top up, and the accessory must follow it.
    ui::Keyboard::shared().setHeightOverride(400);
    advance(ui::Keyboard::kAnimationDuration);
    EXPECT_EQ(accessory->frame().maxY(), ui::Keyboard::shared().frame().y());
    // The override is cleared so later tests get the default keyboard.
    ui::Keyboard::shared().setHeightOverride(std::nullopt);
    ASSERT_TRUE(bar->inputViewResignFirstResponder());
    EXPECT_FALSE(accessory->superview());
    bar->setAccessoryView(nullptr);
    EXPECT_FALSE(bar->accessoryView());
}

TEST_F(LocationViews, CellColoursTheFirstOccurrenceAndTicksOnlyTheSelectedRow) {
    KLLocationSearchCell cell;
    // "大厦" occurs at characters 0–1 and again at 3–4 of the name.
    const kits::GeoPlace place{"大厦东大厦", "长安街", {1, 2}, "北京市"};
    cell.configListSearchKeyIsSelected(place, "大厦", false);
    EXPECT_TRUE(cell.statusView()->isHidden());
    const auto& name = *cell.nameLabel()->attributedText();
    const auto main = UIColor::mainColor();
    // A character with no colour attribute counts as black, so unset never equals the main colour.
    auto colourAt = [](const gfx::AttributedString& s, size_t i) { return s.attributesAt(i).foregroundColor.value_or(gfx::Color::black()); };
    EXPECT_EQ(colourAt(name, 0), main);
    EXPECT_EQ(colourAt(name, 1), main);
    EXPECT_NE(colourAt(name, 2), main);
    EXPECT_NE(colourAt(name, 3), main) << "only the first occurrence";
    EXPECT_NE(colourAt(name, 4), main);
    const auto& address = *cell.subNameLabel()->attributedText();
    // The search key is highlighted in the name only, never in the address.
    for (size_t i = 0; i < address.length(); ++i) EXPECT_NE(colourAt(address, i), main);

    // The plain configuration shows the tick for a selected row and sets the texts without
    // highlighting.
    cell.configListIsSelected(place, true);
    EXPECT_FALSE(cell.statusView()->isHidden());
    EXPECT_EQ(cell.nameLabel()->text(), "大厦东大厦");
    EXPECT_EQ(cell.subNameLabel()->text(), "长安街");
}

}  // namespace
