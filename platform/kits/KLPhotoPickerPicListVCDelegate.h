#pragma once
// What the photo picker's list page tells its owner. Each operation is optional: the
// defaults answer false ("not implemented"), and the page then tries the next form.
#include <memory>
#include <vector>

class KLPhotoItem;

class KLPhotoPickerPicListVCDelegate {
public:
    virtual ~KLPhotoPickerPicListVCDelegate() = default;
    // The chosen items, in the order they were chosen, each with its file in the picker's folder.
    virtual bool photoPickerFinishSelectPhotos(const std::vector<std::shared_ptr<KLPhotoItem>>& photos) {
        (void)photos;
        return false;
    }
    // The same when the configuration sends without the extra step; `isOriginal` is the
    // page's "原图" switch.
    virtual bool photoPickerFinishSelectPhotosWithoutOperationIsOriginal(
        const std::vector<std::shared_ptr<KLPhotoItem>>& photos, bool isOriginal) {
        (void)photos;
        (void)isOriginal;
        return false;
    }
    virtual bool photoPickerFinishEditPhoto(const std::shared_ptr<KLPhotoItem>& photo) {
        (void)photo;
        return false;
    }
};
