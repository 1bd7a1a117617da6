#pragma once
// The automatic load-more footer of a table, in the normal style of the ready-made
// pull-to-refresh component: it sits as the table's footer view and starts refreshing by
// itself (running its action once) when it comes into view while idle and shown.
// `endRefreshing` returns it to idle; a hidden footer never loads. Main thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class TableView;

class AutoLoadMoreFooter : public View {
public:
    using Action = std::function<void()>;
    static constexpr double kHeight = 44;

    // Becomes `table`'s footer view and watches its offset.
    static std::shared_ptr<AutoLoadMoreFooter> attach(const std::shared_ptr<TableView>& table, Action action);
    explicit AutoLoadMoreFooter(Action action);
    ~AutoLoadMoreFooter() override;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    void setHidden(bool hidden) override;
    const std::shared_ptr<Label>& stateLabel() const { return label_; }

private:
    void offsetChanged();
    void refreshLook();

    Action action_;
    bool refreshing_ = false;
    std::weak_ptr<TableView> table_;
    uint64_t observer_ = 0;
    std::shared_ptr<Label> label_;
};

}  // namespace ui
