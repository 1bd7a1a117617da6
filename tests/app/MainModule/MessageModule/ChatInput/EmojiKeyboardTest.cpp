/*
 * Checks the emoji keyboard: the face page's seven-column grid, its section titles and single
 * footer, how recent faces and emoji are drawn, the delete key, the events passed to the delegate,
 * and how the bottom bar's tabs and the paging strip keep each other in step. The fixture puts a
 * keyboard 240 high at the foot of a shown page with a recording delegate; give hands it groups
 * and lays the window out, after which facePage and item fetch the first page and its cells. The
 * recording delegates keep events in arrival order so a test compares the whole sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DVEmojiFaceFootView.h"
#include "DVEmojiFaceHeadView.h"
#include "DVEmojiFaceItemCell.h"
#include "DVEmojiGroupCell.h"
#include "DVEmojiMenuView.h"
#include "platform/ui/UiTest.h"
#include "ui/Screen.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"

namespace {

class RecordingKeyboardDelegate : public DVEmojiMenuViewDelegate {
public:
    // A pick is logged by name, or "<nil>" when the item has none.
    void emojiKeyboardDidSelectedEmojiItem(DVEmojiMenuView&, const std::shared_ptr<DVEmoji>& item) override {
        events.push_back("pick " + item->emojiName().value_or("<nil>"));
    }
    void emojiKeyboardDidClickDeleteBtn() override { events.push_back("delete"); }
    void emojiKeyboardSendButtonDown() override { events.push_back("send"); }
    std::vector<std::string> events;
};

class RecordingBarDelegate : public DVEmojiMenuBottomBarDelegate {
public:
    void emojiMenuBottomBarDidSelectedGroupIndex(DVEmojiMenuBottomBar&, const std::shared_ptr<DVEmojiGroup>&,
                                                 int64_t index) override {
        // Only the index is kept; the bar and group arguments are not recorded.
        selected.push_back(index);
    }
    void emojiMenuBottomBarSendButtonDown(DVEmojiMenuBottomBar&) override { ++sends; }
    std::vector<int64_t> selected;
    int sends = 0;
};

// A bar that counts how often its tab strip asks for tabs (each reload asks again).
class CountingBar : public DVEmojiMenuBottomBar {
public:
    using DVEmojiMenuBottomBar::DVEmojiMenuBottomBar;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        ++tabRequests;
        // Forwards to the base so the tabs still appear; only the count is added.
        return DVEmojiMenuBottomBar::cellForItem(cv, ip);
    }
    int tabRequests = 0;
};

std::shared_ptr<DVEmoji> face(const std::string& name) {
    auto e = std::make_shared<DVEmoji>();
    e->setType(DVEmojiTypeFace);
    e->setEmojiName(name);
    return e;
}

// The key is stored as the name and the shown text as the path, so picks are logged by key ("pick
// 2").
std::shared_ptr<DVEmoji> emoji(const std::string& key, const std::string& text) {
    auto e = std::make_shared<DVEmoji>();
    e->setType(DVEmojiTypeEmoji);
    e->setEmojiName(key);
    e->setEmojiPath(text);
    return e;
}

// A face group of the bundle's first faces, a recent row and a few emoji.
std::shared_ptr<DVEmojiGroup> faceGroup(DVEmojiList recent) {
    auto g = std::make_shared<DVEmojiGroup>();
    g->setType(DVEmojiGroupTypeFace);
    g->setGroupIcon(std::string("icon_chat_input_emoji_bar_face"));
    g->setGroupIconHigh(std::string("icon_chat_input_emoji_bar_face"));
    DVEmojiList faces;
    // Ten faces: a full first row of seven and three more, so the eighth (index 7, "得意") starts a
    // second row, as several tests expect.
    for (const char* n : {"微笑", "大笑", "哭", "生气", "惊讶", "害羞", "眨眼", "得意", "流汗", "睡觉"}) faces.push_back(face(n));
    g->setData(faces);
    g->setEmojiData({emoji("1", "😀"), emoji("2", "😂"), emoji("3", "🍎")});
    g->setRecentData(std::move(recent));
    return g;
}

// No data is set, so an image page made from such a group has an empty data source.
std::shared_ptr<DVEmojiGroup> imageGroup(int64_t type) {
    auto g = std::make_shared<DVEmojiGroup>();
    g->setType(type);
    g->setGroupIcon(std::string("icon_chat_input_emoji_bar_fun"));
    return g;
}

class EmojiKeyboardTest : public uitest::UiTest {
protected:
    void start(const ui::DeviceProfile& profile = ui::DeviceProfile::tall()) {
        ui::Screen::main().setProfile(profile);
        page_ = std::make_shared<ui::ViewController>();
        showWindow(page_);
        const double w = profile.size.width;
        // Width comes from the profile; the keyboard sits in the bottom 240 points of the screen.
        keyboard_ = std::make_shared<DVEmojiMenuView>(gfx::Rect{0, profile.size.height - 240, w, 240});
        page_->view()->addSubview(keyboard_);
        delegate_ = std::make_shared<RecordingKeyboardDelegate>();
        // Tests reset delegate_ to run with no delegate, as the pick test does.
        keyboard_->setDelegate(delegate_);
    }
    void give(DVEmojiGroupList groups) {
        keyboard_->setEmojiGroupData(std::move(groups));
        // Layout is needed so the pages and their cells exist before facePage or item ask for
        // them.
        window_->layoutIfNeeded();
    }
    std::shared_ptr<DVEmojiScrollFaceCell> facePage() {
        // Null when the first page is missing or not a face page, so callers assert before use.
        return std::dynamic_pointer_cast<DVEmojiScrollFaceCell>(keyboard_->collectionView()->cellForItem({0, 0}));
    }
    std::shared_ptr<DVEmojiFaceItemCell> item(const ui::IndexPath& ip) {
        return std::dynamic_pointer_cast<DVEmojiFaceItemCell>(facePage()->collectionView()->cellForItem(ip));
    }
    std::shared_ptr<ui::ViewController> page_;
    std::shared_ptr<DVEmojiMenuView> keyboard_;
    std::shared_ptr<RecordingKeyboardDelegate> delegate_;
};

TEST_F(EmojiKeyboardTest, FaceGridHasSevenColumnsOnEveryPhone) {
    struct Case {
        ui::DeviceProfile profile;
        double inset, spacing;
    };
    // The tall profile expects side insets of 9 and item spacing 5; the compact one expects 0 for
    // both.
    for (const auto& c : {Case{ui::DeviceProfile::tall(), 9, 5}, Case{ui::DeviceProfile::compact(), 0, 0}}) {
        SCOPED_TRACE(c.profile.name);
        start(c.profile);
        give({faceGroup({face("微笑"), face("大笑"), face("哭"), face("生气"), face("惊讶"), face("害羞"), face("眨眼")})});
        auto page = facePage();
        ASSERT_TRUE(page);
        auto grid = page->collectionView();
        EXPECT_EQ(grid->frame().size, (gfx::Size{c.profile.size.width, 203}));
        EXPECT_EQ(page->insetForSection(*grid, 0), (gfx::EdgeInsets{0, c.inset, 0, c.inset}));
        EXPECT_EQ(page->minimumInteritemSpacingForSection(*grid, 0), c.spacing);
        // The recent row of seven fills one row; the faces' full first row spans the insets,
        // and the eighth face starts the next row.
        for (int64_t section : {0, 1}) {
            const auto first = grid->frameForItem({section, 0}), seventh = grid->frameForItem({section, 6});
            ASSERT_TRUE(first && seventh);
            EXPECT_EQ(first->y(), seventh->y());
            EXPECT_EQ(first->x(), c.inset);
        }
        // The seventh face ending at the width minus the inset shows the full row reaches the
        // right inset; the eighth lies lower.
        EXPECT_EQ(grid->frameForItem({1, 6})->maxX(), c.profile.size.width - c.inset);
        EXPECT_GT(grid->frameForItem({1, 7})->y(), grid->frameForItem({1, 6})->y());
        const auto first = grid->frameForItem({0, 0});
        EXPECT_EQ(first->size, (gfx::Size{45, 45}));
        // Taken off the page before the next case builds a fresh one under the other profile.
        keyboard_->removeFromSuperview();
    }
}

TEST_F(EmojiKeyboardTest, SectionTitlesAndTheFooterUnderTheLastSectionOnly) {
    start();
    give({faceGroup({})});
    auto grid = facePage()->collectionView();
    // An empty recent list gives section 0 no items, yet the loop still expects a header for it.
    EXPECT_EQ(grid->numberOfItemsInSection(0), 0);
    std::vector<std::string> titles;
    for (int64_t s = 0; s < 3; ++s) {
        // Each header is scrolled into view and laid out so its view exists; the footer is read
        // from the layout and needs no view.
        grid->scrollRectToVisible(*grid->collectionViewLayout()->frameForSupplementary(ui::kCollectionElementKindSectionHeader, {s, 0}), false);
        window_->layoutIfNeeded();
        auto head = std::dynamic_pointer_cast<DVEmojiFaceHeadView>(
            grid->supplementaryView(ui::kCollectionElementKindSectionHeader, {s, 0}));
        ASSERT_TRUE(head) << s;
        EXPECT_EQ(head->frame().height(), 26);
        titles.push_back(head->titleS());
        const auto footer = grid->collectionViewLayout()->frameForSupplementary(ui::kCollectionElementKindSectionFooter, {s, 0});
        // Only the last of the three sections has a footer, 44 high.
        EXPECT_EQ(footer.has_value(), s == 2) << s;
        if (footer) {
            EXPECT_EQ(footer->height(), 44);
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"常用表情", "全部表情", "emoji表情"}));
}

TEST_F(EmojiKeyboardTest, MixedRecentRowShowsFacesAsPicturesAndEmojiAsText) {
    start();
    // Index 3 is an emoji with empty text and index 4 a face name the bundle lacks; only the last
    // is checked, for having no image.
    give({faceGroup({face("微笑"), emoji("2", "😂"), face("哭"), emoji("9", ""), face("no such face")})});
    auto smile = item({0, 0}), laugh = item({0, 1}), missing = item({0, 4});
    ASSERT_TRUE(smile && laugh && missing);
    // A face is drawn as an animated image with the label hidden; an emoji is drawn as label text
    // that shrinks to fit, with every glyph available.
    EXPECT_FALSE(smile->imageView()->isHidden());
    EXPECT_TRUE(smile->emojiLabel()->isHidden());
    ASSERT_TRUE(smile->imageView()->image());
    EXPECT_TRUE(smile->imageView()->image()->isAnimated());
    EXPECT_TRUE(laugh->imageView()->isHidden());
    EXPECT_EQ(laugh->emojiLabel()->text(), "😂");
    EXPECT_TRUE(laugh->emojiLabel()->adjustsFontSizeToFitWidth());
    EXPECT_FALSE(laugh->emojiLabel()->hasMissingGlyphs());
    EXPECT_EQ(missing->imageView()->image(), nullptr);
}

TEST_F(EmojiKeyboardTest, DeleteKeyHidesAndShowsWithoutTouchingTheGrid) {
    start();
    keyboard_->configEmojiDeleteBtnShow(false);  // no face page yet: nothing happens
    give({faceGroup({face("微笑")})});
    auto page = facePage();
    auto key = page->deleteButton();
    EXPECT_FALSE(key->isHidden());
    // The key is 58 by 30, 10 from the right and bottom of the 375 by 203 page: x = 375 − 10 − 58
    // = 307, y = 203 − 10 − 30 = 163.
    EXPECT_EQ(key->frame(), (gfx::Rect{375 - 10 - 58, 203 - 10 - 30, 58, 30}));

    auto grid = page->collectionView();
    // Scrolled 60 down so item {1, 7}, the eighth face on the second row, is on screen and its
    // cell can be compared after the key toggles.
    grid->setContentOffset({0, 60});
    window_->layoutIfNeeded();
    auto shown = item({1, 7});
    ASSERT_TRUE(shown);
    keyboard_->configEmojiDeleteBtnShow(false);
    window_->layoutIfNeeded();
    EXPECT_TRUE(key->isHidden());
    keyboard_->configEmojiDeleteBtnShow(true);
    window_->layoutIfNeeded();
    EXPECT_FALSE(key->isHidden());
    // Offset and cell unchanged show the toggles changed the key only.
    EXPECT_EQ(grid->contentOffset(), (gfx::Point{0, 60}));
    EXPECT_EQ(item({1, 7}), shown);  // the same cell, not one made again by a reload
    EXPECT_EQ(shown->emojiItem()->emojiName(), std::optional<std::string>("得意"));
}

TEST_F(EmojiKeyboardTest, PicksDeleteAndSendReachTheDelegate) {
    start();
    give({faceGroup({face("微笑"), emoji("2", "😂")})});
    // The emoji at {0, 1} is tapped before the face at {0, 0}, so the log order shows events
    // arrive as tapped.
    ui::drive::tap(*item({0, 1}));
    ui::drive::tap(*item({0, 0}));
    ui::drive::tap(*facePage()->deleteButton());
    ui::drive::tap(*keyboard_->emojiMenuBottomBar()->sendButton());
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"pick 2", "pick 微笑", "delete", "send"}));

    delegate_.reset();  // no delegate: every event is dropped
    // This round has no expectations; it only has to run through with the delegate released.
    ui::drive::tap(*item({0, 1}));
    ui::drive::tap(*facePage()->deleteButton());
    ui::drive::tap(*keyboard_->emojiMenuBottomBar()->sendButton());
}

TEST_F(EmojiKeyboardTest, TheSameGroupsAgainReloadThePagesOnly) {
    start();
    auto group = faceGroup({face("微笑")});
    give({group});
    auto bar = keyboard_->emojiMenuBottomBar();
    // The first list selects tab 0, and its cell shows as selected with a highlighted icon.
    ASSERT_EQ(bar->curIndexPath(), (std::optional<ui::IndexPath>{ui::IndexPath{0, 0}}));
    auto tab = std::dynamic_pointer_cast<DVEmojiGroupCell>(bar->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isSelected());
    EXPECT_TRUE(tab->groupIconView()->isHighlighted());

    // The same group object changes only its recent row, then comes back in a new list.
    group->setRecentData({face("哭"), face("生气")});
    give({group});  // a fresh list holding the same group
    // The page shows the new recent row while the tab cell stays the same object and stays
    // selected, so the bar did not remake it.
    EXPECT_EQ(item({0, 1})->emojiItem()->emojiName(), std::optional<std::string>("生气"));
    EXPECT_EQ(bar->collectionView()->cellForItem({0, 0}), tab);
    EXPECT_TRUE(tab->isSelected());
}

TEST_F(EmojiKeyboardTest, BottomBarTabsReportUserChoicesOnly) {
    // A bar on its own, outside any keyboard, so its reports come straight to the recording
    // delegate.
    auto bar = std::make_shared<CountingBar>(gfx::Rect{0, 0, 375, 37});
    auto d = std::make_shared<RecordingBarDelegate>();
    bar->setDelegate(d);
    auto face = faceGroup({});
    auto fun = imageGroup(DVEmojiGroupTypeFun);

    bar->setEmojiGroupData({face, fun});  // the first list selects tab 0 and says so
    bar->collectionView()->layoutIfNeeded();
    EXPECT_EQ(d->selected, (std::vector<int64_t>{0}));
    // The tab request count after the first list is the baseline for spotting a reload.
    const int asked = bar->tabRequests;
    EXPECT_GT(asked, 0);

    bar->setEmojiGroupData({face, fun});  // equal: no reload, no report
    bar->collectionView()->layoutIfNeeded();
    EXPECT_EQ(bar->tabRequests, asked);

    bar->setCurIndexPath({0, 0});  // the selected tab again
    bar->scrollToIndex(1);         // the pages were dragged: silent
    bar->scrollToIndex(7);         // out of range: ignored
    bar->scrollToIndex(-1);
    EXPECT_EQ(bar->curIndexPath(), (std::optional<ui::IndexPath>{ui::IndexPath{0, 1}}));
    // Only scrollToIndex(1) moved the selection, since 7 and -1 left it on {0, 1}; neither setting
    // the current tab again nor the scroll added a report.
    EXPECT_EQ(d->selected, (std::vector<int64_t>{0}));
    bar->setCurIndexPath({0, 0});  // a tap on the first tab
    // Setting a tab other than the current one reports its index.
    EXPECT_EQ(d->selected, (std::vector<int64_t>{0, 0}));

    // A different list keeps the selection without a report.
    bar->setEmojiGroupData({face, fun, imageGroup(DVEmojiGroupTypeCollect)});
    EXPECT_EQ(d->selected.size(), 2u);
    // The strip still has tab 0 selected after the longer list.
    EXPECT_EQ(bar->collectionView()->indexPathsForSelectedItems(), (std::vector<ui::IndexPath>{{0, 0}}));
}

TEST_F(EmojiKeyboardTest, DraggingThePagesSelectsTheirTabSilentlyAndATabTapScrollsAtOnce) {
    start();
    give({faceGroup({}), imageGroup(DVEmojiGroupTypeFun), imageGroup(DVEmojiGroupTypeCollect)});
    auto strip = keyboard_->collectionView();
    auto bar = keyboard_->emojiMenuBottomBar();
    EXPECT_EQ(keyboard_->shouldScrollToTopIndex(), 0);

    // The drag starts 20 points into the keyboard (812 − 240 + 20 = 592) and moves 250 left; once
    // settled, the strip rests on the second page at 375, one full page width.
    ui::drive::dragScroll(*strip, {-250, 0}, {.start = gfx::Point{300, 812 - 240 + 20}});
    ui::drive::finishScrolling(*strip);
    EXPECT_EQ(strip->contentOffset().x, 375);
    EXPECT_EQ(bar->curIndexPath(), (std::optional<ui::IndexPath>{ui::IndexPath{0, 1}}));
    // The bar follows to tab 1, but the keyboard delegate hears nothing, since a drag is not a
    // pick.
    EXPECT_TRUE(delegate_->events.empty());

    // A tap on the third tab: the pages jump there, and that image page starts at its top once.
    auto tab = bar->collectionView()->cellForItem({0, 2});
    ASSERT_TRUE(tab);
    ui::drive::tap(*tab);
    EXPECT_FALSE(strip->isScrollAnimating());
    // The tap lands on page three at 750, two page widths, with no animation left running.
    EXPECT_EQ(strip->contentOffset().x, 750);
    window_->layoutIfNeeded();
    // The pending top-scroll index drops from 0 to -1 once laid out, so the page starts at its top
    // a single time.
    EXPECT_EQ(keyboard_->shouldScrollToTopIndex(), -1);
    auto imagePage = std::dynamic_pointer_cast<DVEmojiScrollImageCell>(strip->cellForItem({2, 0}));
    ASSERT_TRUE(imagePage);
    // The image group carries no data, so the page's data source is empty.
    EXPECT_EQ(imagePage->dataSource().size(), 0u);
}

}  // namespace
