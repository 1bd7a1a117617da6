#pragma once
// Where the base kit's file picker gets the files it lists.
#include <memory>
#include <vector>

#include "kits/KLFilePickerDataItem.h"

class KLFilePickerController;

class KLFilePickerControllerDataSource {
public:
    virtual ~KLFilePickerControllerDataSource() = default;
    virtual std::vector<std::shared_ptr<KLFilePickerDataItem>> dataListWithFilePickerCtl(KLFilePickerController& picker) = 0;
};
