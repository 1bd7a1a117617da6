/*
 * Checks the emoji keyboard's image page and its picture cells. The page's layout metrics and cell
 * class are compared for each group kind and device profile. Configuring the page again with the
 * same group object must leave its scroll offset alone, while a new group object scrolls it back
 * to the top. A picture cell must accept touches only once its picture is set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DVEmojiImageItemCell.h"
#include "DVEmojiImageTitleItemCell.h"
#include "DVEmojiScrollImageCell.h"
#include "graphics/Image.h"
#include "platform/ui/UiTest.h"
#include "ui/Screen.h"

namespace {

// Every picture gets the name "p"; the path stays empty unless one is passed, as for the add kind.
std::shared_ptr<DVEmoji> picture(DVEmojiType type, std::optional<std::string> path = std::nullopt) {
    auto e = std::make_shared<DVEmoji>();
    e->setType(type);
    e->setEmojiPath(std::move(path));
    e->setEmojiName(std::string("p"));
    return e;
}

// The kind is a raw number so a case can pass one outside the named kinds (9 below); every item is
// of the collect kind.
std::shared_ptr<DVEmojiGroup> group(int64_t type, int items) {
    auto g = std::make_shared<DVEmojiGroup>();
    g->setType(type);
    DVEmojiList data;
    for (int i = 0; i < items; ++i) data.push_back(picture(DVEmojiTypeCollect));
    g->setData(data);
    return g;
}

class EmojiImagePageTest : public uitest::UiTest {};

TEST_F(EmojiImagePageTest, LayoutByGroupKind) {
    struct Case {
        const char* name;
        ui::DeviceProfile profile;
        int64_t type;
        gfx::Size item;
        double lineSpacing, itemSpacing;
        gfx::EdgeInsets inset;
        bool titled;
    };
    // Each row gives the expected item size, line and item spacing, inset and cell class; the
    // compact rows expect item spacing 0 where the tall rows of the same shape expect 5.
    const Case cases[] = {
        {"monkey, wide", ui::DeviceProfile::tall(), DVEmojiGroupTypeMonkey, {80, 67}, 0, 5, {0, 6, 10, 6}, true},
        {"titled, narrow", ui::DeviceProfile::compact(), DVEmojiGroupTypeTitledPicture, {80, 67}, 0, 0, {0, 0, 10, 0}, true},
        {"fun", ui::DeviceProfile::tall(), DVEmojiGroupTypeFun, {68, 68}, 15, 5, {20, 15, 20, 15}, false},
        {"collected, narrow", ui::DeviceProfile::compact(), DVEmojiGroupTypeCollect, {68, 68}, 15, 0, {20, 15, 20, 15}, false},
        {"another kind", ui::DeviceProfile::tall(), 9, {68, 68}, 15, 5, {10, 15, 10, 15}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile is set before the page is built so every metric below is taken under it.
        ui::Screen::main().setProfile(c.profile);
        auto page = std::make_shared<DVEmojiScrollImageCell>(gfx::Rect{0, 0, c.profile.size.width, 203});
        page->configCollectScrollToTop(group(c.type, 3), false);
        page->layoutIfNeeded();
        auto grid = page->collectionView();
        EXPECT_EQ(page->sizeForItem(*grid, {0, 0}), c.item);
        EXPECT_EQ(page->minimumLineSpacingForSection(*grid, 0), c.lineSpacing);
        EXPECT_EQ(page->minimumInteritemSpacingForSection(*grid, 0), c.itemSpacing);
        EXPECT_EQ(page->insetForSection(*grid, 0), c.inset);
        auto cell = grid->cellForItem({0, 0});
        EXPECT_EQ(std::dynamic_pointer_cast<DVEmojiImageTitleItemCell>(cell) != nullptr, c.titled);
        EXPECT_EQ(std::dynamic_pointer_cast<DVEmojiImageItemCell>(cell) != nullptr, !c.titled);
    }
}

TEST_F(EmojiImagePageTest, TheGroupHeldIsNotShownAgainNorScrolled) {
    auto page = std::make_shared<DVEmojiScrollImageCell>(gfx::Rect{0, 0, 375, 203});
    auto g = group(DVEmojiGroupTypeFun, 40);
    page->configCollectScrollToTop(g, false);
    page->layoutIfNeeded();
    page->collectionView()->setContentOffset({0, 120});
    // The same group object with a scroll to top asked for keeps the offset of 120; an equal but
    // new group object resets it to 0, so identity decides, not content.
    page->configCollectScrollToTop(g, true);
    EXPECT_EQ(page->collectionView()->contentOffset(), (gfx::Point{0, 120}));
    page->configCollectScrollToTop(group(DVEmojiGroupTypeFun, 40), true);
    EXPECT_EQ(page->collectionView()->contentOffset(), (gfx::Point{0, 0}));
}

TEST_F(EmojiImagePageTest, APictureCellTakesTouchesOnlyOnceItsPictureIsThere) {
    const std::string dir = vs::tempDir("vs-emoji-pictures");
    const std::string file = dir + "/p.png";
    ASSERT_TRUE(gfx::Image::solidColor(gfx::Color::black(), {8, 8})->writePng(file));

    DVEmojiImageItemCell cell({0, 0, 68, 68});
    // After reuse the cell starts untouchable with no image, which both halves below rely on.
    cell.prepareForReuse();
    EXPECT_FALSE(cell.isUserInteractionEnabled());
    // The add kind needs no file: it shows a bundled named image and is touchable at once.
    cell.configEmoji(picture(DVEmojiTypeCollectAdd));
    EXPECT_TRUE(cell.isUserInteractionEnabled());
    EXPECT_EQ(cell.imageView()->image(), gfx::Image::named("DV_收藏表情加号"));

    cell.prepareForReuse();
    EXPECT_EQ(cell.imageView()->image(), nullptr);
    cell.configEmoji(picture(DVEmojiTypeCollect, file));
    EXPECT_TRUE(cell.isUserInteractionEnabled());
    ASSERT_TRUE(cell.imageView()->image());
    EXPECT_EQ(cell.imageView()->image()->size(), (gfx::Size{8, 8}));

    // A remote picture not there yet (no address at all here): the cell stays untouchable.
    cell.prepareForReuse();
    cell.configEmoji(picture(DVEmojiTypeCollect, dir + "/missing.png"));
    // drain runs pending work first, so the check sees the cell after any load has settled.
    drain();
    EXPECT_FALSE(cell.isUserInteractionEnabled());
}

}  // namespace
