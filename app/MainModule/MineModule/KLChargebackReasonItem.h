#pragma once
// One reason of the feedback form: the key sent as "type", the title shown (already
// localised by the form) and whether it is the chosen one.
#include <memory>
#include <string>

class KLChargebackReasonItem {
public:
    static std::shared_ptr<KLChargebackReasonItem> factoryItemWithKeyTitle(const std::string& key,
                                                                          const std::string& title) {
        auto item = std::make_shared<KLChargebackReasonItem>();
        item->reasonKey = key;
        item->reasonTitle = title;
        return item;
    }
    std::string reasonKey;
    std::string reasonTitle;
    bool isSelected = false;
};
