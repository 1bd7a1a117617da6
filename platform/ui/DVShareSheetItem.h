#pragma once
// One target or action of the maker's share sheet: a title (a "\n" breaks it into two
// lines), an icon and its pressed icon (picture names of the bundle), and what a tap runs.
#include <functional>
#include <memory>
#include <string>

class DVShareSheetItem {
public:
    static std::shared_ptr<DVShareSheetItem> itemWithTitleIconIconHighHandler(std::string title, std::string icon,
                                                                             std::string iconHigh,
                                                                             std::function<void()> handler);
    const std::string& title() const { return title_; }
    const std::string& icon() const { return icon_; }
    const std::string& iconHigh() const { return iconHigh_; }
    const std::function<void()>& handler() const { return handler_; }

private:
    std::string title_, icon_, iconHigh_;
    std::function<void()> handler_;
};

using DVShareSheetItemPtr = std::shared_ptr<DVShareSheetItem>;
