#pragma once
// The photo picker's selection outside its list page: the configuration and the items
// chosen so far, in order. Main thread only.
#include <memory>
#include <vector>

#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerConfig.h"

class KLPhotoPickerManager {
public:
    explicit KLPhotoPickerManager(KLPhotoPickerConfig config) : config_(std::move(config)) {}

    const KLPhotoPickerConfig& config() const { return config_; }
    const std::vector<std::shared_ptr<KLPhotoItem>>& selectedList() const { return selected_; }
    void clearSelectedData() { selected_.clear(); }
    // An item already chosen (same library item) is not added twice; nor is a nil one.
    void selectedListAddPhotoModel(const std::shared_ptr<KLPhotoItem>& item);

private:
    KLPhotoPickerConfig config_;
    std::vector<std::shared_ptr<KLPhotoItem>> selected_;
};
