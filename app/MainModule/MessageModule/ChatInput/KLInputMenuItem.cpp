/*
 * Picks the label from the status alone: 0, then 1, and every larger value shares the third label.
 */
#include "KLInputMenuItem.h"

std::string KLInputMenuItem::title() const {
    if (status_ == 0) return "未领";
    if (status_ == 1) return "已领";
    return "已核销";
}
