#pragma once
// The photo picker's preview page: one picture at a time over black, the title "n/m", and
// a "发送" button. Sending copies each item of the manager's selection into the picker's
// folder (as the list page does), hands the items to the send block once and closes the
// page (pops it; dismisses what was presented when it is a navigation root). An item whose
// bytes are gone is left out; with none left the page says so and stays.
#include <functional>
#include <memory>
#include <vector>

#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerManager.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

class KLPhotoPickerPreviewVC : public ui::ViewController {
public:
    using SendBlock = std::function<void(const std::vector<std::shared_ptr<KLPhotoItem>>& items)>;
    using SendEditBlock = std::function<void(const std::shared_ptr<KLPhotoItem>& item)>;

    void setModelArray(std::vector<std::shared_ptr<KLPhotoItem>> models) { models_ = std::move(models); }
    const std::vector<std::shared_ptr<KLPhotoItem>>& modelArray() const { return models_; }
    void setManager(std::shared_ptr<KLPhotoPickerManager> manager) { manager_ = std::move(manager); }
    const std::shared_ptr<KLPhotoPickerManager>& manager() const { return manager_; }
    void setCurrentIndex(size_t index) { current_ = index; }
    size_t currentIndex() const { return current_; }
    // Opened from the chat's recent-photo suggestion (the title then reads "1/1" at most).
    void setIsTopPhotoPreview(bool v) { isTopPhotoPreview_ = v; }
    bool isTopPhotoPreview() const { return isTopPhotoPreview_; }
    void setSendBlock(SendBlock block) { sendBlock_ = std::move(block); }
    void setSendEditBlock(SendEditBlock block) { sendEditBlock_ = std::move(block); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The send button; false when nothing could be sent.
    bool send();
    std::shared_ptr<ui::Button> sendButton() const { return sendButton_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }

private:
    void close();

    std::vector<std::shared_ptr<KLPhotoItem>> models_;
    std::shared_ptr<KLPhotoPickerManager> manager_;
    size_t current_ = 0;
    bool isTopPhotoPreview_ = false;
    bool sent_ = false;
    SendBlock sendBlock_;
    SendEditBlock sendEditBlock_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> sendButton_;
};
