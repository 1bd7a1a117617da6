#pragma once
// The photo picker's full-screen preview with delete: the pictures side by side in a paging
// view over black, the title "n/m", and a delete button that removes the picture on screen
// and reports its position (in the list as it was before the removal) to the delete
// callback. When the last picture goes the page pops itself.
#include <functional>
#include <memory>
#include <vector>

#include "kits/KLPhotoKit.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class KLPhotoPreviewChooseController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    using DeleteBlock = std::function<void(size_t position)>;

    KLPhotoPreviewChooseController() = default;

    const std::vector<std::shared_ptr<KLPhotoItem>>& modelArray() const { return models_; }
    void setModelArray(std::vector<std::shared_ptr<KLPhotoItem>> models);
    size_t currentModelIndex() const { return current_; }
    void setCurrentModelIndex(size_t index);
    void setDidPreviewChooseCtlDeleteBlock(DeleteBlock block) { deleteBlock_ = std::move(block); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // The delete button.
    void deleteCurrentPhoto();
    std::shared_ptr<ui::Button> deleteButton() const { return deleteButton_; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }

private:
    void rebuildPages();
    void updateTitle();
    void syncIndexFromOffset();

    std::vector<std::shared_ptr<KLPhotoItem>> models_;
    size_t current_ = 0;
    DeleteBlock deleteBlock_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::ImageView>> pages_;
    std::shared_ptr<ui::Button> deleteButton_;
};
