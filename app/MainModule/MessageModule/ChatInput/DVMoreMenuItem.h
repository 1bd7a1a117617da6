#pragma once
// One item of the chat's more-menu: what it does (`type`, which the chat screen dispatches
// on: 0 photos, 1 files, 2 camera, 3 location), its title and its icon in the normal and
// the highlighted state (image names of the app's resources).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DVMoreMenuItem {
public:
    static std::shared_ptr<DVMoreMenuItem> createByTypeTitleImagePathHighImagePath(uint64_t type, std::string title,
                                                                                  std::string imagePath,
                                                                                  std::string highImagePath);

    uint64_t type() const { return type_; }
    void setType(uint64_t v) { type_ = v; }
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { title_ = std::move(v); }
    const std::string& imagePath() const { return imagePath_; }
    void setImagePath(std::string v) { imagePath_ = std::move(v); }
    const std::string& highImagePath() const { return highImagePath_; }
    void setHighImagePath(std::string v) { highImagePath_ = std::move(v); }

private:
    uint64_t type_ = 0;
    std::string title_, imagePath_, highImagePath_;
};

using DVMoreMenuItemList = std::vector<std::shared_ptr<DVMoreMenuItem>>;
