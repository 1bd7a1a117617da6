#pragma once
// What the gallery's screens share: the sample palette and a page that builds its content
// when its view loads.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace ui::gallery {

inline const gfx::Color kGreen = gfx::Color::rgb(102, 220, 121);
inline const gfx::Color kDarkGreen = gfx::Color::rgb(60, 177, 81);
inline const gfx::Color kText = gfx::Color::rgb(51, 51, 51);
inline const gfx::Color kGrey = gfx::Color::rgb(153, 153, 153);
inline const gfx::Color kPage = gfx::Color::rgb(245, 245, 245);

class Page : public ViewController {
public:
    Page(std::string title, std::function<void(Page&, View&)> build) : build_(std::move(build)) { setTitle(title); }
    void viewDidLoad() override {
        view()->setBackgroundColor(kPage);
        build_(*this, *view());
    }
    std::vector<std::shared_ptr<void>> keep;  // delegates and data sources live with the page

private:
    std::function<void(Page&, View&)> build_;
};

// The top of a page's content under the status and navigation bars.
inline double top() { return Screen::main().profile().statusBarHeight + NavigationBar::kBarHeight; }

}  // namespace ui::gallery
