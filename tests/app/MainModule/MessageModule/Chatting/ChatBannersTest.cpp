#include <gtest/gtest.h>

#include "DVATRemindView.h"
#include "DVRecentContactCell.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLVoicePlayModeRemindView.h"
#include "UIColor+Theme.h"
#include "platform/ui/UiTest.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"

namespace {

class ChatBannersTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        page_ = std::make_shared<ui::ViewController>();
        showWindow(page_);
        window_->layoutIfNeeded();
    }
    std::shared_ptr<ui::ViewController> page_;
};

TEST_F(ChatBannersTest, ABannerReplacesTheOtherAndStaysItsFullTime) {
    auto parent = page_->view();
    auto first = KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playback_mode", "当前为扬声器播放模式");
    first->showWithSuperViewDuration(parent, 1.5);
    parent->layoutIfNeeded();
    EXPECT_EQ(first->frame(), (gfx::Rect{0, 0, 375, 45}));
    EXPECT_EQ(first->tag(), 201908191);
    advance(1.0);
    auto second = KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playrecord_mode", "当前为听筒播放模式");
    second->showWithSuperViewDuration(parent, 2.0);
    EXPECT_EQ(first->superview(), nullptr);  // at once
    // The first banner's own dismissal comes and goes without touching the second.
    advance(1.0);
    EXPECT_NE(second->superview(), nullptr);
    EXPECT_EQ(second->alpha(), 1);
    advance(1.0);   // its dismissal begins
    EXPECT_NE(second->superview(), nullptr);
    advance(0.36);  // and its fade ends
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(ChatBannersTest, ATapDismissesTheBanner) {
    auto banner = KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playback_mode", "当前为扬声器播放模式");
    banner->showWithSuperViewDuration(page_->view(), 10);
    advance(0.4);
    ui::drive::tap(*banner);
    EXPECT_FALSE(banner->isUserInteractionEnabled());
    advance(0.4);
    EXPECT_EQ(banner->superview(), nullptr);
    advance(10);  // the scheduled dismissal finds it gone
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_EQ(banner->statauView()->frame(), (gfx::Rect{16, 13.5, 18, 18}));
    EXPECT_EQ(banner->closeView()->frame(), (gfx::Rect{375 - 15 - 15, 15, 15, 15}));
}

TEST_F(ChatBannersTest, UnreadBadgeByCount) {
    struct Row {
        int32_t count;
        bool markUnRead;
        bool shown;
        const char* text;
        double width;
    };
    const Row rows[] = {
        {0, false, false, "", 0},   {1, false, true, "1", 13},    {9, false, true, "9", 13},
        {10, false, true, "10", 20}, {99, false, true, "99", 20}, {100, false, true, "99+", 20},
        {1000, false, true, "99+", 20}, {0, true, true, "1", 13},
    };
    auto table = std::make_shared<ui::TableView>();
    DVRecentContactCell::registerNibOnTableView(*table);
    auto cell = std::dynamic_pointer_cast<DVRecentContactCell>(table->dequeueReusableCell("DVRecentContactCell"));
    ASSERT_TRUE(cell);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        auto row = std::make_shared<KLChatListItem>();
        row->setUnReadCount(r.count);
        row->setMarkUnRead(r.markUnRead);
        row->setNickname("Alice");
        cell->configWithUser(row);
        EXPECT_EQ(!cell->numL()->isHidden(), r.shown);
        EXPECT_EQ(!cell->numberBackgroudView()->isHidden(), r.shown);
        EXPECT_TRUE(cell->mLogoImageView()->isHidden());
        EXPECT_EQ(cell->nameLabel()->text(), "Alice");
        if (!r.shown) continue;
        EXPECT_EQ(cell->numL()->text(), r.text);
        EXPECT_EQ(cell->numberBackgroudViewWidth()->constant(), r.width);
        EXPECT_EQ(cell->numLWidth()->constant(), r.width);
        if (r.markUnRead) EXPECT_EQ(cell->numberBackgroudView()->image(), gfx::Image::named("消息_红点"));
        else EXPECT_EQ(cell->numberBackgroudView()->image()->pixelAt(0, 0), UIColor::redPointColor());
    }
    EXPECT_TRUE(cell->oaRedPointImageView()->isHidden());
    EXPECT_EQ(cell->oaRedPointImageView()->frame(), (gfx::Rect{40, 5, 10, 10}));
}

// A parent that notes the touches that reach it through the responder chain.
class TouchNotingView : public ui::View {
public:
    int began = 0;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++began; }
};

TEST_F(ChatBannersTest, TheHeaderRowSwallowsTouches) {
    auto parent = std::make_shared<TouchNotingView>();
    parent->setFrame({0, 100, 375, 200});
    page_->view()->addSubview(parent);
    auto row = DVRecentContactCell::loadFromNib();
    row->setFrame({0, 0, 77, 77});
    parent->addSubview(row);
    auto header = DVRecentContactCell::loadFromNib();
    header->setIsHeaderView(true);
    header->setFrame({0, 100, 77, 77});
    parent->addSubview(header);
    ui::drive::tap(*row);
    EXPECT_EQ(parent->began, 1);
    ui::drive::tap(*header);
    EXPECT_EQ(parent->began, 1);
}

TEST_F(ChatBannersTest, ReminderButtonKinds) {
    auto contact = std::make_shared<KLContactItem>();
    struct Row {
        int64_t type;
        const char* text;
        gfx::Rect label;
    };
    const Row rows[] = {
        {1, "@我", {40, 10, 35, 20}},
        {2, "全体成员", {40, 10, 120 - 23 - 35, 20}},
        {3, "回复了我", {40, 10, 120 - 23 - 35, 20}},
    };
    for (const auto& r : rows) {
        auto v = DVATRemindView::initWithFrameTypeUserNum({0, 0, 120, 40}, r.type, contact, 0);
        ASSERT_TRUE(v->avatarView());
        EXPECT_EQ(v->avatarView()->frame(), (gfx::Rect{5, 5, 30, 30}));
        EXPECT_EQ(v->titleLabelView()->text(), r.text);
        EXPECT_EQ(v->titleLabelView()->frame(), r.label);
        EXPECT_EQ(v->arrowView()->frame(), (gfx::Rect{120 - 15 - 8.5, 16, 8.5, 8}));
    }
    const std::tuple<int64_t, const char*, double> counts[] = {
        {5, "5条新消息", 14}, {100, "100条新消息", 13}, {5000, "999条新消息", 13}};
    for (const auto& [num, text, size] : counts) {
        auto v = DVATRemindView::initWithFrameTypeUserNum({0, 0, 120, 40}, 0, nullptr, num);
        EXPECT_EQ(v->avatarView(), nullptr);
        EXPECT_EQ(v->titleLabelView()->text(), text);
        EXPECT_EQ(v->titleLabelView()->font().size(), size);
        EXPECT_EQ(v->arrowView()->frame(), (gfx::Rect{96.5, 16, 8.5, 8}));
    }
}

}  // namespace
