// The category bar linked to a paging container, the pull-to-refresh header and the
// toolbar's kept blur.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "graphics/Image.h"
#include "ui/CategoryTitleView.h"
#include "ui/PageContainerView.h"
#include "ui/RefreshComponent.h"
#include "ui/ScrollDriver.h"
#include "ui/ScrollView.h"
#include "ui/Snapshot.h"
#include "ui/Toolbar.h"
#include "ui/TouchDriver.h"

namespace {

// Serves as delegate of both the page container and the category bar. It always reports two pages,
// each a fresh empty view, and records every index the bar says was selected, in order.
class TwoPages : public ui::PageContainerDelegate, public ui::CategoryViewDelegate {
public:
    // A repeated or extra entry here would show that one swipe or tap told the delegate more than
    // once.
    std::vector<int64_t> selected;
    int64_t numberOfPages(ui::PageContainerView&) override { return 2; }
    std::shared_ptr<ui::View> pageView(ui::PageContainerView&, int64_t) override { return ui::View::make(); }
    void categoryViewDidSelectItemAtIndex(ui::CategoryTitleView&, int64_t index) override { selected.push_back(index); }
};

class PagingBars : public ui2test::Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        show(ui::View::make(gfx::Rect{}));
    }
};

}  // namespace

TEST_F(PagingBars, CategoryBarFollowsSwipesAndPagesOnTap) {
    auto root = window_->rootViewController()->view();
    // The bar is 180 wide and centred on a 375 wide screen: (375 − 180) / 2 = 97.5.
    auto bar = std::make_shared<ui::CategoryTitleView>(gfx::Rect{97.5, 44, 180, 44});
    auto container = std::make_shared<ui::PageContainerView>(gfx::Rect{0, 88, 375, 600});
    auto pages = std::make_shared<TwoPages>();
    root->addSubview(bar);
    root->addSubview(container);
    bar->setTitles({"首页", "服务"});
    bar->setTitleColor(gfx::Color::black());
    bar->setTitleSelectedColor(gfx::Color::rgb(255, 0, 0));
    bar->setTitleSelectedFont(gfx::Font::boldSystemFont(19));
    bar->setTitleFont(gfx::Font::systemFont(17));
    bar->setTitleColorGradientEnabled(true);
    bar->setAverageCellSpacingEnabled(true);
    bar->setIndicator(ui::CategoryIndicatorLine{gfx::Color::rgb(0, 200, 0), 17, 3, 5});
    bar->setDelegate(pages);
    bar->setListContainer(container);
    container->setDelegate(pages);
    root->layoutIfNeeded();

    // With average spacing on, the two titles share the bar's 180 points, so each cell is 90 wide
    // and cell 1 starts at x 90.
    EXPECT_EQ(bar->cellFrame(1), (gfx::Rect{90, 0, 90, 44}));
    // The 17 × 3 line is centred under cell 0's middle, 45, giving x 45 − 8.5 = 36.5. Its y of 36
    // is the bar's 44 less the line's height of 3 and the 5 passed last to the indicator.
    EXPECT_EQ(bar->indicatorFrame(), (gfx::Rect{45 - 8.5, 36, 17, 3}));
    // The selected title takes the bold 19 point font, the others the 17 point one.
    EXPECT_EQ(bar->titleLabel(0)->font().size(), 19);

    // Halfway through a swipe the colours are half-way and the line is between the titles.
    ui::drive::dragScroll(*container->scrollView(), {-150, 0}, {.steps = 4, .seconds = 0.2, .lift = false});
    // The ratio is the share of one page scrolled so far. The finger is still down, so no page has
    // been chosen yet. At an offset of 150 the ratio is 0.4, so the line's middle should sit at 45
    // + 36 = 81.
    const double ratio = container->scrollView()->contentOffset().x / 375;
    // If the drag moved too little, the colour and line checks below would prove nothing.
    ASSERT_GT(ratio, 0.1);
    // With the gradient on, title 1's red channel moves from black's 0 toward red's 1 in step with
    // the ratio.
    EXPECT_NEAR(bar->titleLabel(1)->textColor().r, ratio, 1e-6);
    EXPECT_NEAR(bar->indicatorFrame().midX(), 45 + 90 * ratio, 1e-6);
    EXPECT_TRUE(pages->selected.empty());
    // This drag lifts the finger, and settling the scroll lands the container on page 1.
    ui::drive::dragScroll(*container->scrollView(), {-100, 0}, {.steps = 2, .seconds = 0.02});
    ui::drive::finishScrolling(*container->scrollView());
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{1})) << "a swipe selects once";
    EXPECT_EQ(bar->titleLabel(1)->font().size(), 19);

    // A tap on title 0 pages the container back, telling the delegate once.
    ui::drive::tap(bar->convertPointToScreen({45, 22}));
    // The tap starts a paging animation, which must settle before the offset is read.
    ui::drive::finishScrolling(*container->scrollView());
    EXPECT_EQ(container->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(bar->indicatorFrame().midX(), 45);
}

TEST_F(PagingBars, RefreshHeaderRunsIdlePullingRefreshingIdle) {
    auto root = window_->rootViewController()->view();
    auto sv = std::make_shared<ui::ScrollView>(gfx::Rect{0, 100, 375, 600});
    sv->setContentSize({375, 300});  // shorter than the page: pulled through the bounce
    root->addSubview(sv);
    int actions = 0;
    // Attaching turns on vertical bounce, so content shorter than the page can still be pulled.
    auto header = ui::RefreshHeader::attach(sv, [&] { ++actions; });
    EXPECT_TRUE(sv->alwaysBounceVertical());
    // Ending while idle must leave the inset at 0.
    header->endRefreshing();
    EXPECT_EQ(header->state(), ui::RefreshState::Idle) << "ending while idle does nothing";
    EXPECT_EQ(sv->contentInset().top, 0);

    // Too short a pull goes back to idle without a refresh.
    ui::drive::pullToRefresh(*sv, 60);
    EXPECT_EQ(header->state(), ui::RefreshState::Idle);
    EXPECT_EQ(actions, 0);

    // Passing false keeps the finger down, so the header stays in Pulling past the threshold. The
    // 60 point pull above stayed below it.
    ui::drive::pullToRefresh(*sv, 200, false);
    EXPECT_EQ(header->state(), ui::RefreshState::Pulling);
    EXPECT_EQ(header->stateLabel()->text(), "松开立即刷新");
    ui::drive::wait(0.1);
    ui::drive::touchUp({187.5, 600});  // the finger went down mid-page, at y 400
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(header->state(), ui::RefreshState::Refreshing);
    EXPECT_EQ(actions, 1);
    // While refreshing, the header's height is added to the top inset and the offset is held at
    // minus that height, so the header stays in view.
    EXPECT_EQ(sv->contentInset().top, ui::RefreshHeader::kHeight);
    EXPECT_EQ(sv->contentOffset().y, -ui::RefreshHeader::kHeight);

    header->beginRefreshing();
    EXPECT_EQ(actions, 1) << "already refreshing";
    // Ending the refresh gives back both the inset and the offset once the scroll settles.
    header->endRefreshing();
    ui::drive::finishScrolling(*sv);
    EXPECT_EQ(header->state(), ui::RefreshState::Idle);
    EXPECT_EQ(sv->contentInset().top, 0);
    EXPECT_EQ(sv->contentOffset().y, 0);
}

TEST_F(PagingBars, ToolbarBlursBeneathAndKeepsTheBlurUntilItChanges) {
    // The bar covers a root whose left half is black and right half white, so its blur has a hard
    // edge to smooth.
    auto root = ui::View::make(gfx::Rect{0, 0, 200, 100});
    root->setBackgroundColor(gfx::Color::white());
    auto dark = ui::View::make(gfx::Rect{0, 0, 100, 100});
    dark->setBackgroundColor(gfx::Color::black());
    root->addSubview(dark);
    auto bar = std::make_shared<ui::Toolbar>(gfx::Rect{0, 0, 200, 100});
    root->addSubview(bar);
    auto first = gfx::snapshotImage(*root, NAN, 1);
    // The blur pass count rises each time the toolbar computes its blur again.
    EXPECT_EQ(bar->blurPasses(), 1u);
    // The hard edge at x = 100 is blurred into a ramp.
    EXPECT_LT(first->pixelAt(90, 50).r, first->pixelAt(100, 50).r);
    EXPECT_LT(first->pixelAt(100, 50).r, first->pixelAt(110, 50).r);
    // The ramp must be steep enough: red rises at least 0.02 between x 90 and x 100.
    EXPECT_GT(first->pixelAt(100, 50).r - first->pixelAt(90, 50).r, 0.02);

    // With nothing changed beneath, the kept blur is reused, so the count stays at 1 and the
    // pixels match.
    auto again = gfx::snapshotImage(*root, NAN, 1);
    EXPECT_EQ(bar->blurPasses(), 1u) << "nothing changed beneath";
    EXPECT_EQ(again->pixelAt(100, 50), first->pixelAt(100, 50));

    // Changing a view beneath the bar makes the kept blur stale.
    dark->setBackgroundColor(gfx::Color::rgb(0, 0, 255));
    auto changed = gfx::snapshotImage(*root, NAN, 1);
    EXPECT_EQ(bar->blurPasses(), 2u);
    EXPECT_GT(changed->pixelAt(20, 50).b, first->pixelAt(20, 50).b + 0.1) << "the new colour shows through";

    // A new bar style also forces a new pass. Black darkens even the white half at x 180.
    bar->setBarStyle(ui::BarStyle::Black);
    auto black = gfx::snapshotImage(*root, NAN, 1);
    EXPECT_EQ(bar->blurPasses(), 3u);
    EXPECT_LT(black->pixelAt(180, 50).r, 0.5);
}

TEST_F(PagingBars, ExchangeArrowHasAFallbackFaceAndLatinKeepsItsMeasures) {
    auto arrow = ui::Label::withText("中文 ⥩ 泰语", gfx::Font::boldSystemFont(17));
    // The arrow ⥩ must get a face from somewhere, even though the bold system font's main face may
    // lack it.
    EXPECT_FALSE(arrow->hasMissingGlyphs());
    // Latin text still comes from Inter: the fallback face never takes ordinary letters.
    auto latin = ui::Label::withText("Service language", gfx::Font::systemFont(17));
    auto inter = ui::Label::withText("Service language", *gfx::Font::named("Inter", 17));
    // Equal widths show the Latin text is laid out by Inter and not by the fallback face.
    EXPECT_EQ(latin->intrinsicContentSize().width, inter->intrinsicContentSize().width);
}
