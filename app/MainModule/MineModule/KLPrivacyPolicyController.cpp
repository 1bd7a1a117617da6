/*
 * Shows two rows linking to the privacy policy and the user agreement, and opens the chosen link
 * in a web page pushed on the navigation stack with sharing turned off. viewDidLoad sets the title
 * and builds the table. viewDidLayoutSubviews places the table below the page's bars on each
 * layout pass.
 */
#include "KLPrivacyPolicyController.h"

#include <algorithm>

#include "KLGeneralSubTitleCell.h"
#include "KLInterfaceConfig.h"
#include "KLLocalizedString.h"
#include "KLPageRegistry.h"
#include "KLWebViewController.h"
#include "UIColor+Theme.h"
#include "ui/NavigationController.h"
#include "KLPageContentTop.h"

namespace {
constexpr const char* kCellIdentifier = "KLGeneralSubTitleCell";
}  // namespace

void KLPrivacyPolicyController::registerPage() {
    KLPageRegistry::registerPlain<KLPrivacyPolicyController>("KLPrivacyPolicyController");
}

void KLPrivacyPolicyController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::commonBackgroundColor());
    setTitle(KLLocalizedString("账号服务与隐私协议"));
    setupViews();
}

void KLPrivacyPolicyController::setupViews() {
    auto table = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    table->setBackgroundColor(UIColor::commonBackgroundColor());
    // Separators run edge to edge by default; cellForRow then sets each row's own inset.
    table->setSeparatorInset({0, 0, 0, 0});
    table->setSeparatorColor(UIColor::tableViewSeparatorColor());
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setRowHeight(kRowHeight);
    table->registerCellClass<KLGeneralSubTitleCell>(kCellIdentifier);
    view()->addSubview(table);
    aTableView_ = table;
    table->setDataSource(sharedAs<KLPrivacyPolicyController>());
    table->setDelegate(sharedAs<KLPrivacyPolicyController>());
}

void KLPrivacyPolicyController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    // Under the home indicator at the bottom, below the bars at the top.
    if (auto t = aTableView())
        {
        const double top = KLPageContentTop(*this);
        // The table sits inside the side safe areas, from the content top down to the view's
        // bottom: 375 x 812 with a top of 88 gives 0, 88, 375, 724.
        t->setFrame({safe.left, top, b.width() - safe.left - safe.right, std::max(0.0, b.height() - top)});
    }
}

// Two rows, whatever the section.
int64_t KLPrivacyPolicyController::numberOfRows(ui::TableView&, int64_t) { return 2; }

std::shared_ptr<ui::TableViewCell> KLPrivacyPolicyController::cellForRow(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KLGeneralSubTitleCell>(tableView.dequeueReusableCell(kCellIdentifier, indexPath));
    if (indexPath.row == 0) {
        // The first row's separator starts 15 in; the second row's runs full width.
        cell->setSeparatorInset({0, 15, 0, 0});
        // Subtitles are empty, so each row shows only its title.
        cell->configTitleSubTitle(KLLocalizedString("Vesparin隐私权政策"), "");
    } else {
        cell->setSeparatorInset({0, 0, 0, 0});
        cell->configTitleSubTitle(KLLocalizedString("Vesparin用户协议"), "");
    }
    return cell;
}

void KLPrivacyPolicyController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    std::string url;
    // Row 0 opens the privacy URL and row 1 the user agreement, both read from the shared
    // interface config; any other row does nothing.
    if (indexPath.row == 0)
        url = KLInterfaceConfig::shared().privacyUrl();
    else if (indexPath.row == 1)
        url = KLInterfaceConfig::shared().userProtocolUrl();
    else
        return;
    auto web = std::make_shared<KLWebViewController>();
    web->setUrl(url);
    web->setIsShareEnable(false);
    // Without a navigation controller, nothing opens.
    if (auto nav = navigationController()) nav->pushViewController(web, true);
}
