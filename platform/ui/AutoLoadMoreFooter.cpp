/*
 * A table footer that runs its action when it is scrolled into view. `attach` makes it the table's
 * footer and adds a content-offset observer that holds it only weakly. Each offset change goes
 * through `offsetChanged`, which may call `beginRefreshing`, and the caller returns it to idle
 * with `endRefreshing`. The destructor removes the observer while the table is still alive.
 */
#include "ui/AutoLoadMoreFooter.h"

#include "foundation/TextLocalizer.h"

#include "ui/TableView.h"

namespace ui {

AutoLoadMoreFooter::AutoLoadMoreFooter(Action action)
    : View({0, 0, 0, kHeight}), action_(std::move(action)) {
    label_ = std::make_shared<Label>();
    label_->setFont(gfx::Font::systemFont(14));
    label_->setTextColor(gfx::Color::rgb(90, 90, 90));
    label_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(label_);
    refreshLook();
}

AutoLoadMoreFooter::~AutoLoadMoreFooter() {
    if (auto t = table_.lock()) t->removeObserver(observer_);
}

std::shared_ptr<AutoLoadMoreFooter> AutoLoadMoreFooter::attach(const std::shared_ptr<TableView>& table, Action action) {
    auto f = std::make_shared<AutoLoadMoreFooter>(std::move(action));
    f->setFrame({0, 0, table->bounds().width(), kHeight});
    f->label_->setFrame(f->bounds());
    f->table_ = table;
    std::weak_ptr<AutoLoadMoreFooter> weak = f;
    f->observer_ = table->addContentOffsetObserver([weak](gfx::Point, gfx::Point) {
        if (auto self = weak.lock()) self->offsetChanged();
    });
    table->setTableFooterView(f);
    return f;
}

void AutoLoadMoreFooter::offsetChanged() {
    auto t = table_.lock();
    // Nothing happens while it is already loading or hidden, or once another view has replaced it
    // as the table's footer.
    if (!t || refreshing_ || isHidden() || t->tableFooterView().get() != this) return;
    // In view: the footer's top is above the visible bottom edge.
    const double visibleBottom = t->contentOffset().y + t->bounds().height();
    // Content must be taller than the table, so a short list does not load at once. With offset
    // 600 and height 500, visibleBottom is 1100, so a footer at y 1050 starts loading.
    if (t->contentSize().height > t->bounds().height() && frame().y() < visibleBottom) beginRefreshing();
}

void AutoLoadMoreFooter::beginRefreshing() {
    // Further offset changes during a load do not run the action again.
    if (refreshing_) return;
    refreshing_ = true;
    refreshLook();
    if (action_) action_();
}

void AutoLoadMoreFooter::endRefreshing() {
    refreshing_ = false;
    refreshLook();
}

void AutoLoadMoreFooter::setHidden(bool hidden) {
    View::setHidden(hidden);
    // Hiding drops a load in progress without running the action, so the footer is idle when shown
    // again.
    if (hidden) refreshing_ = false;
    refreshLook();
}

void AutoLoadMoreFooter::refreshLook() {
    // Shows the loading text while refreshing_ is set and the idle text otherwise.
    if (label_) label_->setText(fnd::localizedText(refreshing_ ? "正在加载更多的数据..." : "点击或上拉加载更多"));
}

}  // namespace ui
