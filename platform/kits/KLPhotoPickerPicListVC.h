#pragma once
// The photo picker's list page (shown inside a navigation controller): the photo library's
// items as a grid, newest first, filtered by the configuration's type. A tap chooses an
// item or lets it go; the badges number the choice in order. Items beyond the limits
// (maxNum items, videoMaxNum videos, the video length bounds) are veiled and refuse a tap.
// The confirm button copies each chosen item's bytes into the picker's folder, reports the
// items once to the delegate and closes the page; "取消" closes it and reports nothing.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerConfig.h"
#include "kits/KLPhotoPickerPicListVCDelegate.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"

class KLPhotoPickerPicListVC : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "KLPhotoPickerPicCell";
    static constexpr double kBottomBarHeight = 50;

    KLPhotoPickerPicListVC(KLPhotoPickerConfig config, std::weak_ptr<KLPhotoPickerPicListVCDelegate> delegate);

    const KLPhotoPickerConfig& config() const { return config_; }
    std::shared_ptr<KLPhotoPickerPicListVCDelegate> delegate() const { return delegate_.lock(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // What the grid shows, in order.
    const std::vector<KLPhotoAssetPtr>& assets() const { return assets_; }
    // A tap on the item at `index`; false when it may not be chosen now (nothing changes).
    bool toggleItemAtIndex(size_t index);
    // Whether the item could be chosen next (the limits; a chosen item always can be let go).
    bool canChoose(const KLPhotoAsset& asset) const;
    const std::vector<std::string>& selectedIdentifiers() const { return selected_; }
    bool isOriginal() const { return isOriginal_; }
    void setIsOriginal(bool on);

    // The confirm button: nothing without a choice.
    void finishSelect();
    void cancel();

    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_; }
    std::shared_ptr<ui::Button> confirmButton() const { return confirmButton_; }
    std::shared_ptr<ui::Button> originalButton() const { return originalButton_; }

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

private:
    int orderOf(const std::string& id) const;
    gfx::ImagePtr thumbnailFor(const KLPhotoAsset& asset);
    void refreshBar();
    std::shared_ptr<KLPhotoItem> exportItem(const KLPhotoAssetPtr& asset) const;

    KLPhotoPickerConfig config_;
    std::weak_ptr<KLPhotoPickerPicListVCDelegate> delegate_;
    std::vector<KLPhotoAssetPtr> assets_;
    std::vector<std::string> selected_;
    std::unordered_map<std::string, gfx::ImagePtr> thumbnails_;
    bool isOriginal_ = false;
    bool finished_ = false;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> confirmButton_, originalButton_;
};
