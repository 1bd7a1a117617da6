#include "KLHomePageCallListController.h"

#include <limits>

#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLHomePageCallListCell.h"
#include "KLMessageParserManager.h"
#include "KLUdpNetwork.h"
#include "UIView+KLPlaceholderView.h"
#include "KLLocalizedString.h"
#include "kits/CaptureAuthorization.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

namespace {

constexpr int kNoNetworkPlaceholder = 4;
constexpr int kNoCallsPlaceholder = 5;

int64_t pageNumber(const fnd::Json& params) {
    auto it = params.find("current");
    if (it == params.end()) return 1;
    return fnd::readInt64(*it).value_or(1);
}

std::optional<std::string> replyText(const fnd::Json& data, const char* key) {
    if (!data.is_object()) return std::nullopt;
    auto it = data.find(key);
    if (it == data.end() || it->is_null()) return std::nullopt;
    return fnd::readString(*it);
}

int64_t contactIdOf(const std::string& userId) {
    // A customer id that is not a whole number reads as 0, as the platform's reading does.
    try {
        size_t used = 0;
        const long long v = std::stoll(userId, &used);
        return v;
    } catch (...) {
        return 0;
    }
}

}  // namespace

KLHomePageCallListController::~KLHomePageCallListController() {
    if (auto t = listTableView()) {
        t->setDataSource(nullptr);
        t->setDelegate(nullptr);
    }
}

std::shared_ptr<KLHomePageCallListController> KLHomePageCallListController::self() {
    return std::static_pointer_cast<KLHomePageCallListController>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void KLHomePageCallListController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::clear());
    mParamers_ = {{"rowCount", std::to_string(kPageSize)}, {"current", "1"}};
    reqForListDataWithParamerIsAdd(mParamers_, false);
    buildViews();
    std::weak_ptr<KLHomePageCallListController> weak = self();
    refreshObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        KLMessageCenterOfRefreshCallListNotification, [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->refreshDataList();
        });
}

void KLHomePageCallListController::buildViews() {
    auto table = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::clear());
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    table->setContentInset({0, 0, 20, 0});
    table->setEstimatedRowHeight(79);
    table->setRowHeight(ui::kTableViewAutomaticDimension);
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setDataSource(self());
    table->setDelegate(self());
    view()->addSubview(table);
    listTableView_ = table;
    ui::Layout::make(table, [&](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(20);
        m.right().equalToSuperview().offset(-20);
        m.top().equalToSuperview();
        m.bottom().equalToSuperview();
    });
    std::weak_ptr<KLHomePageCallListController> weak = self();
    header_ = ui::RefreshHeader::attach(table, [weak] {
        if (auto s = weak.lock()) s->reloadFirstPage();
    });
}

void KLHomePageCallListController::reloadFirstPage() {
    mParamers_["current"] = "1";
    reqForListDataWithParamerIsAdd(mParamers_, false);
}

void KLHomePageCallListController::refreshDataList() { reloadFirstPage(); }

void KLHomePageCallListController::reqForListDataWithParamerIsAdd(const fnd::Json& paramer, bool isAdd) {
    std::weak_ptr<KLHomePageCallListController> weak = self();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kListInterface, paramer,
        [weak, isAdd](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
            auto s = weak.lock();
            if (!s) return;
            if (state != 0) {
                if (auto f = s->loadMoreFooter()) f->endRefreshing();
                if (auto h = s->refreshHeader()) h->endRefreshing();
                if (!isAdd) {
                    std::weak_ptr<KLHomePageCallListController> again = s;
                    auto retry = [again] {
                        auto p = again.lock();
                        if (!p) return;
                        yf_removePlaceholderView(p->view());
                        p->reloadFirstPage();
                    };
                    if (msg.empty())
                        yf_showPlaceholderViewWithTypeTapHandle(s->view(), kNoNetworkPlaceholder, retry);
                    else
                        yf_showPlaceholderViewWithTypeTitleTapHandle(s->view(), kNoNetworkPlaceholder, msg, retry);
                }
            } else {
                auto items = KLHomePageCallListItem::itemsFromList(data.is_object() ? data.value("list", fnd::Json())
                                                                                    : fnd::Json());
                s->isShowTableViewFooterView(static_cast<int64_t>(items.size()) >= kPageSize);
                if (isAdd)
                    s->dataList_.insert(s->dataList_.end(), items.begin(), items.end());
                else
                    s->dataList_ = std::move(items);
                if (!s->dataList_.empty())
                    yf_removePlaceholderView(s->view());
                else
                    s->showEmptyPlaceholder();
                if (auto t = s->listTableView()) t->reloadData();
            }
            s->setIsScrollPreloading(false);
        });
}

void KLHomePageCallListController::showEmptyPlaceholder() {
    std::weak_ptr<KLHomePageCallListController> weak = self();
    yf_showPlaceholderViewWithTypeTapHandle(view(), kNoCallsPlaceholder, [weak] {
        auto s = weak.lock();
        if (!s) return;
        yf_removePlaceholderView(s->view());
        s->reloadFirstPage();
    });
}

void KLHomePageCallListController::isShowTableViewFooterView(bool show) {
    if (auto h = refreshHeader()) h->endRefreshing();
    auto footer = loadMoreFooter();
    if (footer) footer->endRefreshing();
    if (!show) {
        if (footer) footer->remove();
        footer_.reset();
        return;
    }
    mParamers_["current"] = std::to_string(pageNumber(mParamers_) + 1);
    auto table = listTableView();
    if (footer || !table) return;
    std::weak_ptr<KLHomePageCallListController> weak = self();
    footer_ = ui::BackLoadMoreFooter::attach(table, [weak] {
        if (auto s = weak.lock()) s->reqForListDataWithParamerIsAdd(s->mParamers_, true);
    });
}

void KLHomePageCallListController::didMatchPreLoadingState() {
    if (isScrollPreloading()) return;
    setIsScrollPreloading(true);
    // Through the footer, so that a pull while this page loads cannot ask for it again.
    if (auto footer = loadMoreFooter()) footer->beginRefreshing();
}

void KLHomePageCallListController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    preloadingScrollViewDidScroll(&scrollView);
    if (scrollCallback) scrollCallback(scrollView);
}

// ---------------------------------------------------------------- table

int64_t KLHomePageCallListController::numberOfSections(ui::TableView&) {
    return static_cast<int64_t>(dataList_.size());
}

int64_t KLHomePageCallListController::numberOfRows(ui::TableView&, int64_t) { return 1; }

std::optional<double> KLHomePageCallListController::heightForHeader(ui::TableView&, int64_t) {
    return std::numeric_limits<double>::min();
}

std::optional<double> KLHomePageCallListController::heightForFooter(ui::TableView&, int64_t) { return 20; }

std::shared_ptr<ui::View> KLHomePageCallListController::viewForFooter(ui::TableView&, int64_t) {
    auto v = std::make_shared<ui::View>(gfx::Rect{0, 0, ui::Screen::main().bounds().width() - 40, 20});
    v->setBackgroundColor(gfx::Color::clear());
    return v;
}

void KLHomePageCallListController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
}

std::shared_ptr<ui::TableViewCell> KLHomePageCallListController::cellForRow(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KLHomePageCallListCell>(
        tableView.dequeueReusableCell(KLHomePageCallListCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<KLHomePageCallListCell>(ui::TableViewCellStyle::Default,
                                                        KLHomePageCallListCell::kReuseIdentifier);
    if (indexPath.section >= 0 && indexPath.section < static_cast<int64_t>(dataList_.size()))
        cell->configList(dataList_[static_cast<size_t>(indexPath.section)]);
    std::weak_ptr<KLHomePageCallListController> weak = self();
    cell->countDoneBlock = [weak](const std::shared_ptr<KLHomePageCallListItem>& item) {
        if (auto s = weak.lock()) s->countDone(item);
    };
    cell->acceptBlock = [weak](const std::shared_ptr<KLHomePageCallListItem>& item) {
        auto s = weak.lock();
        if (!s) return;
        KLFaceTimeManager::sharedManager().hideQuickEntryViewWithAnimated(false);
        s->checkAccessAndBuildCall(item);
    };
    return cell;
}

void KLHomePageCallListController::countDone(const std::shared_ptr<KLHomePageCallListItem>& item) {
    if (!item) return;
    KLFaceTimeManager::sharedManager().hideQuickEntryViewWithRecordId(item->record_id);
    auto it = std::find(dataList_.begin(), dataList_.end(), item);
    if (it != dataList_.end()) dataList_.erase(it);
    if (auto t = listTableView()) t->reloadData();
    if (dataList_.empty()) showEmptyPlaceholder();
}

void KLHomePageCallListController::removeAnswered(const std::shared_ptr<KLHomePageCallListItem>& item) {
    auto it = std::find(dataList_.begin(), dataList_.end(), item);
    if (it == dataList_.end()) return;
    dataList_.erase(it);
    if (auto t = listTableView()) t->reloadData();
    if (dataList_.empty()) showEmptyPlaceholder();
}

// ---------------------------------------------------------------- accepting

void KLHomePageCallListController::checkAccessAndBuildCall(const std::shared_ptr<KLHomePageCallListItem>& item) {
    if (!item) return;
    using S = kits::CaptureAuthorizationStatus;
    const S camera = kits::CaptureAuthorization::status(kits::CaptureKind::Video);
    if (camera == S::Restricted || camera == S::Denied) {
        auto alert = ui::AlertController::create(KLLocalizedString("无法使用相机"),
                                                 KLLocalizedString("请在设备的 设置-隐私-相机 中允许访问相机"),
                                                 ui::AlertStyle::Alert);
        alert->addAction(ui::AlertAction::create(KLLocalizedString("取消"), ui::AlertActionStyle::Default));
        alert->addAction(ui::AlertAction::create(KLLocalizedString("确定"), ui::AlertActionStyle::Default,
                                                 [](ui::AlertAction&) {
                                                     auto& app = ui::Application::shared();
                                                     if (app.canOpenURL(ui::kOpenSettingsURLString))
                                                         app.openURL(ui::kOpenSettingsURLString);
                                                 }));
        present(alert, true);
        return;
    }
    auto& manager = KLFaceTimeManager::sharedManager();
    if (manager.isFacetimeDisplaying()) {
        ui::kl_showErrorDuration(view(), KLLocalizedString("通话中,请结束通话后再试!"), kMessageSeconds);
        return;
    }
    std::weak_ptr<KLHomePageCallListController> weak = self();
    manager.configAuthStatusWithCompliteDisplayError(
        [weak, item](uint64_t result) {
            if (result != 0) return;
            if (auto s = weak.lock()) s->reqForAccept(item);
        },
        true);
}

void KLHomePageCallListController::reqForAccept(const std::shared_ptr<KLHomePageCallListItem>& item) {
    if (!item) return;
    ui::kl_showActivity(view());
    const fnd::Json params = {
        {"record_id", item->record_id},
        {"id", std::to_string(KLAccountManager::currentUid())},
        {"toid", item->user_id},
        {"handletype", "2"},
        {"client_type", "2"},
        {"mediaType", "1"},
    };
    std::weak_ptr<KLHomePageCallListController> weak = self();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        KLFaceTimeController::kSignalInterface, params,
        [weak, item](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
            auto s = weak.lock();
            if (state != 0) {
                if (s) ui::kl_showErrorDuration(s->view(), msg, kMessageSeconds);
                return;
            }
            if (s) {
                ui::kl_hideHUD(s->view());
                // Answered: the request is no longer waiting for anyone, so it leaves the list.
                s->removeAnswered(item);
            }
            auto config = std::make_shared<KLFaceTimeConfig>();
            config->setRecordId(replyText(data, "record_id"));
            config->setRoomId(replyText(data, "room_id"));
            config->setService(replyText(data, "service"));
            auto contact = std::make_shared<KLContactItem>();
            contact->setContactId(contactIdOf(item->user_id));
            contact->setAvatarUrl(item->profile_photo);
            contact->setNickname(item->nickname);
            // The call opens whether or not the list is still there.
            KLFaceTimeManager::sharedManager().showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(
                contact, false, 1, config);
        });
}
