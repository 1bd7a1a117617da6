// The dashboard: its views from the account, the refresh on appearance and pull, and the
// order-taking switch against the local service.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "HomeTestSupport.h"
#include "KLAccountDBHelper.h"
#include "KLHomePageContentView.h"
#include "KLHomePageInfoController.h"
#include "KLHomePageInfoView.h"
#include "KLLocalizedString.h"
#include "kits/KLLocalizedHelper.h"
#include "KLNavigationController.h"
#include "support/DrawnText.h"
#include "UIColor+Theme.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"

namespace {

using hometest::HomeServiceTest;

// open() shows the dashboard controller in a navigation controller; headerIn() builds a header
// alone for layout checks.
class Dashboard : public HomeServiceTest {
protected:
    std::shared_ptr<KLHomePageInfoController> open() {
        page = std::make_shared<KLHomePageInfoController>();
        showWindow(std::make_shared<KLNavigationController>(page));
        settle();
        window_->layoutIfNeeded();
        return page;
    }
    // A header across the top of `host`, filled from the account and laid out.
    static std::shared_ptr<KLHomePageInfoView> headerIn(const std::shared_ptr<ui::View>& host) {
        // Height starts at 0: the constraints pin top, left and right, and the header's own
        // content gives its height.
        auto header = std::make_shared<KLHomePageInfoView>(gfx::Rect{0, 0, host->bounds().width(), 0});
        host->addSubview(header);
        ui::Layout::make(header, [&](ui::ConstraintMaker& m) { m.top().left().right().equalTo(host); });
        header->reloadData();
        host->layoutIfNeeded();
        return header;
    }
    std::shared_ptr<KLHomePageInfoController> page;
};

TEST_F(Dashboard, HeaderShowsTheAccountsFigures) {
    struct Case { const char* name; const char* income; const char* balance; const char* incomeShown; const char* balanceShown; };
    // An empty income and a non-numeric balance both show as 0. Each figure gets the CNY unit
    // appended.
    for (auto c : {Case{"numbers", "1234.5", "80", "1234.5CNY", "80CNY"},
                   Case{"empty and not numbers", "", "abc", "0CNY", "0CNY"}}) {
        SCOPED_TRACE(c.name);
        auto a = account();
        a->setNickname(std::nullopt);
        a->setServiceNumber(36);
        a->setServiceDuration(std::string("12小时"));
        a->setServiceIncome(std::string(c.income));
        a->setBalance(std::string(c.balance));
        // Built without a host or window; reloadData reads the account directly.
        KLHomePageInfoView header;
        header.reloadData();
        EXPECT_EQ(header.nameLabel()->text(), "") << "no nickname";
        EXPECT_EQ(header.serviceCountLabel()->text(), "36");
        EXPECT_EQ(header.serviceDurationLabel()->text(), "12小时");
        EXPECT_EQ(header.serviceEarnLabel()->attributedText()->string(), c.incomeShown);
        EXPECT_EQ(header.balanceLabel()->attributedText()->string(), c.balanceShown);
        // The last character belongs to the unit: 13-point bold with no colour of its own.
        auto unit = header.balanceLabel()->attributedText()->attributesAt(header.balanceLabel()->attributedText()->length() - 1);
        EXPECT_EQ(unit.font->size(), 13);
        EXPECT_EQ(unit.font->weight(), gfx::FontWeight::Bold);
        EXPECT_FALSE(unit.foregroundColor) << "the label's colour applies";
        EXPECT_TRUE(header.levelLabel()->isHidden());
    }
}

// Each cell is ceil(w/4) wide and 71 high, at y = 17+100+14+27+7+20+18 = 203. The header is
// 203+71+10 = 284 high on every profile.
TEST_F(Dashboard, FigureCellsQuarterTheScreenRoundedUp) {
    for (auto profile : ui::DeviceProfile::all()) {
        SCOPED_TRACE(profile.name);
        ui::Screen::main().setProfile(profile);
        const double w = profile.size.width;
        auto header = std::make_shared<KLHomePageInfoView>(gfx::Rect{0, 0, w, 0});
        auto host = ui::View::make(gfx::Rect{0, 0, w, 600});
        host->addSubview(header);
        ui::Layout::make(header, [&](ui::ConstraintMaker& m) { m.top().left().right().equalTo(host); });
        host->layoutIfNeeded();
        const double cell = std::ceil(w / 4);
        // figureCells holds weak pointers, hence lock().
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(header->figureCells()[i].lock()->frame(), (gfx::Rect{cell * i, 17 + 100 + 14 + 27 + 7 + 20 + 18, cell, 71}));
        EXPECT_EQ(header->frame().height(), 17 + 100 + 14 + 27 + 7 + 20 + 18 + 71 + 10);
    }
    // 375/4 = 93.75 rounds up to 94, and 4 × 94 = 376.
    EXPECT_EQ(KLHomePageInfoView::figureCellWidth(375), 94) << "the fourth cell ends at 376";
}

// Every digit shows, and the drawn figure keeps clear of its cell's sides and of the
// screen's edge: the fourth cell reaches a point past it.
TEST_F(Dashboard, ALongAmountShrinksToFitItsCellWithEveryDigit) {
    auto a = account();
    a->setServiceIncome(std::string("123456.78"));
    a->setBalance(std::string("1280.5"));
    ui::Screen::main().setProfile(ui::DeviceProfile::classic());
    auto header = std::make_shared<KLHomePageInfoView>(gfx::Rect{0, 0, 375, 0});
    auto host = ui::View::make(gfx::Rect{0, 0, 375, 600});
    host->addSubview(header);
    ui::Layout::make(header, [&](ui::ConstraintMaker& m) { m.top().left().right().equalTo(host); });
    header->reloadData();
    host->layoutIfNeeded();
    const auto cells = header->figureCells();
    // Income and balance sit in the third and fourth cells, hence cells[2 + i] below.
    const std::shared_ptr<ui::Label> labels[] = {header->serviceEarnLabel(), header->balanceLabel()};
    for (size_t i = 0; i < 2; ++i) {
        const auto& label = labels[i];
        const auto layout = label->layoutInBounds();
        SCOPED_TRACE(layout.text().string());
        EXPECT_FALSE(layout.isTruncated());
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_FALSE(layout.lines()[0].truncated);
        EXPECT_LE(layout.size().width, label->bounds().width());
        // The centred text's extent, in the screen's points.
        const gfx::Rect inHost = label->convertRectTo(label->bounds(), host.get());
        // The text is centred, so its drawn extent is half its laid-out width on each side of the
        // label's centre.
        const double left = inHost.midX() - layout.size().width / 2, right = inHost.midX() + layout.size().width / 2;
        const gfx::Rect cell = cells[2 + i].lock()->frame();
        EXPECT_GE(left, cell.x() + 4);
        // The right limit is the cell's edge or the screen's, whichever is smaller, because the
        // fourth cell ends at 376.
        EXPECT_LE(right, std::min(cell.maxX(), 375.0) - 4);
    }
    // The income must fit by a smaller font, not by cutting digits.
    EXPECT_LT(header->serviceEarnLabel()->fontScaleInBounds(), 1.0);
}

// The figure titles fit a quarter of the screen in Chinese; the longer English and Thai
// ones ("รายได้จากบริการ") draw smaller rather than end in "…".
TEST_F(Dashboard, FigureTitlesShowWholeInEveryLanguage) {
    for (const char* language : {"zh", "en", "th"}) {
        KLLocalizedHelper::shared().setCurrentLanguage(language);
        auto host = ui::View::make(gfx::Rect{0, 0, 375, 600});
        auto header = headerIn(host);
        std::set<std::string> wanted;
        // Matches labels by their localized title text, whichever language is current.
        for (const char* key : {"服务人数", "服务时长", "服务收入", "待提余额"}) wanted.insert(KLLocalizedString(key));
        size_t titles = 0;
        // Walks the whole view tree, so titles are found wherever they are nested.
        std::function<void(const std::shared_ptr<ui::View>&)> check = [&](const std::shared_ptr<ui::View>& v) {
            if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && wanted.count(l->text())) {
                ++titles;
                EXPECT_FALSE(l->layoutInBounds().isTruncated()) << language << ": " << l->text();
            }
            for (const auto& sub : v->subviews()) check(sub);
        };
        check(header);
        // Exactly four matching labels must be found in each language.
        EXPECT_EQ(titles, 4u) << language;
    }
    // Restores Chinese, since this test sets the language directly.
    KLLocalizedHelper::shared().setCurrentLanguage("zh");
}

// The figure titles stand clear of each other and of the screen's edges in every
// language, as the figures above them do; the Chinese ones keep their places.
TEST_F(Dashboard, FigureTitlesKeepClearOfEachOtherAndOfTheScreenEdges) {
    for (const char* language : {"zh", "en", "th"}) {
        vs::InterfaceLanguage lang(language);
        auto host = ui::View::make(gfx::Rect{0, 0, 375, 600});
        auto header = headerIn(host);
        std::vector<gfx::Rect> drawn;
        const auto cells = header->figureCells();
        for (size_t i = 0; i < cells.size(); ++i) {
            auto cell = cells[i].lock();
            ASSERT_TRUE(cell);
            // The title is the cell's lower label.
            std::shared_ptr<ui::Label> title;
            // The title is taken as the label with the largest y in its cell.
            for (const auto& sub : cell->subviews())
                if (auto l = std::dynamic_pointer_cast<ui::Label>(sub); l && (!title || l->frame().y() > title->frame().y()))
                    title = l;
            ASSERT_TRUE(title);
            SCOPED_TRACE(std::string(language) + ": " + title->text());
            EXPECT_FALSE(title->layoutInBounds().isTruncated());
            // The rect of the glyphs actually drawn, in the host's coordinates.
            drawn.push_back(vs::drawnTextRect(*title, *host));
            if (std::string(language) == "zh")
                EXPECT_NEAR(drawn.back().midX(), cell->frame().midX(), 0.5) << "centred in its cell";
        }
        ASSERT_EQ(drawn.size(), 4u);
        // The first title starts at least 4 points from the left edge and the last ends by 371.
        // Neighbouring titles are at least 8 apart.
        EXPECT_GE(drawn.front().minX(), 4) << language;
        EXPECT_LE(drawn.back().maxX(), 375 - 4) << language;
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_GE(drawn[i].minX() - drawn[i - 1].maxX(), 8) << language << ": titles " << i - 1 << " and " << i;
    }
}

TEST_F(Dashboard, TheOrderButtonAndItsTitleShowWithoutScrollingOnBothPhones) {
    for (auto profile : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic()}) {
        SCOPED_TRACE(profile.name);
        ui::Screen::main().setProfile(profile);
        open();
        auto scroll = page->scrollContainerView();
        auto button = page->startBtn();
        const gfx::Rect shown = button->convertRectTo(button->bounds(), scroll.get());
        // Measured in the scroll view's coordinates, the button must end at least 20 points above
        // the visible bottom, with no scrolling.
        EXPECT_LE(shown.maxY(), scroll->bounds().maxY() - 20) << "the button ends below the screen or on its edge";
        const gfx::Rect title = button->titleLabel()->convertRectTo(button->titleLabel()->bounds(), button.get());
        EXPECT_GE(title.y(), 0);
        EXPECT_LE(title.maxY(), button->bounds().height());
        EXPECT_GE(button->bounds().height(), 44);
        // Only phones taller than 800 points keep the 111-point button; shorter ones may shrink it
        // down to 44.
        if (profile.size.height > 800) {
            EXPECT_EQ(button->bounds().height(), 111) << "a tall phone keeps the full button";
        }
    }
}

TEST_F(Dashboard, PanelShowsTheOrderState) {
    struct Case { uint64_t status; const char* text; gfx::Color color; };
    // Only status 1 reads as taking orders; 2, 0 and the unknown 7 all show the stopped text in
    // red.
    for (auto c : {Case{1, "正在接单", UIColor::buttonNormalBackgroundColor()}, Case{2, "停止接单", UIColor::textRedColor()},
                   Case{0, "停止接单", UIColor::textRedColor()}, Case{7, "停止接单", UIColor::textRedColor()}}) {
        SCOPED_TRACE(c.status);
        account()->setServiceStatus(static_cast<KLServiceStatus>(c.status));
        KLHomePageContentView panel;
        panel.reloadData();
        EXPECT_EQ(panel.serviceLanguageContentLabel()->text(), "中文 ⥩ 泰语");
        EXPECT_EQ(panel.statusContentLabel()->text(), c.text);
        EXPECT_EQ(panel.statusContentLabel()->textColor(), c.color);
    }
}

// One user-info request on appearing, then two pulls: one answered and one failed with 500.
TEST_F(Dashboard, AppearanceAndPullRefreshTheAccountAndEndTheHeader) {
    open();
    ASSERT_TRUE(settleRequests());
    EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), 1u) << "appearing refreshes";
    EXPECT_EQ(page->infoView()->nameLabel()->text(), "林悦");
    EXPECT_EQ(page->infoView()->balanceLabel()->attributedText()->string(), "1280.5CNY");

    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        if (fails) service->answerInterface(kKLGetUserInfoInterface, svc::Reply::fail(500, "busy"));
        // The server's nickname is changed before each pull. The failed pull's "Ignored" never
        // shows, so the name from the answered pull stays.
        setProfileField("nickname", fails ? "Ignored" : "Changed");
        const size_t before = service->requestCount(kKLGetUserInfoInterface);
        // Release the pull, then let the reply arrive before the virtual clock runs the
        // bounce-back on: the reply travels in real time, and a clock run ahead of it would
        // time the request out.
        ui::drive::ScrollDrag pull;
        pull.restBeforeLift = 0.1;
        ui::drive::dragScroll(*page->scrollContainerView(), {0, 200}, pull);
        ASSERT_TRUE(settleRequests());
        EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), before + 1) << "the pull refreshed";
        ui::drive::finishScrolling(*page->scrollContainerView());
        EXPECT_EQ(page->refreshHeader()->state(), ui::RefreshState::Idle) << "ends on success and failure";
        EXPECT_EQ(page->infoView()->nameLabel()->text(), "Changed");
    }
    // Total of 3: one request on appearing plus one per pull.
    EXPECT_EQ(service->requestCount(kKLGetUserInfoInterface), 3u);
}

TEST_F(Dashboard, SwitchAsksTheOppositeStateAndStoresTheReply) {
    struct Case { uint64_t status; const char* asked; const char* message; const char* panel; const char* button; };
    // Status 1 asks for 2; every other status, 0 and 7 included, asks for 1.
    for (auto c : {Case{1, "2", "已停止接单", "停止接单", "开始接单"}, Case{2, "1", "已开始接单", "正在接单", "停止接单"},
                   Case{0, "1", "已开始接单", "正在接单", "停止接单"}, Case{7, "1", "已开始接单", "正在接单", "停止接单"}}) {
        SCOPED_TRACE(c.status);
        setProfileField("order_state", c.status);
        reportStoredOrderState = false;
        open();
        ASSERT_TRUE(settleRequests());
        ASSERT_EQ(static_cast<uint64_t>(account()->serviceStatus()), c.status);
        EXPECT_EQ(page->startBtn()->title(), std::string(c.status == 1 ? "停止接单" : "开始接单"));
        const size_t before = service->requestCount(kKLSetInterpreterOrderInterface);
        ui::drive::tap(*page->startBtn());
        ASSERT_TRUE(settleRequests());
        auto sent = service->requests();
        ASSERT_EQ(service->requestCount(kKLSetInterpreterOrderInterface), before + 1);
        // Searches from the newest request back, so the switch just tapped is the one read.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->interface == kKLSetInterpreterOrderInterface) {
                EXPECT_EQ(it->params["order_state"], c.asked);
                break;
            }
        EXPECT_EQ(hudText(*page->view()), c.message);
        EXPECT_EQ(page->contentView()->statusContentLabel()->text(), c.panel);
        EXPECT_EQ(page->startBtn()->title(), std::string(c.button));
        // The new state follows what was asked: "1" gives 1 and "2" gives 2.
        const uint64_t expected = std::string(c.asked) == "1" ? 1 : 2;
        EXPECT_EQ(static_cast<uint64_t>(account()->serviceStatus()), expected);
        // The reply is stored in memory, in the account database and on the service.
        EXPECT_EQ(static_cast<uint64_t>(KLAccountDBHelper::selectLoginAccount()->serviceStatus()), expected);
        EXPECT_EQ(svc::storedOrderState(*service, msgtest::kUid), static_cast<int>(expected));
        // The page and window are dropped between cases so the next open starts fresh.
        window_.reset();
        page.reset();
        settle();
    }
}

TEST_F(Dashboard, FailedOrUnansweredSwitchStoresNothing) {
    open();
    ASSERT_TRUE(settleRequests());
    // An error reply shows its message for 1.2 s and leaves both the state and the button title
    // unchanged.
    service->answerInterface(kKLSetInterpreterOrderInterface, svc::Reply::fail(5001, "系统繁忙"));
    ui::drive::tap(*page->startBtn());
    ASSERT_TRUE(settleRequests());
    EXPECT_EQ(hudText(*page->view()), "系统繁忙");
    EXPECT_EQ(ui::Hud::current(*page->view())->duration(), 1.2);
    EXPECT_EQ(static_cast<uint64_t>(account()->serviceStatus()), 1u);
    EXPECT_EQ(page->startBtn()->title(), std::string("停止接单"));

    // A reply with a code the channel withholds from its handler ends at the deadline.
    advance(1.3);
    EXPECT_EQ(ui::Hud::current(*page->view()), nullptr);
    service->clearScripts();
    service->answerInterface(kKLSetInterpreterOrderInterface, svc::Reply::fail(10002, "withheld"));
    ui::drive::tap(*page->startBtn());
    ASSERT_TRUE(settleRequests());
    EXPECT_TRUE(ui::Hud::current(*page->view())->showsActivity());
    // Still waiting at the request timeout plus 4.9 s, and timed out by 0.2 s later.
    advance(im::ConfigApi::tuning().requestTimeout + 4.9);
    EXPECT_TRUE(ui::Hud::current(*page->view())->showsActivity()) << "still waiting";
    advance(0.2);
    EXPECT_EQ(hudText(*page->view()), "请求超时，请稍后重试");
    EXPECT_EQ(static_cast<uint64_t>(account()->serviceStatus()), 1u);
    // A timed-out switch leaves nothing stored on the service.
    EXPECT_EQ(svc::storedOrderState(*service, msgtest::kUid), std::nullopt);
}

// The switch reply arrives 0.2 s late, after the page is gone. It is stored only if the same
// account is still signed in.
TEST_F(Dashboard, LateReplyStoresForTheSameAccountOnly) {
    for (bool switchAccount : {false, true}) {
        SCOPED_TRACE(switchAccount);
        open();
        ASSERT_TRUE(settleRequests());
        account()->setServiceStatus(KLServiceStatusOpen);
        service->delayInterface(kKLSetInterpreterOrderInterface, 0.2);
        ui::drive::tap(*page->startBtn());
        // The page goes before the reply arrives.
        window_.reset();
        page.reset();
        settle();
        if (switchAccount) {
            auto other = std::make_shared<KLAccount>();
            other->setUid(5151);
            other->setServiceStatus(KLServiceStatusOpen);
            // Account 5151, also open, replaces the signed-in account before the delayed reply
            // lands.
            KLAccountManager::sharedAccountManager().setAccount(other);
        }
        ASSERT_TRUE(settleRequests());
        // Same account: the reply sets 2. Switched account: it stays 1.
        EXPECT_EQ(static_cast<uint64_t>(account()->serviceStatus()), switchAccount ? 1u : 2u);
        // Signs the test user back in, and the delay is cleared, for the next iteration.
        if (switchAccount) signIn(msgtest::kUid);
        service->clearScripts();
    }
}

}  // namespace
