#pragma once
// The base kit's file picker page (shown inside a navigation controller): the data
// source's files as a list (name and size), a tap marks a file or lets it go (at most
// `maxCount`; a tap beyond it changes nothing), "发送" reports the marked files once, in the
// order they were marked, and closes the page; "取消" closes it and reports nothing. An
// empty list shows "暂无文件".
#include <memory>
#include <vector>

#include "kits/KLFilePickerConfig.h"
#include "kits/KLFilePickerControllerDataSource.h"
#include "kits/KLFilePickerControllerDelegate.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KLFilePickerController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public virtual ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 60;
    static constexpr double kBottomBarHeight = 50;

    explicit KLFilePickerController(KLFilePickerConfig config) : config_(config) {}

    const KLFilePickerConfig& config() const { return config_; }
    void setDelegate(std::weak_ptr<KLFilePickerControllerDelegate> d) { delegate_ = std::move(d); }
    void setDataSource(std::weak_ptr<KLFilePickerControllerDataSource> d) { dataSource_ = std::move(d); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    const std::vector<std::shared_ptr<KLFilePickerDataItem>>& files() const { return files_; }
    // A tap on row `index`; false when nothing changed.
    bool toggleFileAtIndex(size_t index);
    const std::vector<size_t>& chosen() const { return chosen_; }
    void finishChoose();
    void cancel();

    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<ui::Button> sendButton() const { return sendButton_; }

    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void refreshButton();

    KLFilePickerConfig config_;
    std::weak_ptr<KLFilePickerControllerDelegate> delegate_;
    std::weak_ptr<KLFilePickerControllerDataSource> dataSource_;
    std::vector<std::shared_ptr<KLFilePickerDataItem>> files_;
    std::vector<size_t> chosen_;
    bool finished_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> sendButton_;
    std::shared_ptr<ui::Label> emptyLabel_;
};
