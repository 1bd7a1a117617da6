/*
 * Builds a shared menu item in one call, moving the three strings into it; nothing is checked, so
 * any type and any image names are accepted.
 */
#include "DVMoreMenuItem.h"

std::shared_ptr<DVMoreMenuItem> DVMoreMenuItem::createByTypeTitleImagePathHighImagePath(uint64_t type, std::string title,
                                                                                       std::string imagePath,
                                                                                       std::string highImagePath) {
    auto item = std::make_shared<DVMoreMenuItem>();
    item->setType(type);
    item->setTitle(std::move(title));
    item->setImagePath(std::move(imagePath));
    item->setHighImagePath(std::move(highImagePath));
    return item;
}
