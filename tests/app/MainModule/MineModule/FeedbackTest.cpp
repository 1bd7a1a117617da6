// The feedback form: when "提交" is enabled, the add item's place among the pictures, the
// picker's allowance, the resumable upload chain, the send, the button's keyboard margins
// and the reason grid on a wide and on a narrow phone.
#include <gtest/gtest.h>

#include <fstream>

#include "KLChargebackImageCell.h"
#include "KLChargebackImageItemCell.h"
#include "KLChargebackInputCell.h"
#include "KLChargebackReasonTypeCell.h"
#include "KLFeedbackController.h"
#include "MineTestSupport.h"
#include "foundation/AppHome.h"
#include "graphics/Surface.h"
#include "kits/KLPhotoPickerPicListVC.h"
#include "kits/KLPhotoPreviewChooseController.h"
#include "ui/Keyboard.h"
#include "ui/KeyboardManager.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

namespace {

// TearDown passes 0 to clear a test's failing-upload setting and drops the page before the base
// teardown, so neither carries into the next test.
class Feedback : public minetest::MinePageTest {
protected:
    void TearDown() override {
        service->failUploadNumber(0);
        page.reset();
        MinePageTest::TearDown();
    }
    // Each call pushes a fresh controller; section 0 holds the reason grid in row 0, the text
    // input in row 1 and the pictures in row 2.
    void open() { page = push(std::make_shared<KLFeedbackController>()); }
    std::shared_ptr<KLChargebackReasonTypeCell> reasonCell() {
        return std::dynamic_pointer_cast<KLChargebackReasonTypeCell>(page->tableView()->cellForRow({0, 0}));
    }
    std::shared_ptr<KLChargebackInputCell> inputCell() {
        return std::dynamic_pointer_cast<KLChargebackInputCell>(page->tableView()->cellForRow({0, 1}));
    }
    std::shared_ptr<KLChargebackImageCell> imageCell() {
        // The pictures row is scrolled into view and laid out before the lookup, so the cell is
        // asked for on an on-screen, laid-out row.
        page->tableView()->scrollToRow({0, 2}, ui::TableViewScrollPosition::None, false);
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<KLChargebackImageCell>(page->tableView()->cellForRow({0, 2}));
    }
    void tapReason(int64_t i) {
        auto cell = reasonCell();
        ASSERT_TRUE(cell);
        // Calls the cell's selection handler with item i directly instead of driving a touch.
        cell->didSelectItem(*cell->mCollectionView(), {0, i});
    }
    void typeText(const std::string& text) {
        auto cell = inputCell();
        ASSERT_TRUE(cell);
        // Focusing the text view and typing through the shared keyboard updates the page's content
        // as user typing would.
        cell->textView()->becomeFirstResponder();
        ui::Keyboard::shared().type(text);
    }
    // Pictures with bytes of their own (the service names files by their content).
    void addPictures(int n) {
        // The running counter gives each picture its own path and fill colour (10 × count), so the
        // bytes differ and the service names each file differently; as a fixture field it keeps
        // counting across calls.
        for (int i = 0; i < n; ++i) {
            const std::string path = fnd::AppHome::tmp() + "/fb-" + std::to_string(pictures++) + ".png";
            gfx::Surface s(40, 40, 1);
            s.canvas().fillRect({0, 0, 40, 40}, gfx::Color::rgb(10 * pictures, 80, 200));
            ASSERT_TRUE(s.writePng(path));
            page->appendPicture("p.png", path, {40, 40});
        }
        // Reloads so the pictures row picks up the appended items.
        page->tableView()->reloadData();
        window_->layoutIfNeeded();
    }
    size_t uploadCount() const {
        size_t n = 0;
        // rfind at position 0 is a prefix test: only POSTs whose target starts with "/upload"
        // count.
        for (const auto& r : service->httpRequests()) n += r.method == "POST" && r.target.rfind("/upload", 0) == 0;
        return n;
    }
    std::shared_ptr<KLFeedbackController> page;
    int pictures = 0;
};

TEST_F(Feedback, SubmitNeedsAReasonAndAText) {
    open();
    EXPECT_FALSE(page->applyBtn()->isEnabled());
    EXPECT_FALSE(page->selectReason());
    // A new form's list holds only the add item, marked isDefalut.
    ASSERT_EQ(page->imageList().size(), 1u);
    EXPECT_TRUE(page->imageList()[0]->isDefalut);
    tapReason(0);
    EXPECT_FALSE(page->applyBtn()->isEnabled()) << "reason, no text";
    typeText("声音断断续续");
    EXPECT_TRUE(page->applyBtn()->isEnabled()) << "reason and text";
    tapReason(0);
    EXPECT_FALSE(page->applyBtn()->isEnabled()) << "the reason tapped again is cleared";
    EXPECT_FALSE(page->reasonList()[0]->isSelected);
    tapReason(0);
    EXPECT_TRUE(page->applyBtn()->isEnabled()) << "and a third tap chooses it again";
    tapReason(2);
    EXPECT_FALSE(page->reasonList()[0]->isSelected) << "another reason clears the first";
    EXPECT_TRUE(page->reasonList()[2]->isSelected);
    EXPECT_EQ(page->selectReason(), page->reasonList()[2]);
    // "声音断断续续" is six characters, so one delete plus five more empties it.
    ui::Keyboard::shared().deleteBackward();
    for (int i = 0; i < 5; ++i) ui::Keyboard::shared().deleteBackward();
    EXPECT_EQ(page->content(), "");
    EXPECT_FALSE(page->applyBtn()->isEnabled()) << "text emptied";
}

TEST_F(Feedback, TheAddItemStaysLastAndLeavesAtTen) {
    open();
    addPictures(10);
    EXPECT_EQ(page->imageList().size(), 10u);
    EXPECT_FALSE(page->imageList().back()->isDefalut);
    // Ten pictures fill the list and the add item leaves; ten squares at three per row make 4 rows
    // with three 5-point gaps: 4 × side + 15.
    EXPECT_EQ(imageCell()->gridHeight(), 4 * KLChargebackImageCell::itemSideForWidth(375) + 15);
    // The preview of the third picture deletes it: the add item comes back, last.
    auto third = page->imageList()[2];
    page->presentPreviewChooseCtl(third);
    settle();
    auto preview = std::dynamic_pointer_cast<KLPhotoPreviewChooseController>(nav->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->modelArray().size(), 10u);
    EXPECT_EQ(preview->currentModelIndex(), 2u);
    // Deleting leaves 9 pictures, and the add item returns at the end, so the list size stays 10.
    preview->deleteCurrentPhoto();
    EXPECT_EQ(page->imageList().size(), 10u);
    EXPECT_TRUE(page->imageList().back()->isDefalut);
    EXPECT_EQ(page->pictureCount(), 9u);
    EXPECT_EQ(std::count(page->imageList().begin(), page->imageList().end(), third), 0);
}

// A picture square shows a small copy decoded off the main thread, once: a reload finds it.
TEST_F(Feedback, PictureSquaresShowSmallCopiesDecodedOnce) {
    open();
    const std::string path = fnd::AppHome::tmp() + "/fb-large.png";
    // A 1200×900 picture must show as a copy whose longest side is at most 240; settleUntil waits
    // for the off-thread decode.
    gfx::Surface big(1200, 900, 1);
    big.canvas().fillRect({0, 0, 1200, 900}, gfx::Color::rgb(200, 40, 40));
    ASSERT_TRUE(big.writePng(path));
    page->appendPicture("large.png", path, {1200, 900});
    page->tableView()->reloadData();
    window_->layoutIfNeeded();
    // Looked up again on each call, since a reload can hand out different cells.
    auto square = [&] {
        auto cell = imageCell();
        return cell ? std::dynamic_pointer_cast<KLChargebackImageItemCell>(cell->mCollectionView()->cellForItem({0, 0}))
                    : nullptr;
    };
    ASSERT_TRUE(square());
    ASSERT_TRUE(settleUntil([&] { return square()->imageView()->image() != nullptr; }));
    const auto shown = square()->imageView()->image();
    EXPECT_LE(std::max(shown->pixelWidth(), shown->pixelHeight()), 240);
    page->tableView()->reloadData();
    window_->layoutIfNeeded();
    EXPECT_EQ(square()->imageView()->image(), shown) << "at once, the same copy";
}

TEST_F(Feedback, ThePickerAllowsWhatIsLeft) {
    open();
    addPictures(4);
    // Four pictures plus the add item make five squares: two rows with one gap, 2 × side + 5; the
    // add item sits at index 4.
    EXPECT_EQ(imageCell()->gridHeight(), 2 * KLChargebackImageCell::itemSideForWidth(375) + 5);
    auto cell = imageCell();
    ASSERT_TRUE(cell);
    cell->didSelectItem(*cell->mCollectionView(), {0, 4});  // the add item
    settle();
    auto sheet = shownAlert(*page);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[0]->title(), "拍摄");
    EXPECT_EQ(sheet->actions()[1]->title(), "从手机相册选择");
    EXPECT_EQ(sheet->actions()[2]->style(), ui::AlertActionStyle::Cancel);
    sheet->tapActionWithTitle("从手机相册选择");
    settle();
    auto pickerNav = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
    ASSERT_TRUE(pickerNav);
    auto picker = std::dynamic_pointer_cast<KLPhotoPickerPicListVC>(pickerNav->topViewController());
    ASSERT_TRUE(picker);
    // With 4 of 10 pictures present, the picker allows 10 − 4 = 6.
    EXPECT_EQ(picker->config().maxNum(), 6);
    EXPECT_EQ(picker->config().type(), 0);
}

TEST_F(Feedback, AFailedUploadStopsTheChainAndTheNextSubmitResumes) {
    open();
    addPictures(3);
    tapReason(1);
    typeText("截图如下");
    // The second upload fails, so the chain stops after two requests: the first picture keeps its
    // fileUrl, the others stay empty, and no feedback is sent.
    service->failUploadNumber(2);
    ui::drive::tap(*page->applyBtn());
    ASSERT_TRUE(settleUntil([&] { return hudText(*page->view()) == "上传失败，请稍后重试"; }));
    EXPECT_EQ(uploadCount(), 2u);
    EXPECT_TRUE(sent(svc::kAddFeedbackInterface).empty());
    const std::string first = page->imageList()[0]->fileUrl;
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(page->imageList()[1]->fileUrl.empty());
    EXPECT_TRUE(page->imageList()[2]->fileUrl.empty());
    EXPECT_FALSE(page->isSubmitting());

    // Resubmitting uploads only the pictures without a fileUrl, 2 more for 4 in all, and joins the
    // three URLs with commas in list order.
    page->didClickApplyBtn();
    ASSERT_TRUE(settleUntil([&] { return sent(svc::kAddFeedbackInterface).size() == 1; }));
    EXPECT_EQ(uploadCount(), 4u) << "only the second and third again";
    const fnd::Json expected{{"type", "2"},
                             {"note", "截图如下"},
                             {"pic", first + "," + page->imageList()[1]->fileUrl + "," + page->imageList()[2]->fileUrl}};
    EXPECT_EQ(sent(svc::kAddFeedbackInterface)[0], expected);
    ASSERT_EQ(svc::feedbacks(*service).size(), 1u);
    EXPECT_EQ(svc::feedbacks(*service)[0].pictures.size(), 3u);
}

TEST_F(Feedback, WithoutPicturesOnlyTypeAndNoteGoAndASecondTapWaits) {
    open();
    tapReason(4);
    typeText("建议增加夜间模式");
    // The 0.2 s delay keeps the first send in flight, so the second tap lands while "提交中" shows
    // and must not send again.
    service->delayInterface(svc::kAddFeedbackInterface, 0.2);
    page->didClickApplyBtn();
    EXPECT_EQ(hudText(*page->view()), "提交中");
    page->didClickApplyBtn();
    ASSERT_TRUE(settleUntil([&] { return hudText(*page->view()) == "意见反馈成功"; }));
    ASSERT_EQ(sent(svc::kAddFeedbackInterface).size(), 1u);
    // Without pictures the payload has no "pic" key.
    EXPECT_EQ(sent(svc::kAddFeedbackInterface)[0], (fnd::Json{{"type", "0"}, {"note", "建议增加夜间模式"}}));
    // After the success message and 1.3 s, the page is no longer on top.
    advance(1.3);
    settle();
    EXPECT_NE(nav->topViewController(), page);
}

TEST_F(Feedback, TheButtonFollowsTheKeyboard) {
    open();
    const double viewH = page->view()->bounds().height();
    // Without the keyboard the button is inset 16 (375 − 32 = 343 wide) and sits 44 above the
    // bottom; with it, inset 35 (305 wide) and 10 above the keyboard; after dismissal the inset
    // stays 35 but the bottom margin returns to 44.
    EXPECT_EQ(page->applyBtn()->frame(), (gfx::Rect{16, viewH - 44 - 44, 375 - 32, 44}));
    typeText("a");
    settle();
    const double kb = ui::Keyboard::shared().height();
    EXPECT_EQ(page->applyBtn()->frame(), (gfx::Rect{35, viewH - kb - 10 - 44, 375 - 70, 44}));
    inputCell()->textView()->resignFirstResponder();
    settle();
    EXPECT_EQ(page->applyBtn()->frame(), (gfx::Rect{35, viewH - 44 - 44, 375 - 70, 44}));
}

// As the app runs it (the keyboard manager ends editing on a touch outside): the keyboard
// is up while typing, and one tap on "提交" sends the form.
TEST_F(Feedback, OneTapOnSubmitWithTheKeyboardUpSends) {
    auto& km = ui::KeyboardManager::shared();
    // Off's destructor resets the manager even when an assertion returns early, so touch-outside
    // handling does not leak into other tests.
    struct Off {
        ~Off() { ui::KeyboardManager::shared().resetForTesting(); }
    } off;
    km.resetForTesting();
    km.setShouldResignOnTouchOutside(true);
    km.setEnabled(true);
    open();
    tapReason(4);
    typeText("建议增加夜间模式");
    settle();
    ASSERT_TRUE(inputCell()->textView()->isFirstResponder());
    // The tap lands while the text view is first responder; the manager ends editing on this
    // touch, and the one tap must still send.
    ui::drive::tap(*page->applyBtn());
    ASSERT_TRUE(settleUntil([&] { return sent(svc::kAddFeedbackInterface).size() == 1; }));
    EXPECT_EQ(sent(svc::kAddFeedbackInterface)[0], (fnd::Json{{"type", "0"}, {"note", "建议增加夜间模式"}}));
}

TEST_F(Feedback, TheReasonGridShowsEveryReason) {
    open();
    auto cell = reasonCell();
    ASSERT_TRUE(cell);
    // On the wide phone items are 104 wide, three per row; the fourth starts at 36 + 15 = 51, and
    // two rows give 36 + 15 + 36 = 87; one row of three is 36.
    EXPECT_EQ(cell->gridHeight(), 87);
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(cell->mCollectionView()->frameForItem({0, i})->width(), 104);
    EXPECT_EQ(cell->mCollectionView()->frameForItem({0, 3})->y(), 51);
    EXPECT_EQ(KLChargebackReasonTypeCell::gridHeightForCount(3, 375), 36);

    // open() pushes a new page laid out for the compact profile: two 134-wide items per row, so
    // indices 0–4 take 3 rows, 3 × 36 + 2 × 15 = 138, each inside the grid.
    ui::Screen::main().setProfile(ui::DeviceProfile::compact());
    open();
    cell = reasonCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->gridHeight(), 3 * 36 + 2 * 15);
    for (int64_t i = 0; i < 5; ++i) {
        auto f = cell->mCollectionView()->frameForItem({0, i});
        ASSERT_TRUE(f);
        EXPECT_EQ(f->width(), 134);
        EXPECT_LE(f->maxY(), cell->mCollectionView()->bounds().height()) << i;
    }
}

TEST_F(Feedback, TheTextStopsAt2000Units) {
    open();
    auto cell = inputCell();
    ASSERT_TRUE(cell);
    cell->textView()->becomeFirstResponder();
    ui::Keyboard::shared().type(std::string(1999, 'a'));
    EXPECT_EQ(page->content()->size(), 1999u);
    // 😀 needs two UTF-16 units, and 1999 + 2 would exceed 2000, so it is rejected whole with a
    // message; "b" then fills exactly 2000 and "c" is refused.
    ui::Keyboard::shared().type("😀");
    EXPECT_EQ(page->content()->size(), 1999u) << "a pair that does not fit is not split";
    EXPECT_EQ(hudText(*window_), "已达到最大输入长度");
    ui::Keyboard::shared().type("b");
    EXPECT_EQ(page->content()->size(), 2000u);
    EXPECT_FALSE(ui::Keyboard::shared().type("c"));
    EXPECT_EQ(page->content()->size(), 2000u);
}

}  // namespace
