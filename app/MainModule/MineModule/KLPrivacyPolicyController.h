#pragma once
// "账号服务与隐私协议": the service's privacy policy and user agreement, each opened as a web
// page of the service (sharing off). Routable by class name.
#include <memory>

#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLPrivacyPolicyController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 60;
    KLPrivacyPolicyController() = default;
    static void registerPage();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();

    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    std::shared_ptr<ui::TableView> aTableView() const { return aTableView_.lock(); }

private:
    std::weak_ptr<ui::TableView> aTableView_;
};
