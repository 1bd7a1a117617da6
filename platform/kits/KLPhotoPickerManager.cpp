/*
 * Appends an item to the selection unless it is null or already chosen.
 */
#include "kits/KLPhotoPickerManager.h"

#include <algorithm>

void KLPhotoPickerManager::selectedListAddPhotoModel(const std::shared_ptr<KLPhotoItem>& item) {
    if (!item) return;
    const std::string id = item->localIdentifier();
    const bool present = std::any_of(selected_.begin(), selected_.end(), [&](const auto& s) {
        // Same object, or same non-empty identifier; an empty identifier matches by pointer only.
        return s == item || (!id.empty() && s->localIdentifier() == id);
    });
    if (!present) selected_.push_back(item);
}
