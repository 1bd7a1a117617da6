// The photo picker kit: the list page's limits and what it hands over, the preview's
// delete, stored names and the picker folder's refusal of paths; and the system camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/AppHome.h"
#include "graphics/Surface.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerPicListVC.h"
#include "kits/KLPhotoPreviewChooseController.h"
#include "platform/ui/UiTest.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationController.h"

namespace {

// Records what the list page reports through either finish call; calls counts both, so a test can
// check the page reports exactly once.
struct Recorder : KLPhotoPickerPicListVCDelegate {
    bool withoutOperation = false;
    std::vector<std::shared_ptr<KLPhotoItem>> items;
    std::optional<bool> original;
    int calls = 0;
    bool photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) override {
        ++calls;
        items = photos;
        return true;
    }
    bool photoPickerFinishSelectPhotosWithoutOperationIsOriginal(const std::vector<std::shared_ptr<KLPhotoItem>>& photos,
                                                                 bool isOriginal) override {
        // Declines unless the test opts in, so only tests that set withoutOperation record through
        // this variant.
        if (!withoutOperation) return false;
        ++calls;
        items = photos;
        original = isOriginal;
        return true;
    }
};

class PhotoPicker : public uitest::UiTest {
protected:
    // The photo library is shared, so its assets are cleared before the UI teardown.
    void TearDown() override {
        KLPhotoLibrary::shared().removeAllAssets();
        UiTest::TearDown();
    }
    // Writes a w×h PNG into the app's tmp folder; the green channel is w % 255, so for example a
    // 30-wide photo gets green 30 and photos of different widths differ in colour.
    std::string photo(const std::string& name, int w, int h) {
        const std::string path = fnd::AppHome::tmp() + "/" + name;
        gfx::Surface s(w, h, 1);
        s.canvas().fillRect({0, 0, static_cast<double>(w), static_cast<double>(h)}, gfx::Color::rgb(200, w % 255, 40));
        EXPECT_TRUE(s.writePng(path));
        return path;
    }
    // Presents the list page inside a navigation controller from a fresh root, then drains the run
    // loop and lays out the window so the page's views exist before the test queries them.
    std::shared_ptr<KLPhotoPickerPicListVC> open(const KLPhotoPickerConfig& config) {
        root = std::make_shared<ui::ViewController>();
        showWindow(root);
        auto list = std::make_shared<KLPhotoPickerPicListVC>(config, delegate);
        root->present(std::make_shared<ui::NavigationController>(list), false);
        drain();
        window_->layoutIfNeeded();
        return list;
    }
    std::shared_ptr<ui::ViewController> root;
    // A new recorder for each test, passed to every page that open creates.
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

TEST_F(PhotoPicker, LimitsAndTheChoiceHandedOver) {
    // Three images of distinct sizes, so each handed-over item can be identified by its imageSize.
    const std::string a = photo("a.png", 30, 20), b = photo("b.png", 40, 40), c = photo("c.png", 50, 10);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, a);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, b, 40, 40);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, photo("v.png", 8, 8), 8, 8, 3);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, c);
    KLPhotoPickerConfig config;
    config.setMaxNum(2);
    auto list = open(config);
    // Of the four assets (a, b, a video, c), newest first leaves c, b, a at indexes 0, 1 and 2,
    // which is why index 2 is a and index 0 is c below.
    ASSERT_EQ(list->assets().size(), 3u) << "type 0 shows photos only, newest first";
    EXPECT_EQ(list->assets()[0]->sourcePath(), c);
    // Finishing with nothing selected reports nothing, and the confirm button stays disabled.
    list->finishSelect();
    EXPECT_EQ(delegate->calls, 0) << "nothing chosen, nothing reported";
    EXPECT_FALSE(list->confirmButton()->isEnabled());
    ASSERT_TRUE(list->toggleItemAtIndex(2));  // a
    ASSERT_TRUE(list->toggleItemAtIndex(0));  // c
    // Two are already chosen and maxNum is 2, so a third is refused.
    EXPECT_FALSE(list->toggleItemAtIndex(1)) << "beyond maxNum";
    // The confirm title carries the selected count in parentheses.
    EXPECT_EQ(list->confirmButton()->title(), "确定(2)");
    list->finishSelect();
    drain();
    ASSERT_EQ(delegate->calls, 1);
    ASSERT_EQ(delegate->items.size(), 2u);
    // In the order chosen, each a copy in the picker's folder under a new name.
    const auto& first = delegate->items[0];
    // The first item is a (30×20) even though c sits first in the list: items follow the order of
    // selection.
    EXPECT_EQ(first->imageSize(), (gfx::Size{30, 20}));
    EXPECT_EQ(std::filesystem::path(first->filepath()).parent_path(), KLPhotoPickerHelper::pickerDirectory());
    EXPECT_EQ(first->filesize(), std::filesystem::file_size(a));
    // The stored name differs from the source name but keeps its .png extension.
    EXPECT_NE(first->filename(), "a.png");
    EXPECT_EQ(first->filename().substr(first->filename().size() - 4), ".png");
    EXPECT_EQ(delegate->items[1]->imageSize(), (gfx::Size{50, 10}));
    // A second finish after the report adds no call.
    list->finishSelect();
    EXPECT_EQ(delegate->calls, 1) << "reported once";
    // Finishing running transitions completes the dismissal, so the presented-controller check
    // sees its result.
    ui::ViewController::finishRunningTransitions();
    drain();
    EXPECT_FALSE(root->presentedViewController()) << "the page closes itself";
}

TEST_F(PhotoPicker, VideosByCountAndLengthAndTheOriginalSwitch) {
    // Durations 1, 10 and 20; listed newest first, index 0 is p, 1 is v3, 2 is v2 and 3 is v1.
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, photo("v1.png", 8, 8), 8, 8, 1);    // too short
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, photo("v2.png", 8, 8), 8, 8, 10);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, photo("v3.png", 8, 8), 8, 8, 20);
    KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, photo("p.png", 8, 8));
    KLPhotoPickerConfig config;
    // Type 2 lists videos as well as photos, so all four assets appear.
    config.setType(2);
    config.setMaxNum(5);
    config.setVideoMaxNum(1);
    config.setVideoMinDuration(2);
    // Sending without operation routes the report through the isOriginal variant, which the
    // recorder accepts because withoutOperation is set.
    config.setIsSendWithoutOperation(true);
    delegate->withoutOperation = true;
    auto list = open(config);
    ASSERT_EQ(list->assets().size(), 4u);
    EXPECT_FALSE(list->toggleItemAtIndex(3)) << "shorter than the least length";
    EXPECT_TRUE(list->toggleItemAtIndex(2));
    // v2 already fills videoMaxNum of 1, so v3 is refused, while the photo at index 0 is still
    // accepted under maxNum 5.
    EXPECT_FALSE(list->toggleItemAtIndex(1)) << "one video at most";
    EXPECT_TRUE(list->toggleItemAtIndex(0));
    list->setIsOriginal(true);
    list->finishSelect();
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->original, true);
    ASSERT_EQ(delegate->items.size(), 2u);
    // v2 was chosen before p, so the video comes first.
    EXPECT_TRUE(delegate->items[0]->isVideo());
}

TEST_F(PhotoPicker, PreviewDeletesByPosition) {
    std::vector<std::shared_ptr<KLPhotoItem>> models;
    for (int i = 0; i < 3; ++i) {
        auto m = std::make_shared<KLPhotoItem>();
        m->setFilepath(photo("m" + std::to_string(i) + ".png", 10 + i, 10));
        models.push_back(m);
    }
    auto preview = std::make_shared<KLPhotoPreviewChooseController>();
    preview->setModelArray(models);
    // Starting at index 1 of 3 gives the title 2/3.
    preview->setCurrentModelIndex(1);
    std::vector<size_t> deleted;
    preview->setDidPreviewChooseCtlDeleteBlock([&](size_t p) { deleted.push_back(p); });
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    showWindow(nav);
    nav->pushViewController(preview, false);
    drain();
    window_->layoutIfNeeded();
    EXPECT_EQ(preview->title(), "2/3");
    preview->deleteCurrentPhoto();
    // The photo after the deleted one takes its place, so the position stays 1 of 2 remaining.
    EXPECT_EQ(preview->title(), "2/2");
    preview->deleteCurrentPhoto();
    preview->deleteCurrentPhoto();
    // Trace: deleting position 1 of [m0, m1, m2] leaves [m0, m2]; deleting position 1 again leaves
    // [m0] and moves the current position to 0; the third delete removes position 0 and empties
    // the preview.
    EXPECT_EQ(deleted, (std::vector<size_t>{1, 1, 0}));
    ui::ViewController::finishRunningTransitions();
    drain();
    EXPECT_NE(nav->topViewController(), preview) << "the last delete leaves the preview";
}

TEST_F(PhotoPicker, StoredNamesAndPaths) {
    const std::string n1 = KLPhotoPickerHelper::createHashName("IMG_HEADIMAGE_0001.JPG");
    const std::string n2 = KLPhotoPickerHelper::createHashName("IMG_HEADIMAGE_0001.JPG");
    // Two calls on the same source name give different names.
    EXPECT_NE(n1, n2);
    // Sixteen characters followed by the source's extension; with no extension, as in the next
    // check, only the sixteen remain.
    EXPECT_EQ(n1.size(), 16u + 4u);
    EXPECT_EQ(n1.substr(16), ".JPG");
    EXPECT_EQ(KLPhotoPickerHelper::createHashName("noext").size(), 16u);
    const std::vector<uint8_t> data{1, 2, 3};
    // Writes the bytes under the picker directory with the given name and returns the full path.
    const std::string path = KLPhotoPickerHelper::saveImageDataName(data, n1);
    EXPECT_EQ(path, KLPhotoPickerHelper::pickerDirectory() + "/" + n1);
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    // Empty names, dot names, parent traversal and subfolder separators are all refused with an
    // empty path.
    for (const char* bad : {"", ".", "..", "../escape.png", "a/b.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(KLPhotoPickerHelper::saveImageDataName(data, bad), "");
    }
    // The refused traversal must leave no file in the documents folder.
    EXPECT_FALSE(std::filesystem::exists(fnd::AppHome::documents() + "/escape.png"));
}

// Records each result and dismisses the picker itself; cancelling never reaches this call, which
// is why only one result is expected.
struct CameraDelegate : ui::ImagePickerControllerDelegate {
    std::vector<ui::ImagePickerMediaInfo> results;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerMediaInfo& info) override {
        results.push_back(info);
        picker.dismiss(false);
    }
};

TEST_F(PhotoPicker, TheCameraHandsOverAPhotoOrCancels) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto d = std::make_shared<CameraDelegate>();
    // The same delegate serves two rounds, a picture and then a cancel, and each round must end
    // with the camera dismissed.
    for (bool cancel : {false, true}) {
        auto camera = std::make_shared<ui::ImagePickerController>();
        camera->setSourceType(ui::ImagePickerSourceType::Camera);
        camera->setDelegate(d);
        root->present(camera, false);
        drain();
        if (cancel)
            camera->cancel();
        else
            camera->takePicture();
        ui::ViewController::finishRunningTransitions();
        drain();
        EXPECT_FALSE(root->presentedViewController());
    }
    ASSERT_EQ(d->results.size(), 1u);
    EXPECT_EQ(d->results[0].mediaType, ui::kImagePickerMediaTypeImage);
    ASSERT_TRUE(d->results[0].originalImage);
    // The photo has the picker's fixed width, and a pixel inside it is fully opaque.
    EXPECT_EQ(d->results[0].originalImage->pixelWidth(), ui::ImagePickerController::kPhotoWidth);
    EXPECT_EQ(d->results[0].originalImage->pixelAt(5, 5).a, 1.0);
}

}  // namespace
