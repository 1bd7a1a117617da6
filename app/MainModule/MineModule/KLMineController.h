#pragma once
// The mine page: over a blurred copy of the avatar, the header (avatar and name), the
// three language buttons at the top right, the balance card and a card of three rows
// ("关于我们", "隐私政策", "联系我们"). Each appearance refreshes the account from the
// service and redraws from it. The navigation bar is hidden; the swipe back leaves, and a
// back button at the top left does too when the page lies over another: the page beneath
// may have switched the swipe off (the home page does on its "服务" tab). Only the router
// opens it (by class name). "充值" and "联系我们" lead nowhere.
#include <memory>
#include <string>
#include <vector>

#include "KLLanguageTagView.h"
#include "KLMineHeadView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLMineController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 66;
    static constexpr double kFooterHeight = 14;

    KLMineController() = default;
    static void registerPage();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void initData();
    void setupViews();

    int64_t numberOfSections(ui::TableView& tableView) override;
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::optional<double> heightForFooter(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    const std::vector<std::vector<std::string>>& dataList() const { return dataList_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<KLMineHeadView> headerView() const { return headerView_.lock(); }
    std::shared_ptr<KLLanguageTagView> languageTagView() const { return languageTagView_.lock(); }
    std::shared_ptr<ui::ImageView> blurImageView() const { return blurImageView_.lock(); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_.lock(); }
    void clickBackBtn();

private:
    std::weak_ptr<KLMineController> weakSelf();
    void loadBlurAvatar();
    double restingInset() const;

    std::vector<std::vector<std::string>> dataList_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<KLMineHeadView> headerView_;
    std::weak_ptr<KLLanguageTagView> languageTagView_;
    std::weak_ptr<ui::ImageView> blurImageView_;
    std::weak_ptr<ui::Button> backButton_;
};
