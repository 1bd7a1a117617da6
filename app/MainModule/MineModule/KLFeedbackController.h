#pragma once
// "意见反馈": one reason of five, a text of up to 2000 UTF-16 units and up to 10 pictures
// (camera or photo library). "提交" uploads the pictures that have no address yet, one
// after the other, then sends "user.user.addFeedback" {type, note, pic?}. A failed upload
// stops the chain and keeps the addresses gained so far; the next "提交" resumes. While a
// chain or the send runs, another "提交" is ignored. Upload reports arrive on the library's
// thread and are handled on the main thread. Routable by class name.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLChargebackImageItem.h"
#include "KLChargebackReasonItem.h"
#include "KLGradientButton.h"
#include "kits/KLPhotoPickerPicListVCDelegate.h"
#include "ui/ImagePickerController.h"
#include "ui/Keyboard.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLFeedbackController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public KLPhotoPickerPicListVCDelegate,
                             public ui::ImagePickerControllerDelegate {
public:
    static constexpr size_t kMaxPictures = 10;

    KLFeedbackController() = default;
    static void registerPage();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void commonInit();
    void addKeyboardCtl();
    void configApplyBtnStatus();
    void presentSheetView();
    void showCameraCtl();
    void showPhotoPickerCtl();
    void presentPreviewChooseCtl(const std::shared_ptr<KLChargebackImageItem>& item);
    void didClickApplyBtn();
    void reqForUploadFiles();
    void reqForChargeback(const std::optional<std::vector<std::string>>& urls);

    bool photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerMediaInfo& info) override;

    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    const std::vector<std::shared_ptr<KLChargebackReasonItem>>& reasonList() const { return reasonList_; }
    const std::shared_ptr<KLChargebackReasonItem>& selectReason() const { return selectReason_; }
    const std::optional<std::string>& content() const { return content_; }
    const std::vector<std::shared_ptr<KLChargebackImageItem>>& imageList() const { return imageList_; }
    const std::shared_ptr<KLChargebackImageItem>& defalutItem() const { return defalutItem_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<KLGradientButton> applyBtn() const { return applyBtn_; }
    bool isKeyboardTracked() const { return addKeyboardCtl_; }
    bool isSubmitting() const { return submitting_; }
    // The pictures held (the add item left out).
    size_t pictureCount() const;
    // Adds a picture file as the camera and the picker do (no more than 10 are held).
    void appendPicture(const std::string& filename, const std::string& filepath, gfx::Size size);

private:
    std::weak_ptr<KLFeedbackController> weakSelf();
    void keyboardChanged(gfx::Rect frame, bool closing);
    void endSubmit();
    void placeAddItemLast();

    std::vector<std::shared_ptr<KLChargebackReasonItem>> reasonList_;
    std::shared_ptr<KLChargebackReasonItem> selectReason_;
    std::optional<std::string> content_;
    std::vector<std::shared_ptr<KLChargebackImageItem>> imageList_;
    std::shared_ptr<KLChargebackImageItem> defalutItem_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<KLGradientButton> applyBtn_;
    std::unique_ptr<ui::KeyboardTracker> tracker_;
    bool addKeyboardCtl_ = false;
    bool submitting_ = false;
    // The button's place: 16 from the sides until the keyboard first reports, 35 after.
    double buttonSide_ = 16;
    std::optional<double> buttonBottom_;
};
