#pragma once
// Page 1 of the home page, "服务": the customers' pending call requests offered to this
// interpreter, one card each (KLHomePageCallListCell), 20 to a page.
//
// Loading: "translate.Interpreter.Call.getCallInterpreterList" with mParamers, whose
// "current" always names the next page to ask for: a full page (20 or more) moves it on and
// shows the back-style load-more footer, a short page leaves it and removes the footer. A
// first page (pull-to-refresh, the placeholders' buttons, the parser's refresh notification)
// replaces the list; a further page (the footer, or pre-loading near the end) is appended.
// A failed first page shows placeholder 4 with the service's message, whose button asks
// for page 1 again; a failed further page shows nothing, so the next pull asks for the same
// page. An empty list shows placeholder 5. isScrollPreloading latches pre-loading from its
// trigger until the next list reply.
//
// A countdown that ends drops its request (and the incoming-call banner of that record).
// Accept: the banner goes at once, then the camera permission (an alert when refused), no
// call showing, and the call manager's own checks; then "translate.Msg.sendRequestVideo"
// answers the call, and its reply opens the voice call screen as the called party, even
// when this page has gone meanwhile. The accepted request stays until the next reload.
//
// Main thread only; replies, callbacks and the notification hold the page weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KLHomePageCallListItem.h"
#include "Utilities/UIViewController+PreLoading.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "ui/BackLoadMoreFooter.h"
#include "ui/RefreshComponent.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLHomePageCallListController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public UIViewControllerPreLoading {
public:
    static constexpr const char* kListInterface = "translate.Interpreter.Call.getCallInterpreterList";
    static constexpr int64_t kPageSize = 20;
    static constexpr double kMessageSeconds = 1.2;

    KLHomePageCallListController() = default;
    ~KLHomePageCallListController() override;

    void viewDidLoad() override;

    void refreshDataList();
    void reqForListDataWithParamerIsAdd(const fnd::Json& paramer, bool isAdd);
    void isShowTableViewFooterView(bool show);
    void checkAccessAndBuildCall(const std::shared_ptr<KLHomePageCallListItem>& item);
    void reqForAccept(const std::shared_ptr<KLHomePageCallListItem>& item);
    void didMatchPreLoadingState() override;

    // Table.
    int64_t numberOfSections(ui::TableView& tableView) override;
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::optional<double> heightForFooter(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    std::shared_ptr<ui::TableView> listTableView() const { return listTableView_.lock(); }
    const std::vector<std::shared_ptr<KLHomePageCallListItem>>& dataList() const { return dataList_; }
    const fnd::Json& mParamers() const { return mParamers_; }
    std::shared_ptr<ui::RefreshHeader> refreshHeader() const { return header_.lock(); }
    std::shared_ptr<ui::BackLoadMoreFooter> loadMoreFooter() const { return footer_.lock(); }
    std::function<void(ui::ScrollView&)> scrollCallback;

private:
    std::shared_ptr<KLHomePageCallListController> self();
    void buildViews();
    void countDone(const std::shared_ptr<KLHomePageCallListItem>& item);
    // An answered request leaves the list (the call has taken it).
    void removeAnswered(const std::shared_ptr<KLHomePageCallListItem>& item);
    void showEmptyPlaceholder();
    void reloadFirstPage();

    std::weak_ptr<ui::TableView> listTableView_;
    std::vector<std::shared_ptr<KLHomePageCallListItem>> dataList_;
    fnd::Json mParamers_ = fnd::Json::object();
    std::weak_ptr<ui::RefreshHeader> header_;
    std::weak_ptr<ui::BackLoadMoreFooter> footer_;
    fnd::ObserverToken refreshObserver_;
};
