// The nickname editor: limits by edit type, composing left alone, pastes cut without
// splitting a pair, the counter, both alerts, and the save.
#include <gtest/gtest.h>

#include "KLEditTextController.h"
#include "MineTestSupport.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/ImageView.h"
#include "ui/TouchDriver.h"

namespace {

// Fixture that pushes the editor. saved records each call of the completion handler as its text
// and edit type, and outlives the page.
class Nickname : public minetest::MinePageTest {
protected:
    // editType and lastText are set before the push, so they are in place when the page is laid
    // out during it.
    std::shared_ptr<KLEditTextController> open(uint64_t type, const std::string& text) {
        auto editor = std::make_shared<KLEditTextController>();
        editor->editType = type;
        editor->lastText = text;
        editor->editComplicationHandle = [this](const std::string& t, uint64_t n) { saved.emplace_back(t, n); };
        push(editor);
        settle();
        return editor;
    }
    std::vector<std::pair<std::string, uint64_t>> saved;
};

// Types 0 and 4 allow 20 with an 80-point box; type 1 allows 200 with 240; types 2 and 3 allow 200
// with 120. The unknown type 9 gets limit 0 and an 80-point box.
TEST_F(Nickname, LimitAndBoxHeightByType) {
    struct Case { uint64_t type; int32_t limit; double height; };
    for (auto c : {Case{0, 20, 80}, Case{1, 200, 240}, Case{2, 200, 120}, Case{3, 200, 120}, Case{4, 20, 80},
                   Case{9, 0, 80}}) {
        SCOPED_TRACE(c.type);
        auto e = open(c.type, "");
        EXPECT_EQ(e->mMaxNum(), c.limit);
        EXPECT_EQ(e->boxView()->frame().height(), c.height);
        // The counter shows what remains out of the limit, so an empty start reads "20/20".
        EXPECT_EQ(e->countLabel()->text(), std::to_string(c.limit) + "/" + std::to_string(c.limit));
    }
}

TEST_F(Nickname, ComposingIsLeftAlonePasteIsCutAndPairsStayWhole) {
    auto e = open(0, "");
    // The editor opens with keyboard focus, and the clear button shows even when the text is
    // empty.
    ASSERT_TRUE(e->textView()->isFirstResponder());
    EXPECT_FALSE(e->cleanBtn()->isHidden());
    auto& kb = ui::Keyboard::shared();
    // Composition past the limit: neither cut nor counted until committed.
    ASSERT_TRUE(kb.type(std::string(18, 'a')));
    EXPECT_EQ(e->countLabel()->text(), "2/20");
    ASSERT_TRUE(kb.setMarked("nihaoma"));
    EXPECT_EQ(e->textView()->text(), std::string(18, 'a') + "nihaoma");
    EXPECT_EQ(e->countLabel()->text(), "2/20");
    // Committing "你好吗" into the 2 units left keeps "你好", and the counter falls to 0.
    ASSERT_TRUE(kb.commit(std::string("你好吗")));
    EXPECT_EQ(e->textView()->text(), std::string(18, 'a') + "你好");
    EXPECT_EQ(e->countLabel()->text(), "0/20");
    // A paste is cut at once; a pair at the limit is dropped whole, never split.
    e->didClickCleanBtn();
    EXPECT_EQ(e->countLabel()->text(), "20/20");
    // 19 units plus the emoji's two-unit pair would need 21. The pair is dropped whole, leaving 19
    // b's and "1/20".
    ui::Pasteboard::general().setString(std::string(19, 'b') + "😀xyz");
    ASSERT_TRUE(kb.paste());
    EXPECT_EQ(e->textView()->text(), std::string(19, 'b'));
    EXPECT_EQ(e->countLabel()->text(), "1/20");
    // 18 units plus the two-unit pair is exactly 20, so nothing is cut.
    EXPECT_EQ(KLEditTextController::cutToUnits(std::string(18, 'c') + "😀", 20), std::string(18, 'c') + "😀");
}

// Type 9's limit of 0 rejects any text but lets empty text through. Neither the cases that pass
// nor the ones that alert send a user-info request.
TEST_F(Nickname, AlertsAndWhatFinishDoes) {
    struct Case { uint64_t type; std::string text; const char* alert; };
    const Case cases[] = {{0, std::string(21, 'x'), "超出最大字数限制"}, {0, "", "名称不能为空"},
                          {9, "a", "超出最大字数限制"}, {9, "", nullptr}, {1, "备注", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.type));
        auto e = open(c.type, c.text);
        // A start over the limit counts below zero, in the warning colour at once.
        if (c.type == 0 && c.text.size() == 21) {
            EXPECT_EQ(e->countLabel()->text(), "-1/20");
            EXPECT_EQ(e->countLabel()->textColor(), gfx::Color::rgb(0xff, 0x3b, 0x30));
        }
        // The save action of the tick button.
        e->navRightClick();
        settle();
        auto alert = shownAlert(*e);
        if (c.alert) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), "提示");
            EXPECT_EQ(alert->message(), c.alert);
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), "确定");
            // The alert's only action dismisses it.
            alert->tapActionWithTitle("确定");
            settle();
        } else {
            EXPECT_FALSE(alert);
        }
    }
    EXPECT_TRUE(sent(svc::kSetUserInfoInterface).empty());
}

// Leading and trailing spaces are not trimmed. The same "  " reaches the request, the handler, the
// account and the stored login account.
TEST_F(Nickname, SpacesAreSavedAsTypedThenThePagePops) {
    account()->setNickname(std::string("林悦"));
    auto e = open(0, "  ");
    e->navRightClick();
    ASSERT_TRUE(settleUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(sent(svc::kSetUserInfoInterface).at(0), (fnd::Json{{"nickname", "  "}}));
    EXPECT_EQ(saved[0], (std::pair<std::string, uint64_t>{"  ", 0}));
    EXPECT_EQ(account()->nickname(), "  ");
    EXPECT_EQ(KLAccountDBHelper::selectLoginAccount()->nickname(), "  ");
    EXPECT_EQ(hudText(*e->view()), "已更新");
    // After 1.3 seconds the editor is no longer on top.
    advance(1.3);
    settle();
    EXPECT_NE(nav->topViewController(), e);
}

// The ✓ is drawn left of where its bar button would sit (the image's insets): a tap on
// the middle of what is drawn saves, and so does one on its right half.
TEST_F(Nickname, ATapOnTheDrawnTickSaves) {
    account()->setNickname(std::string("林悦"));
    auto e = open(0, "新名字");
    auto item = e->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->imageView());
    button->layoutIfNeeded();
    // The drawn tick and the button are both converted to window coordinates, so the two rects can
    // be compared.
    const gfx::Rect tick = button->imageView()->convertRectTo(button->imageView()->bounds(), nullptr);
    ASSERT_GT(tick.width(), 0);
    const gfx::Rect hit = button->convertRectTo(button->bounds(), nullptr);
    EXPECT_LE(hit.minX(), tick.minX());
    EXPECT_GE(hit.maxX(), tick.maxX());
    ui::drive::tap(gfx::Point{tick.midX(), tick.midY()});
    ASSERT_TRUE(settleUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved[0].first, "新名字");
}

// A refused save shows the service's message and changes nothing: the account keeps its name, the
// handler is not called, and the page stays.
TEST_F(Nickname, RefusedNameKeepsThePage) {
    account()->setNickname(std::string("林悦"));
    service->answerInterface(svc::kSetUserInfoInterface, svc::Reply::fail(40010, "名称过长"));
    auto e = open(0, "新名字");
    e->navRightClick();
    ASSERT_TRUE(settleUntil([&] { return hudText(*e->view()) == "名称过长"; }));
    EXPECT_EQ(account()->nickname(), "林悦");
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(nav->topViewController(), e);
}

}  // namespace
