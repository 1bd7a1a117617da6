#pragma once
// The notices of one notice category, newest first, as template cards, 20 at a time from
// the store with an automatic load-more footer. Marks the category read when it opens,
// inserts new notices of its category as they arrive (or offers a strip when the list is
// scrolled away from the top), and opens what a card or a card's link routes to. The
// router can make it by class name: then it shows category 0. Main thread.
#include <memory>
#include <vector>

#include "KLChatListItem.h"
#include "KLNoticeMessageItem.h"
#include "foundation/NotificationCenter.h"
#include "ui/AutoLoadMoreFooter.h"
#include "ui/Layout.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLMessageListController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    KLMessageListController();
    ~KLMessageListController() override;
    static std::shared_ptr<KLMessageListController> initWithMessageGroup(const std::shared_ptr<KLChatListItem>& group);
    static void registerPage();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void loadMessages();
    void refreshMoreMessageList();
    void readMessage();
    void registerNotification();
    void didReceiveNewMessage(const fnd::Notification& notification);
    KLNoticeMessageList configTimeStatusWithNewList(const KLNoticeMessageList& list) const;
    void isShowTableViewFooterView(bool show);
    void configMessageTipVisible(bool visible);
    void tipClickHandle();

    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    const std::shared_ptr<KLChatListItem>& groupItem() const { return groupItem_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    const KLNoticeMessageList& messageItems() const { return messageItems_; }
    int32_t dbOffset() const { return dbOffset_; }
    bool shouldScrollToTop() const { return shouldScrollToTop_; }
    const std::shared_ptr<ui::View>& messageTipView() const { return messageTipView_; }
    bool isMessageTipVisible() const { return tipVisible_; }
    const std::shared_ptr<ui::AutoLoadMoreFooter>& footer() const { return footer_; }

private:
    std::shared_ptr<KLMessageListController> self();
    void openRoute(const fnd::Json& route);
    void ensureTipView();
    gfx::EdgeInsets safeInsets();

    std::shared_ptr<KLChatListItem> groupItem_;
    std::weak_ptr<ui::TableView> tableView_;
    KLNoticeMessageList messageItems_;
    int32_t dbOffset_ = 0;
    double preOffsetY_ = 0;
    bool shouldScrollToTop_ = true;
    std::shared_ptr<ui::View> messageTipView_;
    ui::ConstraintPtr tipBottom_;
    bool tipVisible_ = false;
    std::shared_ptr<ui::AutoLoadMoreFooter> footer_;
    fnd::ObserverToken observer_;
};
