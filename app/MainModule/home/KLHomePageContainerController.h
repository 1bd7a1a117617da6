#pragma once
// The main tab's root page: under a small title bar ("首页", "服务") it pages between the
// dashboard and the pending call requests, by a tap on a title or a swipe, one page per
// swipe. Behind both the interpreter's avatar shows blurred; the profile button at the top
// left opens the profile page. Everything shown comes from the current account.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/CategoryTitleView.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/PageContainerView.h"
#include "ui/ViewController.h"

class KLHomePageInfoController;

class KLHomePageContainerController : public ui::ViewController,
                                      public ui::PageContainerDelegate,
                                      public ui::CategoryViewDelegate {
public:
    static constexpr double kCategoryWidth = 180;
    static constexpr double kCategoryHeight = 44;

    KLHomePageContainerController() = default;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    static void registerPage();

    // Page container.
    int64_t numberOfPages(ui::PageContainerView& container) override;
    std::shared_ptr<ui::View> pageView(ui::PageContainerView& container, int64_t index) override;
    void containerDidScroll(ui::PageContainerView& container, ui::ScrollView& scrollView) override;
    // Category bar.
    void categoryViewDidSelectItemAtIndex(ui::CategoryTitleView& view, int64_t index) override;

    void clickSetBtn();

    const std::vector<std::string>& titles() const { return titles_; }
    const std::shared_ptr<ui::CategoryTitleView>& categoryView() const { return categoryView_; }
    const std::shared_ptr<ui::PageContainerView>& listContainerView() const { return listContainerView_; }
    std::shared_ptr<ui::ImageView> blurImageView() const { return blurImageView_.lock(); }
    std::shared_ptr<ui::Button> profileButton() const { return profileButton_.lock(); }
    std::shared_ptr<KLHomePageInfoController> infoCtl() const { return infoCtl_.lock(); }
    int64_t currentIndex() const { return currentIndex_; }

private:
    void loadAvatar();

    std::vector<std::string> titles_;
    std::shared_ptr<ui::CategoryTitleView> categoryView_;
    std::shared_ptr<ui::PageContainerView> listContainerView_;
    std::weak_ptr<ui::ImageView> blurImageView_;
    std::weak_ptr<ui::Button> profileButton_;
    std::weak_ptr<ui::Constraint> barTop_, profileTop_;
    int64_t currentIndex_ = 0;
    std::weak_ptr<KLHomePageInfoController> infoCtl_;
};
