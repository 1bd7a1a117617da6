#pragma once
// What the base kit's file picker tells its owner: the files chosen, in the order chosen.
#include <memory>
#include <vector>

#include "kits/KLFilePickerDataItem.h"

class KLFilePickerController;

class KLFilePickerControllerDelegate {
public:
    virtual ~KLFilePickerControllerDelegate() = default;
    virtual void filePickerDidChooseList(KLFilePickerController& picker,
                                         const std::vector<std::shared_ptr<KLFilePickerDataItem>>& list) = 0;
};
