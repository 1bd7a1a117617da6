#pragma once
// The about page "关于": the logo, name and version above three rows — "投诉" (the feedback
// form), "去评分" (the app's store page, opened outside the app; the page stays) and
// "注销账号" (the service's account-cancelling web page) — and the copyright line at the
// bottom, 34 points up on a phone with a home indicator. Routable by class name.
#include <memory>
#include <string>

#include "KLAboutFooterView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

inline constexpr const char* kKLAboutItemCellIdentifier = "kKLAboutItemCellIdentifier";

class KLAboutController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    KLAboutController() = default;
    static void registerPage();
    // "<store host>/us/app/id<store id>" from the bundle's settings.
    static std::string appStoreUrl();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();

    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::optional<double> heightForFooter(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<KLAboutFooterView> footerView() const { return footer_.lock(); }

private:
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<KLAboutFooterView> footer_;
};
