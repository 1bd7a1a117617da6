// The full-screen review of a text message, pushed over a page in a key window, driven by
// touches on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "../../../common/ShellTestSupport.h"
#include "DVMessageUtility.h"
#include "support/DrawnText.h"
#include "KLChatContentReviewController.h"
#include "KLMessageDisplayView.h"
#include "KLMessageItem.h"
#include "ui/Application.h"
#include "ui/EditMenu.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

namespace {

class ChatContentReviewTest : public shelltest::ShellServiceTest {
protected:
    void open(const std::string& text, bool homeIndicator = true) {
        ui::Screen::main().setProfile(homeIndicator ? ui::DeviceProfile::tall() : ui::DeviceProfile::classic());
        message_ = std::make_shared<KLMessageItem>();
        // The chat's text cache keeps a text by guid for the process: one guid per text.
        static int serial = 0;
        message_->setGuid("review-" + std::to_string(++serial));
        message_->setMsgType(KLMessageTypeText);
        // Stored as the chat stores typed text.
        message_->setContent(DVMessageUtility::messageContentWithSplitItems(
            DVMessageUtility::splitMessageContentWithInputText(gfx::AttributedString(text))));
        ui::Application::shared().becomeActive();
        chat_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(chat_);
        showWindow(nav_);
        settle();
        review_ = KLChatContentReviewController::initWithChatMessage(message_);
        nav_->pushViewController(review_, false);
        settle();
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        review_.reset();
        chat_.reset();
        nav_.reset();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        ShellServiceTest::TearDown();
    }
    KLMessageDisplayView& text() { return *review_->textView(); }
    void step(int index) {
        review_->slider()->setIndex(index);
        review_->slider()->sendActionsForControlEvents(ui::ValueChanged);
        window_->layoutIfNeeded();
    }
    // A point of the page's content area above the text.
    gfx::Point blankPoint() { return ui::drive::pointIn(*review_->contentView(), {20, 10}); }

    std::shared_ptr<KLMessageItem> message_;
    std::shared_ptr<ui::ViewController> chat_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<KLChatContentReviewController> review_;
};

TEST_F(ChatContentReviewTest, EachStepSetsItsSizeAndKeepsTheTextCentred) {
    open("See you tomorrow at the station");
    EXPECT_EQ(review_->slider()->index(), 1);
    EXPECT_EQ(text().attributedText().attributesAt(0).font->size(), 23);
    const double sizes[] = {18, 23, 28, 49};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        step(i);
        EXPECT_EQ(text().attributedText().attributesAt(0).font->size(), sizes[i]);
        const auto frame = text().frame(), box = review_->contentView()->bounds();
        EXPECT_EQ(frame.size, review_->textSize());
        EXPECT_DOUBLE_EQ(frame.midX(), box.midX());
        EXPECT_DOUBLE_EQ(frame.midY(), box.midY());
    }
    EXPECT_GT(review_->textSize().height, 0);
    EXPECT_EQ(KLChatContentReviewController::fontSizeForStep(7), 18);
}

TEST_F(ChatContentReviewTest, TheBarAndSliderFollowTheHomeIndicator) {
    struct Case {
        bool home;
        double bar, sliderRaise;
    };
    for (const Case c : {Case{true, 114, 17}, Case{false, 80, 0}}) {
        SCOPED_TRACE(c.home);
        open("short", c.home);
        const auto page = review_->view()->bounds();
        const auto bar = review_->bottomBar()->frame();
        EXPECT_EQ(bar.height(), c.bar);
        EXPECT_EQ(bar.maxY(), page.height());
        EXPECT_EQ(bar.width(), page.width());
        const auto slider = review_->slider()->frame();
        EXPECT_DOUBLE_EQ(slider.midY(), c.bar / 2 - c.sliderRaise);
        EXPECT_EQ(slider.x(), 20);
        EXPECT_EQ(slider.width(), page.width() - 40);
        EXPECT_EQ(review_->contentView()->frame().maxY(), bar.y());
        EXPECT_TRUE(review_->prefersStatusBarHidden());
        EXPECT_TRUE(review_->interactivePopDisabled());
        EXPECT_TRUE(nav_->isNavigationBarHidden());
    }
}

// The size labels over the slider's steps show whole on the screen in every language: the
// last one ("Extra large", "ใหญ่พิเศษ") ends short of the screen's edge instead of centring
// on its step past it, and none runs into its neighbour. The Chinese ones stay centred.
TEST_F(ChatContentReviewTest, TheSizeLabelsShowWholeOnBothPhonesInEveryLanguage) {
    for (const char* language : {"zh", "en", "th"}) {
        vs::InterfaceLanguage lang(language);
        for (bool home : {true, false}) {
            SCOPED_TRACE(std::string(language) + (home ? " tall" : " classic"));
            open("short", home);
            const auto& slider = *review_->slider();
            const double screen = ui::Screen::main().bounds().width();
            ASSERT_EQ(slider.labels().size(), 4u);
            gfx::Rect previous;
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(slider.labels()[static_cast<size_t>(i)]);
                const gfx::Rect label = slider.convertRectTo(slider.labelFrame(i), window_.get());
                EXPECT_GT(label.width(), 0);
                EXPECT_GE(label.minX(), KLChatContentReviewController::kSizeLabelMargin);
                EXPECT_LE(label.maxX(), screen - KLChatContentReviewController::kSizeLabelMargin);
                if (i > 0) EXPECT_LT(previous.maxX(), label.minX()) << "runs into the label before";
                if (std::string(language) == "zh")
                    EXPECT_DOUBLE_EQ(slider.labelFrame(i).midX(), slider.stepCenter(i).x) << "Chinese labels stay centred";
                previous = label;
            }
            review_.reset();
        }
    }
}

TEST_F(ChatContentReviewTest, ATextTallerThanThePageIsCappedAndScrolls) {
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "Line " + std::to_string(i) + " of a long message\n";
    open(longText);
    const double cap = review_->view()->bounds().height() - 34 - 44 - 80;
    EXPECT_EQ(review_->textSize().height, cap);
    EXPECT_EQ(text().frame().height(), cap);
    EXPECT_GT(text().contentSize().height, text().bounds().height());
}

TEST_F(ChatContentReviewTest, TheMenuOffersCopySelectAllAndForwardAndATapFirstClosesIt) {
    open("Meet me at the north gate");
    ui::drive::longPress(text());
    auto& menu = ui::EditMenu::shared();
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_TRUE(review_->isMenuShow());
    std::vector<std::string> actions;
    for (const auto& item : menu.visibleItems()) actions.push_back(item.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"copy:", "selectAll:", "forwarding:"}));
    EXPECT_GT(text().selectedRange().length, 0u);

    ui::drive::tap(blankPoint());
    settle();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(text().selectedRange(), (gfx::TextRange{0, 0}));
    EXPECT_EQ(nav_->viewControllers().back(), review_) << "the first tap only closes the menu";

    ui::drive::tap(blankPoint());
    settle();
    EXPECT_EQ(nav_->viewControllers().back(), chat_);
}

TEST_F(ChatContentReviewTest, ForwardBuildsTheSelectionOnACopyAndLeavesTheChatsRecord) {
    open("Meet me at the north gate");
    ui::drive::longPress(text());
    ASSERT_TRUE(ui::EditMenu::shared().isMenuVisible());
    text().setSelectedRange({15, 5});  // "north"
    const auto stored = message_->content();
    ASSERT_TRUE(ui::EditMenu::shared().tapItem("forwarding:"));
    EXPECT_EQ(message_->content(), stored);
    auto copy = review_->forwardedMessage();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, message_);
    ASSERT_TRUE(copy->content());
    EXPECT_NE(copy->content()->find("north"), std::string::npos);
    EXPECT_EQ(copy->content()->find("gate"), std::string::npos);
}

}  // namespace
