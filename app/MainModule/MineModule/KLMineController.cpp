/*
 * Runs the mine page. setupViews builds the avatar background, the table with its header, the
 * language buttons and a back button. initData fills the table from dataList_. Header and table
 * are redrawn whenever the account is refreshed, the language changes or the profile page reports
 * an edit. The table's content inset keeps its top clear of the status bar and of the 44-point row
 * where the language buttons and the back button sit, and scrolling past that resting offset hides
 * the language buttons. Each string in dataList_ is parsed as a kind that picks the row's cell and
 * where a tap leads.
 */
#include "KLMineController.h"

#include "KLAboutController.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLMineAmountCell.h"
#include "KLMineCell.h"
#include "KLPageRegistry.h"
#include "KLPrivacyPolicyController.h"
#include "KLScreenMetrics.h"
#include "KLUserInfoSetController.h"
#include "kits/KLLocalizedHelper.h"
#include "ui/NavigationController.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"
#include "ui/Layout.h"
#include "ui/Toolbar.h"

namespace {
constexpr const char* kAmountCellId = "KLMineAmountCell";
constexpr const char* kMineCellId = "KLMineCell";
}  // namespace

void KLMineController::registerPage() { KLPageRegistry::registerPlain<KLMineController>("KLMineController"); }

// Closures capture this weak pointer, so they don't keep the page alive and do nothing once it is
// gone.
std::weak_ptr<KLMineController> KLMineController::weakSelf() { return sharedAs<KLMineController>(); }

// The top row held free above the table: with a 20-point status bar this is 64.
double KLMineController::restingInset() const { return KLStatusBarHeight() + 44; }

void KLMineController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::clear());
    setPrefersNavigationBarHidden(true);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    setupViews();
    initData();
}

void KLMineController::setupViews() {
    auto root = view();
    auto blur = std::make_shared<ui::ImageView>();
    blur->setContentMode(ui::ContentMode::ScaleAspectFill);
    blur->setClipsToBounds(true);
    root->addSubview(blur);
    blurImageView_ = blur;
    // Loaded here before the page first appears; viewWillAppear loads it again after each account
    // refresh.
    loadBlurAvatar();
    auto toolbar = std::make_shared<ui::Toolbar>();
    toolbar->setBarStyle(ui::BarStyle::Default);
    blur->addSubview(toolbar);
    ui::Layout::make(toolbar, [&](ui::ConstraintMaker& m) { m.edges().equalTo(blur); });

    auto table = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::clear());
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table->setRowHeight(kRowHeight);
    // Inset and offset are set together, so the table starts at rest with its header just below
    // the top row.
    table->setContentInset({restingInset(), 0, 0, 0});
    table->setContentOffset({0, -restingInset()});
    table->setTableFooterView(std::make_shared<ui::View>());
    // cellForRow casts dequeued cells by these ids, so each id must stay registered with its own
    // class.
    table->registerCellClass<KLMineAmountCell>(kAmountCellId);
    table->registerCellClass<KLMineCell>(kMineCellId);
    root->addSubview(table);
    tableView_ = table;

    auto weak = weakSelf();
    auto tags = std::make_shared<KLLanguageTagView>();
    tags->setBackgroundColor(gfx::Color::clear());
    tags->reloadLanguageView();
    tags->changeLanguageBlock = [weak](uint64_t type) {
        // Once the language has switched, header and table are redrawn so their localized text
        // updates.
        KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(static_cast<int>(type), [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto h = self->headerView()) h->reloadHeaderView();
            if (auto t = self->tableView()) t->reloadData();
        });
    };
    root->addSubview(tags);
    languageTagView_ = tags;

    // The 40 x 44 back button of the other pages' bars, in the row the bar would take.
    auto back = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    back->setImage(gfx::Image::named("icon_nav_back_normal"));
    back->setImage(gfx::Image::named("icon_nav_back_high"), ui::ControlStateHighlighted);
    back->setHidden(true);
    back->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->clickBackBtn(); }, ui::TouchUpInside);
    root->addSubview(back);
    backButton_ = back;

    auto header = std::make_shared<KLMineHeadView>(gfx::Rect{0, 0, 0, KLMineHeadView::kHeight});
    header->reloadHeaderView();
    header->editUserInfoBlock = [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto profile = std::make_shared<KLUserInfoSetController>();
        // Edits made on the profile page show here when that page reports back.
        profile->updateUserInfoBlock = [weak] {
            auto s = weak.lock();
            if (!s) return;
            if (auto h = s->headerView()) h->reloadHeaderView();
            if (auto t = s->tableView()) t->reloadData();
        };
        if (auto nav = self->navigationController()) nav->pushViewController(profile, true);
    };
    table->setTableHeaderView(header);
    headerView_ = header;
    table->setDataSource(sharedAs<KLMineController>());
    table->setDelegate(sharedAs<KLMineController>());
}

void KLMineController::initData() {
    // Section 0 holds the balance card (kind 0); section 1 holds the three rows of kinds 1 to 3.
    dataList_ = {{"0"}, {"1", "2", "3"}};
    if (auto t = tableView()) t->reloadData();
}

void KLMineController::loadBlurAvatar() {
    auto blur = blurImageView();
    if (!blur) return;
    auto account = KLAccountManager::currentAccount();
    // With no account or no avatar URL, an empty URL is passed along with the boy placeholder
    // image.
    ui::setImageWithURL(*blur, account ? account->avatarUrl().value_or("") : "",
                        gfx::Image::named("icon_common_avatar_boy"));
}

void KLMineController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto nav = navigationController();
    if (nav) nav->setNavigationBarHidden(true);
    // As the first page of its stack there is nothing to go back to.
    const bool overAnother = nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() != this;
    if (auto back = backButton()) back->setHidden(!overAnother);
    auto weak = weakSelf();
    // Whatever the result: a failed refresh leaves the stored account, which is shown.
    KLAccountManager::reqCurrentUserInfoComplicationBlock([weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->loadBlurAvatar();
        if (auto h = self->headerView()) h->reloadHeaderView();
        if (auto t = self->tableView()) t->reloadData();
    });
}

void KLMineController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // The status bar's height is known only once a window shows the page.
    if (auto t = tableView(); t && t->contentInset().top != restingInset()) {
        t->setContentInset({restingInset(), 0, 0, 0});
        t->setContentOffset({0, -restingInset()});
    }
}

void KLMineController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    if (auto blur = blurImageView()) blur->setFrame(b);
    const double bottom = b.height() - view()->safeAreaInsets().bottom;
    if (auto t = tableView()) {
        // The table stands 20 in from each side and stops at the bottom safe area: in 375 x 812
        // with a 34 bottom inset, its frame is 20, 0, 335, 778.
        t->setFrame({20, 0, std::max(0.0, b.width() - 40), bottom});
        // The header follows the table's width. It is set again as the header only when that width
        // changed, so repeated layout passes don't redo it.
        if (auto h = headerView(); h && h->frame().width() != t->bounds().width()) {
            h->setFrame({0, 0, t->bounds().width(), KLMineHeadView::kHeight});
            t->setTableHeaderView(h);
        }
    }
    // Three button widths, 10 from the right, in the 44-point row under the status bar.
    if (auto tags = languageTagView())
        tags->setFrame({b.width() - 10 - 3 * KLLanguageTagView::kButtonWidth, KLStatusBarHeight(),
                        3 * KLLanguageTagView::kButtonWidth, 44});
    if (auto back = backButton()) back->setFrame({0, KLStatusBarHeight(), 40, 44});
}

void KLMineController::clickBackBtn() {
    auto nav = navigationController();
    // Pops only when this page is on top and the navigation controller's shouldPop agrees.
    if (nav && nav->topViewController().get() == this && nav->shouldPop(*this)) nav->popViewController(true);
}

int64_t KLMineController::numberOfSections(ui::TableView&) { return static_cast<int64_t>(dataList_.size()); }

int64_t KLMineController::numberOfRows(ui::TableView&, int64_t section) {
    // Out-of-range sections have no rows.
    if (section < 0 || section >= static_cast<int64_t>(dataList_.size())) return 0;
    return static_cast<int64_t>(dataList_[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> KLMineController::cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const auto s = static_cast<size_t>(indexPath.section);
    const auto r = static_cast<size_t>(indexPath.row);
    // A path outside dataList_ gets a plain empty cell instead of a dequeued one.
    if (s >= dataList_.size() || r >= dataList_[s].size())
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    // dataList_ holds only the numeric strings set in initData, so stoull parses each one.
    const uint64_t kind = std::stoull(dataList_[s][r]);
    if (kind == 0) {
        auto cell = std::static_pointer_cast<KLMineAmountCell>(tableView.dequeueReusableCell(kAmountCellId, indexPath));
        cell->reloadAmountCell();
        // Reset to a block that does nothing on every dequeue, so a tap on "充值" has no effect,
        // even in a reused cell.
        cell->chargeClickBlock = [] {};
        return cell;
    }
    auto cell = std::static_pointer_cast<KLMineCell>(tableView.dequeueReusableCell(kMineCellId, indexPath));
    cell->configCell(kind);
    return cell;
}

// Leaves almost no header space above each section.
std::optional<double> KLMineController::heightForHeader(ui::TableView&, int64_t) { return 0.01; }

// A 14-point clear footer separates the balance card from the card of rows.
std::optional<double> KLMineController::heightForFooter(ui::TableView&, int64_t) { return kFooterHeight; }

std::shared_ptr<ui::View> KLMineController::viewForFooter(ui::TableView&, int64_t) {
    // Sized to the main screen's width and made clear, the footer only fills the gap.
    auto footer = std::make_shared<ui::View>(gfx::Rect{0, 0, ui::Screen::main().bounds().width(), kFooterHeight});
    footer->setBackgroundColor(gfx::Color::clear());
    return footer;
}

void KLMineController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    const auto s = static_cast<size_t>(indexPath.section);
    const auto r = static_cast<size_t>(indexPath.row);
    if (s >= dataList_.size() || r >= dataList_[s].size()) return;
    auto nav = navigationController();
    if (!nav) return;
    switch (std::stoull(dataList_[s][r])) {
        case 1: nav->pushViewController(std::make_shared<KLAboutController>(), true); break;
        case 2: nav->pushViewController(std::make_shared<KLPrivacyPolicyController>(), true); break;
        default: break;  // the balance card and "联系我们" lead nowhere
    }
}

void KLMineController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Hidden as soon as the table scrolls up from its rest: with an inset of 64, offset −64 shows
    // the buttons and −60 hides them.
    if (auto tags = languageTagView()) tags->setHidden(scrollView.contentOffset().y > -restingInset());
}
