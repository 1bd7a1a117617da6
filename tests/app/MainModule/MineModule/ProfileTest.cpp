// The profile page: its rows, gender and avatar changes through the service (camera and
// album), failures, a reply that outlives the page, the language switch and sign-out.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <iterator>
#include <optional>

#include "DVShortVideoController.h"
#include "KLUserInfoSetController.h"
#include "KLUserInfoSetHeadCell.h"
#include "KLUserInfoSetNameCell.h"
#include "MineTestSupport.h"
#include "foundation/AppHome.h"
#include "graphics/Surface.h"
#include "imlink/ConfigApi.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerPicListVC.h"
#include "media/CaptureDevice.h"
#include "ui/TouchDriver.h"
#include "ui/View+KLProgressHUD.h"

namespace {

class Profile : public minetest::MinePageTest {
protected:
    void SetUp() override {
        MinePageTest::SetUp();
        // A small generated camera picture: cheap to encode, and landscape, so the avatar's
        // square is a real crop.
        media::CaptureDeviceSetup camera;
        camera.frameWidth = 96;
        camera.frameHeight = 64;
        media::CaptureDevice::configure(camera);
    }
    void TearDown() override {
        KLPhotoLibrary::shared().removeAllAssets();
        page.reset();
        MinePageTest::TearDown();
        media::CaptureDevice::configure({});
    }
    void open() {
        page = push(std::make_shared<KLUserInfoSetController>());
        page->updateUserInfoBlock = [this] { ++updates; };
    }
    std::shared_ptr<ui::TableViewCell> cell(int64_t section, int64_t row) {
        page->listTableView()->scrollToRow({section, row}, ui::TableViewScrollPosition::None, false);
        window_->layoutIfNeeded();
        return page->listTableView()->cellForRow({section, row});
    }
    std::shared_ptr<KLUserInfoSetNameCell> nameCell(int64_t section, int64_t row) {
        return std::dynamic_pointer_cast<KLUserInfoSetNameCell>(cell(section, row));
    }
    // Taps a row and the sheet action with this title.
    void choose(int64_t section, int64_t row, const std::string& action) {
        page->listTableView()->tapRow({section, row});
        settle();
        auto sheet = shownAlert(*page);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->tapActionWithTitle(action)) << action;
        settle();
    }
    std::string pageHud() { return hudText(*page->view()); }
    // "拍照" opens the camera page for photos only; a tap on its button takes the generated
    // picture and confirm hands it over. Returns the photo taken.
    gfx::ImagePtr takeAvatarPhoto() {
        choose(0, 0, "拍照");
        auto camera = std::dynamic_pointer_cast<DVShortVideoController>(page->presentedViewController());
        if (!camera) {
            ADD_FAILURE() << "no camera page";
            return nullptr;
        }
        EXPECT_TRUE(camera->onlyTakePhoto());
        window_->layoutIfNeeded();
        // The camera starts on its own thread: a tap before its first picture takes nothing
        // and leaves the page ready for another, as a person would tap again.
        const auto button = ui::drive::centerOf(*camera->shortVideoView()->controlView());
        for (int attempt = 0; attempt < 20 && !camera->currentCaptureItem(); ++attempt) {
            runUntilWithClock([&] { return camera->captureCoordinator()->captureSession()->isRunning(); }, 1.0 / 60, 5.0);
            advance(1.0 / 30);
            ui::drive::tap(button);
            runUntilWithClock([&] { return camera->currentCaptureItem() || !camera->isCapturingImage(); }, 1.0 / 60, 5.0);
        }
        if (!camera->currentCaptureItem()) {
            ADD_FAILURE() << "no photo taken";
            return nullptr;
        }
        auto photo = camera->currentCaptureItem()->captureImage;
        runUntilWithClock([&] { return !camera->isCapturingImage(); }, 1.0 / 60, 5.0);
        ui::drive::tap(*camera->shortVideoView()->confirmBtn());
        settle();
        EXPECT_FALSE(page->presentedViewController()) << "the camera page closes on confirm";
        return photo;
    }
    // The mean colour of a picture's centred square of `side` pixels.
    static gfx::Color meanOfCentre(const gfx::Image& image, int side) {
        const int x0 = (image.pixelWidth() - side) / 2, y0 = (image.pixelHeight() - side) / 2;
        double r = 0, g = 0, b = 0;
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x) {
                const gfx::Color c = image.pixelAt(x, y);
                r += c.r;
                g += c.g;
                b += c.b;
            }
        const double n = double(side) * side;
        return gfx::Color{r / n, g / n, b / n, 1};
    }
    std::shared_ptr<KLUserInfoSetController> page;
    int updates = 0;
};

TEST_F(Profile, RowsFollowTheAccount) {
    struct Case { uint64_t gender; const char* shown; };
    for (auto c : {Case{1, "男"}, Case{2, "女"}, Case{0, "未设置"}, Case{7, "未设置"}}) {
        SCOPED_TRACE(c.gender);
        account()->setGender(static_cast<KLAccountGender>(c.gender));
        open();
        EXPECT_EQ(page->title(), "个人信息");
        EXPECT_EQ(page->listTableView()->numberOfSections(), 3);
        EXPECT_EQ(page->listTableView()->rectForRow({0, 0}).height(), 90);
        EXPECT_EQ(page->listTableView()->rectForRow({0, 1}).height(), 66);
        EXPECT_EQ(nameCell(0, 2)->contentLabel()->text(), c.shown);
    }
    // Title, value and arrow of each text row.
    struct Row { int64_t s, r; const char* title; const char* value; bool arrow; };
    const Row rows[] = {{0, 1, "姓名", "林悦", true},        {1, 0, "服务语言", "中文 ⥩ 泰语", false},
                        {1, 1, "服务时间", "08:00-10:00；13:00-16:00", false},
                        {1, 2, "语言设置", "中文", true},     {2, 0, "关于我们", "", false},
                        {2, 1, "隐私政策", "", true}};
    account()->setNickname(std::string("林悦"));
    page->listTableView()->reloadData();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        auto c = nameCell(r.s, r.r);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->titleLabel()->text(), r.title);
        EXPECT_EQ(c->contentLabel()->text(), r.value);
        EXPECT_EQ(!c->mAccessoryView()->isHidden(), r.arrow);
    }
    // The service rows do nothing.
    page->listTableView()->tapRow({1, 0});
    page->listTableView()->tapRow({1, 1});
    settle();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(nav->topViewController(), page);
}

TEST_F(Profile, GenderChangeIsSentStoredAndShown) {
    account()->setGender(KLAccountGenderMale);
    open();
    page->listTableView()->tapRow({0, 2});
    settle();
    auto sheet = shownAlert(*page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertStyle::ActionSheet);
    EXPECT_EQ(sheet->actionWithTitle("男")->style(), ui::AlertActionStyle::Destructive);
    EXPECT_EQ(sheet->actionWithTitle("女")->style(), ui::AlertActionStyle::Default);
    ASSERT_TRUE(sheet->tapActionWithTitle("女"));
    ASSERT_TRUE(settleUntil([&] { return updates == 1; }));
    ASSERT_EQ(sent(svc::kSetUserInfoInterface).size(), 1u);
    EXPECT_EQ(sent(svc::kSetUserInfoInterface)[0], (fnd::Json{{"sex", "2"}}));
    EXPECT_EQ(pageHud(), "已更新");
    EXPECT_EQ(account()->gender(), KLAccountGenderFemale);
    EXPECT_EQ(KLAccountDBHelper::selectLoginAccount()->gender(), KLAccountGenderFemale);
    EXPECT_EQ(nameCell(0, 2)->contentLabel()->text(), "女");
}

// A change puts a changed copy in place of the held account: a reader that took the
// account (here one on another thread, for the thread sanitizer) keeps it whole and as it was.
TEST_F(Profile, ChangesSwapInACopyAndNeverWriteTheHeldAccount) {
    account()->setGender(KLAccountGenderMale);
    open();
    const auto held = KLAccountManager::currentAccount();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            if (auto a = KLAccountManager::currentAccount()) {
                (void)a->gender();
                (void)a->nickname().value_or("");
            }
        }
    });
    page->reqForUpdateGender(2);
    const bool changed = settleUntil([&] { return account()->gender() == KLAccountGenderFemale; });
    stop = true;
    reader.join();
    ASSERT_TRUE(changed);
    EXPECT_NE(KLAccountManager::currentAccount(), held);
    EXPECT_EQ(held->gender(), KLAccountGenderMale);
}

TEST_F(Profile, RefusedGenderKeepsTheAccount) {
    account()->setGender(KLAccountGenderMale);
    open();
    service->answerInterface(svc::kSetUserInfoInterface, svc::Reply::fail(500, "服务繁忙"));
    choose(0, 2, "女");
    ASSERT_TRUE(settleUntil([&] { return pageHud() == "服务繁忙"; }));
    EXPECT_EQ(account()->gender(), KLAccountGenderMale);
    EXPECT_EQ(updates, 0);
}

TEST_F(Profile, CameraAvatarIsA600PngShownFromTheCacheAtOnce) {
    open();
    auto photo = takeAvatarPhoto();
    ASSERT_TRUE(photo);
    ASSERT_TRUE(settleUntil([&] { return updates == 1; }));
    auto params = sent(svc::kSetUserInfoInterface);
    ASSERT_EQ(params.size(), 1u);
    const std::string url = params[0].value("profile_photo", "");
    auto bytes = service->fileBytes(url);
    ASSERT_TRUE(bytes);
    std::vector<uint8_t> data(bytes->begin(), bytes->end());
    EXPECT_EQ(gfx::Image::detectFormat(data.data(), data.size()), gfx::ImageFormat::Png);
    auto uploaded = gfx::Image::decode(data);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->pixelWidth(), 600);
    EXPECT_EQ(uploaded->pixelHeight(), 600);
    // Filled, not squeezed: the avatar is the photo's centred square.
    const gfx::Color want = meanOfCentre(*photo, std::min(photo->pixelWidth(), photo->pixelHeight()));
    const gfx::Color got = meanOfCentre(*uploaded, 600);
    EXPECT_NEAR(got.r, want.r, 0.03);
    EXPECT_NEAR(got.g, want.g, 0.03);
    EXPECT_NEAR(got.b, want.b, 0.03);
    EXPECT_EQ(account()->avatarUrl(), url);
    EXPECT_TRUE(ui::ImageCache::shared().imageFromMemory(url));
    auto head = std::dynamic_pointer_cast<KLUserInfoSetHeadCell>(cell(0, 0));
    ASSERT_TRUE(head);
    ASSERT_TRUE(head->avatarView()->image());
    EXPECT_EQ(head->avatarView()->image()->pixelWidth(), 600);
    // The service keeps the hosted file as the new profile picture.
    EXPECT_EQ(service->accounts().profile(msgtest::kUid)->value("profile_photo", ""), url);
}

TEST_F(Profile, AlbumPictureIsUploadedAsItIs) {
    const std::string path = fnd::AppHome::tmp() + "/album-photo.jpg";
    gfx::Surface s(300, 200, 1);
    s.canvas().fillRect({0, 0, 300, 200}, gfx::Color::rgb(0x33, 0x99, 0xcc));
    const auto jpeg = s.makeImage()->jpegData(0.9);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, path, 300, 200);
    open();
    choose(0, 0, "从相册选择");
    auto pickerNav = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
    ASSERT_TRUE(pickerNav);
    auto picker = std::dynamic_pointer_cast<KLPhotoPickerPicListVC>(pickerNav->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->config().maxNum(), 1);
    ASSERT_TRUE(picker->toggleItemAtIndex(0));
    picker->finishSelect();
    ASSERT_TRUE(settleUntil([&] { return updates == 1; }));
    const std::string url = sent(svc::kSetUserInfoInterface).at(0).value("profile_photo", "");
    auto bytes = service->fileBytes(url);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), jpeg);
}

TEST_F(Profile, FailedUploadSendsNothing) {
    service->setStatusForPath("/upload", 500);
    open();
    ASSERT_TRUE(takeAvatarPhoto());
    ASSERT_TRUE(settleUntil([&] { return pageHud() == "文件上传失败，请稍后重试"; }));
    EXPECT_TRUE(sent(svc::kSetUserInfoInterface).empty());
    service->setStatusForPath("/upload", 0);
}

TEST_F(Profile, AReplyAfterThePageWentStillUpdatesTheAccount) {
    account()->setGender(KLAccountGenderMale);
    auto gone = std::make_shared<KLUserInfoSetController>();
    gone->updateUserInfoBlock = [this] { ++updates; };
    gone->loadViewIfNeeded();
    gone->reqForUpdateGender(2);
    std::weak_ptr<KLUserInfoSetController> weak = gone;
    gone.reset();
    ASSERT_TRUE(weak.expired());
    ASSERT_TRUE(settleUntil([&] { return account()->gender() == KLAccountGenderFemale; }));
    EXPECT_EQ(KLAccountDBHelper::selectLoginAccount()->gender(), KLAccountGenderFemale);
    EXPECT_EQ(updates, 0);
}

TEST_F(Profile, EnglishRedrawsTheRowsButNotTheTitle) {
    open();
    choose(1, 2, "English");
    EXPECT_EQ(KLLocalizedHelper::currentLanguageType(), 1);
    EXPECT_EQ(nameCell(0, 1)->titleLabel()->text(), "Name");
    EXPECT_EQ(nameCell(1, 2)->contentLabel()->text(), "English");
    EXPECT_EQ(nameCell(2, 1)->titleLabel()->text(), "Privacy policy");
    EXPECT_EQ(page->title(), "个人信息");
    EXPECT_EQ(page->exitButton()->title(), "退出登录");
}

// Beside the English and Thai titles the service hours do not fit on one line: they wrap
// inside the row, whole, and never reach under the title.
TEST_F(Profile, ServiceHoursShowWholeInEveryLanguage) {
    for (int64_t type : {0, 1, 2}) {
        KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(type, nullptr);
        open();
        auto hours = nameCell(1, 1);
        hours->layoutIfNeeded();
        const auto value = hours->contentLabel();
        EXPECT_EQ(value->text(), "08:00-10:00；13:00-16:00");
        EXPECT_FALSE(value->layoutInBounds().isTruncated()) << type;
        EXPECT_LE(value->layoutInBounds().size().height, value->bounds().height() + 1) << type;
        EXPECT_LE(value->frame().maxY(), hours->contentView()->bounds().height()) << type;
        EXPECT_GT(value->frame().x(), hours->titleLabel()->frame().maxX()) << type;
    }
    KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(0, nullptr);
}

// A page opened in English is English throughout, the texts it sets once included.
TEST_F(Profile, APageOpenedInEnglishIsEnglishThroughout) {
    KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(1, nullptr);
    open();
    EXPECT_EQ(page->title(), "Profile");
    EXPECT_EQ(page->exitButton()->title(), "Sign out");
    auto head = std::dynamic_pointer_cast<KLUserInfoSetHeadCell>(cell(0, 0));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->titleLabel()->text(), "Avatar");
}

// Keeps the IM link down once it drops, for as long as it lives: the library's own retry
// comes after a few hundredths of a second, and a busy machine lets it sign in again before
// the test sees the signed-out service or before the sign-out reaches the link. On leaving,
// the link comes back at once.
class ReconnectHeld {
public:
    ReconnectHeld() {
        auto held = saved_;
        held.reconnectInitialDelay = held.reconnectMaxDelay = 3600;
        im::ConfigApi::setTuning(held);
    }
    ~ReconnectHeld() {
        im::ConfigApi::setTuning(saved_);
        KLIMClientManager::shared().networkChange();
    }
    ReconnectHeld(const ReconnectHeld&) = delete;
    ReconnectHeld& operator=(const ReconnectHeld&) = delete;

private:
    im::ConfigApi::Tuning saved_ = im::ConfigApi::tuning();
};

TEST_F(Profile, SignOut) {
    struct Case { const char* name; bool fails; bool dropped; };
    for (auto c : {Case{"refused", true, false}, Case{"dropped", false, true}, Case{"accepted", false, false}}) {
        SCOPED_TRACE(c.name);
        if (!service->isSignedIn(msgtest::kUid)) {
            KLIMClientManager::shared().loginWithUidSessionId(msgtest::kUid, msgtest::kSession);
            ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
        }
        open();
        service->setLogoutFails(c.fails);
        std::optional<ReconnectHeld> linkStaysDown;
        if (c.dropped) {
            linkStaysDown.emplace();
            service->dropConnections();
            ASSERT_TRUE(waitFor([&] { return !service->isSignedIn(msgtest::kUid); }));
        }
        ui::drive::tap(*page->exitButton());
        const bool ok = runUntilWithClock([&] { return hudText(*nav->view()) != "正在退出"; }, 0.0, 15.0);
        ASSERT_TRUE(ok);
        EXPECT_FALSE(page->interactivePopDisabled());
        EXPECT_EQ(hudText(*nav->view()), c.fails || c.dropped ? "退出失败，请稍后重试" : "");
        service->setLogoutFails(false);
    }
}

}  // namespace
