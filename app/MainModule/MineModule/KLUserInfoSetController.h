#pragma once
// The profile page "个人信息": avatar, name, gender, service language and hours, interface
// language, about and privacy rows, and the sign-out button below the list. Avatar, gender
// and name changes go to the service ("translate.Interpreter.User.setUserInfo") and then
// into the current account; the opener hears of each through updateUserInfoBlock.
//
// A new avatar comes from the camera page in photo-only mode (upright, 600 × 600 filled,
// PNG) or, as picked, from the photo library; it is uploaded first and the hosted address
// then saved. A page gone before an upload ends drops the result; a page gone before a saved change's reply still
// leaves the change in the account and the image cache.
//
// Sign-out asks the IM client to log out and waits for its outcome: on success the app
// shows the sign-in page; on failure the interpreter stays signed in on this page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "kits/KLPhotoPickerPicListVCDelegate.h"
#include "ui/Button.h"
#include "ui/Alert.h"
#include "graphics/Image.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLUserInfoSetController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public KLPhotoPickerPicListVCDelegate {
public:
    static constexpr double kAvatarSide = 600;

    KLUserInfoSetController() = default;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Called after a successful change of the profile, so the opener redraws.
    std::function<void()> updateUserInfoBlock;

    const std::vector<std::vector<std::string>>& dataList() const { return dataList_; }
    std::shared_ptr<ui::TableView> listTableView() const { return listTableView_; }
    std::shared_ptr<ui::Button> exitButton() const { return exitButton_; }

    void updateBindInfo();
    // After a language switch made on the page: the title, the button and the rows.
    void languageChanged();
    void reqForUpdateAvatarUrlImageData(const std::string& url, const std::vector<uint8_t>& imageData);
    void reqForUpdateGender(uint64_t gender);
    void displayCameroView();
    void showPhotoPickerCtl();
    // A photo taken for the avatar: made upright, filled to 600 × 600, stored as PNG and uploaded.
    void uploadCameraPhoto(const gfx::ImagePtr& photo);
    void clickExistBtn();
    void didExistAccountFinish();
    void didExistAccountFail();

    // Table.
    int64_t numberOfSections(ui::TableView& tableView) override;
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::optional<double> heightForFooter(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Photo picker.
    bool photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) override;

private:
    std::weak_ptr<KLUserInfoSetController> weakSelf();
    std::shared_ptr<ui::View> hudView();
    void presentSheet(const std::vector<std::pair<std::string, ui::AlertActionStyle>>& actions,
                      const std::function<void(size_t)>& chosen);
    void uploadAvatarFile(const std::string& path);
    void reloadAfterChange();

    std::vector<std::vector<std::string>> dataList_;
    std::shared_ptr<ui::TableView> listTableView_;
    std::shared_ptr<ui::Button> exitButton_;
    fnd::ObserverToken exitSuccessToken_, exitFailToken_;
};
