#include "KLAboutController.h"

#include <algorithm>

#include "KLAboutHeaderView.h"
#include "KLAboutItemCell.h"
#include "KLFeedbackController.h"
#include "KLInterfaceConfig.h"
#include "KLLocalizedString.h"
#include "KLPageContentTop.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "KLWebViewController.h"
#include "foundation/Bundle.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {
const char* const kTitles[] = {"投诉", "去评分", "注销账号"};
}  // namespace

void KLAboutController::registerPage() { KLPageRegistry::registerPlain<KLAboutController>("KLAboutController"); }

std::string KLAboutController::appStoreUrl() {
    const auto& bundle = fnd::Bundle::main();
    // A missing host or id falls back to a fixed default, so the address always has both parts.
    return bundle.infoValue("KLAppStoreHost").value_or("https://apps.apple.com") + "/us/app/id" +
           bundle.infoValue("KLAppStoreId").value_or("0");
}

void KLAboutController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::white());
    setTitle(KLLocalizedString("关于"));
    setupViews();
}

void KLAboutController::setupViews() {
    auto table = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Grouped);
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table->registerCellClass<KLAboutItemCell>(kKLAboutItemCellIdentifier);
    table->setBackgroundColor(gfx::Color::white());
    table->setEstimatedRowHeight(45);
    table->setEstimatedSectionHeaderHeight(150);
    table->setEstimatedSectionFooterHeight(80);
    table->setRowHeight(ui::kTableViewAutomaticDimension);
    view()->addSubview(table);
    tableView_ = table;
    auto footer = std::make_shared<KLAboutFooterView>();
    view()->addSubview(footer);
    footer_ = footer;
    // Set after both views are added; the table reaches this controller as a shared pointer.
    table->setDataSource(sharedAs<KLAboutController>());
    table->setDelegate(sharedAs<KLAboutController>());
}

void KLAboutController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    if (auto t = tableView()) {
        const double top = KLPageContentTop(*this);
        // The table starts below the page's content top and fills the rest; the max keeps the
        // height at 0 or above when the top exceeds the view's height.
        t->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
    }
    if (auto f = footerView()) {
        const double h = f->preferredHeight();
        const double bottom = b.height() - (KLHasBottomSafeArea() ? 34 : 0);
        const double w = ui::Screen::main().bounds().width();
        // Screen-wide and centred: x is 0 when the view spans the screen. With a view 812 high, a
        // home indicator and a footer 45 high, bottom is 778 and y is 733.
        f->setFrame({(b.width() - w) / 2, bottom - h, w, h});
    }
}

// Always three rows, one per entry of kTitles.
int64_t KLAboutController::numberOfRows(ui::TableView&, int64_t) { return 3; }

std::shared_ptr<ui::TableViewCell> KLAboutController::cellForRow(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KLAboutItemCell>(
        tableView.dequeueReusableCell(kKLAboutItemCellIdentifier, indexPath));
    // Clamped to 0...2 so that kTitles is never indexed out of range; only row 2 is marked as the
    // last.
    const size_t row = static_cast<size_t>(std::clamp<int64_t>(indexPath.row, 0, 2));
    cell->configTitleIsLast(KLLocalizedString(kTitles[row]), row == 2);
    return cell;
}

std::optional<double> KLAboutController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return KLAboutItemCell::kRowHeight;
}

std::optional<double> KLAboutController::heightForHeader(ui::TableView&, int64_t) {
    // A throwaway header is built only to be measured.
    return KLAboutHeaderView().preferredHeight();
}

// A near-zero footer leaves no gap under the rows.
std::optional<double> KLAboutController::heightForFooter(ui::TableView&, int64_t) { return 0.01; }

std::shared_ptr<ui::View> KLAboutController::viewForHeader(ui::TableView&, int64_t) {
    return std::make_shared<KLAboutHeaderView>();
}

void KLAboutController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Deselected with animation, so the highlight also clears when the page stays, as for the
    // store row.
    tableView.deselectRow(indexPath, true);
    auto nav = navigationController();
    switch (indexPath.row) {
        case 0:
            // Without a navigation controller, rows 0 and 2 do nothing.
            if (nav) nav->pushViewController(std::make_shared<KLFeedbackController>(), true);
            break;
        case 1:
            ui::Application::shared().openURL(appStoreUrl());
            break;
        case 2: {
            auto web = std::make_shared<KLWebViewController>();
            // The address is read from the interface config on every selection.
            web->setUrl(KLInterfaceConfig::shared().logoutUrl());
            if (nav) nav->pushViewController(web, true);
            break;
        }
        default:
            break;
    }
}
