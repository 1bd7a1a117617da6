// The page view controller: neighbours asked of the data source once the page is shown,
// none past either end, a drag that turns the page (with the delegate's calls and the
// pages' appearance calls in the platform's order), an abandoned drag that changes
// nothing, and pages set with a completion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTest.h"
#include "ui/PageViewController.h"
#include "ui/ScrollDriver.h"

namespace {

// Points at the Pages log for the length of each test, so page appearance calls and data-source
// calls land in one vector in the order they happen; TearDown sets it back to null, and log()
// writes nothing while it is null.
std::vector<std::string>* gLog = nullptr;

// A page known only by its number n; each appearance callback is logged as "n what", e.g. "2
// willAppear".
class NumberPage : public ui::ViewController {
public:
    explicit NumberPage(int n) : n(n) {}
    void viewWillAppear(bool) override { log("willAppear"); }
    void viewDidAppear(bool) override { log("didAppear"); }
    void viewWillDisappear(bool) override { log("willDisappear"); }
    void viewDidDisappear(bool) override { log("didDisappear"); }
    int n;

private:
    void log(const char* what) {
        if (gLog) gLog->push_back(std::to_string(n) + " " + what);
    }
};

// One object serves as both data source and delegate. page(n) returns null outside 0..count-1,
// which is how the controller learns there is no neighbour, and only pages that are actually made
// are logged as "make n".
class Pages : public ui::PageViewControllerDataSource, public ui::PageViewControllerDelegate {
public:
    int count = 3;
    std::vector<std::string> log;
    std::shared_ptr<ui::ViewController> page(int n) {
        if (n < 0 || n >= count) return nullptr;
        log.push_back("make " + std::to_string(n));
        return std::make_shared<NumberPage>(n);
    }
    std::shared_ptr<ui::ViewController> pageViewControllerViewControllerBeforeViewController(
        ui::PageViewController&, ui::ViewController& vc) override {
        // The cast assumes every controller handed back is a NumberPage, which holds because
        // page() makes all of them.
        return page(static_cast<NumberPage&>(vc).n - 1);
    }
    std::shared_ptr<ui::ViewController> pageViewControllerViewControllerAfterViewController(
        ui::PageViewController&, ui::ViewController& vc) override {
        return page(static_cast<NumberPage&>(vc).n + 1);
    }
    void pageViewControllerWillTransitionToViewControllers(
        ui::PageViewController&, const std::vector<std::shared_ptr<ui::ViewController>>& pending) override {
        // Logs only the first pending page; at(0) throws if the list is empty.
        log.push_back("will " + std::to_string(static_cast<NumberPage&>(*pending.at(0)).n));
    }
    void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        ui::PageViewController&, bool finished, const std::vector<std::shared_ptr<ui::ViewController>>& previous,
        bool completed) override {
        // Produces entries such as "finished yes from 1 abandoned" from the first previous page
        // and the completed flag.
        log.push_back(std::string("finished ") + (finished ? "yes" : "no") + " from " +
                      std::to_string(static_cast<NumberPage&>(*previous.at(0)).n) + (completed ? " completed" : " abandoned"));
    }
};

class PageViewControllerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gLog = &pages->log;
        // The last argument is the spacing between pages: the first test expects the scroll view
        // to be 375 + 8 wide and to start at x -4.
        pvc = std::make_shared<ui::PageViewController>(ui::PageViewControllerTransitionStyle::Scroll,
                                                       ui::PageViewControllerNavigationOrientation::Horizontal, 8);
        pvc->setDataSource(pages);
        pvc->setDelegate(pages);
    }
    void TearDown() override {
        gLog = nullptr;
        UiTest::TearDown();
    }
    // Number of the page now shown; at(0) throws if none is set.
    int shown() const { return static_cast<NumberPage&>(*pvc->viewControllers().at(0)).n; }
    // Sets page n with a completion, shows and lays out the window and drains queued work. It then
    // requires that the completion ran with finished true, and clears the log so a test sees only
    // its own calls.
    void show(int n) {
        bool done = false;
        pvc->setViewControllers({pages->page(n)}, ui::PageViewControllerNavigationDirection::Forward, false,
                                [&](bool finished) { done = finished; });
        showWindow(pvc);
        window_->layoutIfNeeded();
        drain();
        // ASSERT_TRUE inside a void helper leaves only the helper on failure, not the calling
        // test.
        ASSERT_TRUE(done);
        pages->log.clear();
    }
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    std::shared_ptr<ui::PageViewController> pvc;
};

TEST_F(PageViewControllerTest, NeighboursAreAskedWhenShownAndStopAtBothEnds) {
    pvc->setViewControllers({pages->page(0)}, ui::PageViewControllerNavigationDirection::Forward, false);
    EXPECT_EQ(pages->log, (std::vector<std::string>{"make 0"}));  // nothing asked before the view loads
    showWindow(pvc);
    window_->layoutIfNeeded();
    // Layout asks for both neighbours, but only "make 1" is logged: the page before 0 comes back
    // null from page(), which returns before logging.
    EXPECT_EQ(pages->log, (std::vector<std::string>{"make 0", "make 1", "0 willAppear", "0 didAppear"}));
    EXPECT_FALSE(pvc->pageBefore());
    ASSERT_TRUE(pvc->pageAfter());
    // The pages sit a page width plus the spacing apart.
    EXPECT_EQ(pvc->scrollView()->frame(), (gfx::Rect{-4, 0, 375 + 8, pvc->view()->bounds().height()}));
    // The page sits half the spacing in from its slot, which offsets the scroll view's -4 start.
    EXPECT_EQ(pvc->viewControllers().at(0)->view()->frame().x(), 4);
}

TEST_F(PageViewControllerTest, ADragAcrossTurnsThePageAndAShortOneIsAbandoned) {
    // Page 1 is in the middle, so both neighbours exist.
    show(1);
    auto scroll = pvc->scrollView();
    // Half a page to the left and held still: it settles back.
    ui::drive::dragScroll(*scroll, {-100, 0}, {.restBeforeLift = 0.3});
    advance(1);
    EXPECT_EQ(shown(), 1);
    // The abandoned turn still shows page 2 appearing and then disappearing, and page 1
    // disappearing and then appearing again, before the delegate reports completed false. No page
    // is made, because both neighbours were already held.
    EXPECT_EQ(pages->log, (std::vector<std::string>{"will 2", "2 willAppear", "1 willDisappear", "2 willDisappear",
                                                    "2 didDisappear", "1 willAppear", "1 didAppear",
                                                    "finished yes from 1 abandoned"}));
    pages->log.clear();
    // A flick turns it.
    ui::drive::dragScroll(*scroll, {-150, 0}, {.seconds = 0.1});
    advance(1);
    EXPECT_EQ(shown(), 2);
    // After the turn the data source is asked for the page before 2, which makes a fresh page 1;
    // the page after 2 comes back null without a log entry.
    EXPECT_EQ(pages->log, (std::vector<std::string>{"will 2", "2 willAppear", "1 willDisappear", "2 didAppear",
                                                    "1 didDisappear", "make 1", "finished yes from 1 completed"}));
    // On the last page there is nothing after it: a drag further left stays put.
    pages->log.clear();
    // The data source has nothing after page 2, so no turn begins and neither the delegate nor the
    // pages log anything.
    ui::drive::dragScroll(*scroll, {-150, 0}, {.seconds = 0.1});
    advance(1);
    EXPECT_EQ(shown(), 2);
    EXPECT_TRUE(pages->log.empty());
}

}  // namespace
