/*
 * Builds a share-sheet item held by a shared pointer and fills its title, normal and highlighted
 * icon names and tap handler by moving in the given arguments.
 */
#include "ui/DVShareSheetItem.h"

std::shared_ptr<DVShareSheetItem> DVShareSheetItem::itemWithTitleIconIconHighHandler(std::string title, std::string icon,
                                                                                     std::string iconHigh,
                                                                                     std::function<void()> handler) {
    auto item = std::make_shared<DVShareSheetItem>();
    item->title_ = std::move(title);
    item->icon_ = std::move(icon);
    item->iconHigh_ = std::move(iconHigh);
    item->handler_ = std::move(handler);
    return item;
}
