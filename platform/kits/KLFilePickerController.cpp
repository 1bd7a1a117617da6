/*
 * Runs the file picker page. viewDidLoad takes the file list once from the data source and builds
 * the table, the empty label and the bottom bar with its send button. Taps go through didSelectRow
 * to toggleFileAtIndex, which updates chosen_ (indices into files_, in the order they were marked)
 * and then refreshes the button and the table. finishChoose sends the marked items to the delegate
 * once, guarded by finished_, and then closes the page through cancel.
 */
#include "kits/KLFilePickerController.h"

#include <algorithm>
#include <cstdio>

#include "kits/KLLocalizedHelper.h"
#include "kits/KLPickerChrome.h"
#include "ui/BarItems.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace {

// Every text on this page is a Chinese key looked up in the current language.
std::string L(const std::string& key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }

// For example, 500 gives "500B", 1536 gives "1.5KB" and 3145728 gives "3.0MB"; a negative size
// shows as "0B".
std::string sizeText(int64_t bytes) {
    char buf[32];
    if (bytes < 1024) std::snprintf(buf, sizeof buf, "%lldB", static_cast<long long>(std::max<int64_t>(bytes, 0)));
    else if (bytes < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1fKB", bytes / 1024.0);
    else std::snprintf(buf, sizeof buf, "%.1fMB", bytes / (1024.0 * 1024.0));
    return buf;
}

}  // namespace

void KLFilePickerController::viewDidLoad() {
    setTitle(L("选择文件"));
    view()->setBackgroundColor(gfx::Color::white());
    // With the data source gone the list stays empty; null entries are dropped, so cellForRow can
    // dereference every file.
    if (auto source = dataSource_.lock()) files_ = source->dataListWithFilePickerCtl(*this);
    std::erase(files_, nullptr);

    // The button closures hold only a weak reference, so the navigation item does not keep the
    // page alive.
    std::weak_ptr<KLFilePickerController> weak = sharedAs<KLFilePickerController>();
    navigationItem()->setRightBarButtonItem(KLPickerCancelItem([weak] {
        if (auto self = weak.lock()) self->cancel();
    }));

    tableView_ = std::make_shared<ui::TableView>();
    tableView_->setDataSource(sharedAs<KLFilePickerController>());
    tableView_->setDelegate(sharedAs<KLFilePickerController>());
    view()->addSubview(tableView_);

    emptyLabel_ = std::make_shared<ui::Label>();
    emptyLabel_->setText(L("暂无文件"));
    emptyLabel_->setTextColor(gfx::Color::rgb(0x99, 0x99, 0x99));
    emptyLabel_->setFont(gfx::Font::systemFont(15));
    emptyLabel_->setTextAlignment(gfx::TextAlignment::Center);
    // Set only here, because files_ is not reloaded after viewDidLoad.
    emptyLabel_->setHidden(!files_.empty());
    view()->addSubview(emptyLabel_);

    bottomBar_ = KLPickerBottomBar();
    view()->addSubview(bottomBar_);
    sendButton_ = KLPickerConfirmButton(config_, [weak] {
        if (auto self = weak.lock()) self->finishChoose();
    });
    bottomBar_->addSubview(sendButton_);
    // Gives the button its first state: "发送" and disabled.
    refreshButton();
}

void KLFilePickerController::viewDidLayoutSubviews() {
    const gfx::Rect b = view()->bounds();
    const auto insets = view()->safeAreaInsets();
    const double top = contentTopBelowNavigationBar();
    // For example, a height of 800 with a bottom inset of 34 puts the bar at 716; the table ends
    // there and the bar spans 84 points.
    const double barTop = b.height() - insets.bottom - kBottomBarHeight;
    tableView_->setFrame({0, top, b.width(), std::max(0.0, barTop - top)});
    emptyLabel_->setFrame({0, top + 80, b.width(), 24});
    bottomBar_->setFrame({0, barTop, b.width(), kBottomBarHeight + insets.bottom});
    // The button is 15 points from the right edge and centred in the 50-point bar: (50 - 32) / 2 =
    // 9.
    sendButton_->setFrame({b.width() - 15 - 72, 9, 72, 32});
}

bool KLFilePickerController::toggleFileAtIndex(size_t index) {
    // After finishChoose no tap changes the marks.
    if (index >= files_.size() || finished_) return false;
    // Unmarking erases the index and keeps the others in the order they were marked.
    auto it = std::find(chosen_.begin(), chosen_.end(), index);
    if (it != chosen_.end()) {
        chosen_.erase(it);
    } else {
        // At the cap a new mark is refused: with maxCount 9 and 9 marked, a tenth tap returns
        // false.
        if (static_cast<int64_t>(chosen_.size()) >= config_.maxCount()) return false;
        chosen_.push_back(index);
    }
    refreshButton();
    // A full reload redraws the checkmark of every row.
    if (tableView_) tableView_->reloadData();
    return true;
}

void KLFilePickerController::finishChoose() {
    if (chosen_.empty() || finished_) return;
    // Set before the delegate call, so a call that comes back into finishChoose during it does
    // nothing.
    finished_ = true;
    std::vector<std::shared_ptr<KLFilePickerDataItem>> list;
    for (size_t i : chosen_) list.push_back(files_[i]);
    if (auto d = delegate_.lock()) d->filePickerDidChooseList(*this, list);
    cancel();
}

void KLFilePickerController::cancel() {
    // Inside a navigation controller the whole stack is dismissed; otherwise the page dismisses
    // itself.
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (!shown) shown = sharedAs<ui::ViewController>();
    shown->dismiss(true);
}

void KLFilePickerController::refreshButton() {
    if (!sendButton_) return;
    sendButton_->setTitle(chosen_.empty() ? L("发送")
                                          : L("发送") + "(" + std::to_string(chosen_.size()) + ")");
    sendButton_->setEnabled(!chosen_.empty());
}

int64_t KLFilePickerController::numberOfRows(ui::TableView&, int64_t) { return static_cast<int64_t>(files_.size()); }

std::shared_ptr<ui::TableViewCell> KLFilePickerController::cellForRow(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell("KLFilePickerCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "KLFilePickerCell");
    // The row is within files_ because numberOfRows reports files_.size().
    const auto& file = files_[static_cast<size_t>(indexPath.row)];
    cell->textLabel()->setText(file->fileName().value_or(""));
    cell->detailTextLabel()->setText(sizeText(file->filesize()));
    const bool on = std::find(chosen_.begin(), chosen_.end(), static_cast<size_t>(indexPath.row)) != chosen_.end();
    cell->setTintColor(config_.displayTintColor());
    cell->setAccessoryType(on ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
    return cell;
}

std::optional<double> KLFilePickerController::heightForRow(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

void KLFilePickerController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // The selection highlight is cleared at once; a marked row shows a checkmark instead.
    tableView.deselectRow(indexPath, false);
    toggleFileAtIndex(static_cast<size_t>(indexPath.row));
}
