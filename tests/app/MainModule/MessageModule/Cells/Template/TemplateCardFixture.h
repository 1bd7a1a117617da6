/*
 * Builds notice items from JSON template data, shows them in a self-sizing table inside a window,
 * and hands back the cards and their frames in card coordinates. SetUp creates the table and
 * registers every card class under its identifier; NoticeList is both the data source and the
 * delegate. On each dequeue it binds the notice to the card, passes its tap block to card 6, and
 * records selections. Tests call show first; it replaces the items, reloads, and lays out the
 * window and then every visible cell, so card, inCard and rowHeight read settled frames.
 */
#pragma once
// A notice list of template cards in a self-sizing table at the 375-point width: notices in,
// cards and their resolved frames out.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KLMessageTemplate1Cell.h"
#include "KLMessageTemplate2Cell.h"
#include "KLMessageTemplate3Cell.h"
#include "KLMessageTemplate4Cell.h"
#include "KLMessageTemplate5Cell.h"
#include "KLMessageTemplate6Cell.h"
#include "KLNoticeMessageItem.h"
#include "platform/ui/UiTest.h"
#include "ui/TableView.h"

namespace templatetest {

using Json = fnd::Json;

// Builds a template value as a text and colour pair; the colour defaults to "#333333".
inline Json value(const std::string& text, const std::string& color = "#333333") {
    return Json{{"text", text}, {"color", color}};
}

// By default there is no link data, no link list and no time pill. The time is set to a fixed
// timestamp rather than the current clock.
inline std::shared_ptr<KLNoticeMessageItem> notice(const std::string& tplId, Json tpl, Json link = nullptr,
                                                   Json linkList = nullptr, bool showsTime = false) {
    auto item = std::make_shared<KLNoticeMessageItem>();
    item->setTplId(tplId);
    item->setTplParamer(std::move(tpl));
    item->setLinkParamer(std::move(link));
    item->setTplLinkList(std::move(linkList));
    item->setTimeDisplayStatus(showsTime);
    item->setTime(1700000000.0 - 3600);
    return item;
}

// Besides its title, the link data carries a route and an id.
inline Json linkData(const std::string& title = "查看详情") {
    return Json{{"link_title", value(title)}, {"route", "order/detail"}, {"id", "42"}};
}

// Card 1 with one-line texts in every key.
inline Json card1Data() {
    return Json{{"key_1", value("订单结算通知")}, {"key_2", value("¥128.00")}, {"key_3", value("订单金额")},
                {"key_4", value("¥12.80")},      {"key_5", value("优惠金额")}, {"key_6", value("结算时间 2026-12-14")}};
}

// The list as the notice list drives it: one card per notice by its template id, bound on
// every dequeue, card 6 with the tap block.
class NoticeList : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<KLNoticeMessageItem>> items;
    KLMessageTemplate6Cell::TapLinkListViewBlock tapBlock;
    std::vector<ui::IndexPath> selected;

    // Only "8" is renamed, to card 6; any other id keeps its own digits, so "3" gives
    // "kKLMessageTemplate3CellIdentifier".
    static std::string identifierFor(const std::string& tplId) {
        std::string n = tplId == "8" ? "6" : tplId;
        return "kKLMessageTemplate" + n + "CellIdentifier";
    }
    // Cards 1 to 5 are registered under their own ids and card 6 under id "8", matching
    // identifierFor.
    static void registerCards(ui::TableView& table) {
        table.registerCellClass<KLMessageTemplate1Cell>(identifierFor("1"));
        table.registerCellClass<KLMessageTemplate2Cell>(identifierFor("2"));
        table.registerCellClass<KLMessageTemplate3Cell>(identifierFor("3"));
        table.registerCellClass<KLMessageTemplate4Cell>(identifierFor("4"));
        table.registerCellClass<KLMessageTemplate5Cell>(identifierFor("5"));
        table.registerCellClass<KLMessageTemplate6Cell>(identifierFor("8"));
    }
    int64_t numberOfRows(ui::TableView&, int64_t) override { return static_cast<int64_t>(items.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& ip) override {
        const auto& item = items[ip.row];
        // The static cast relies on every registered card class deriving from KLBaseMessageCell.
        auto cell = std::static_pointer_cast<KLBaseMessageCell>(
            table.dequeueReusableCell(identifierFor(item->tplId().value_or("")), ip));
        // Binding on every dequeue makes a reused card show the current notice, not the one it
        // held before.
        cell->configMessageTypeItem(item);
        // The block is reassigned on every dequeue, so an empty tapBlock also replaces whatever a
        // reused card held.
        if (auto six = std::dynamic_pointer_cast<KLMessageTemplate6Cell>(cell)) six->setTapLinkListViewBlock(tapBlock);
        return cell;
    }
    // Selections are kept in order so tests can tell whether a tap reached the row.
    void didSelectRow(ui::TableView&, const ui::IndexPath& ip) override { selected.push_back(ip); }
};

class TemplateCardTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto page = std::make_shared<ui::ViewController>();
        showWindow(page);
        table_ = std::make_shared<ui::TableView>(page->view()->bounds());
        // Automatic row height, with an estimate of 100, lets each row take its card's constraint
        // height. With no separators, the row height is just the pill area plus the card.
        table_->setRowHeight(ui::kTableViewAutomaticDimension);
        table_->setEstimatedRowHeight(100);
        table_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
        NoticeList::registerCards(*table_);
        list_ = std::make_shared<NoticeList>();
        table_->setDataSource(list_);
        table_->setDelegate(list_);
        page->view()->addSubview(table_);
    }
    // Shows `items` and lays everything out.
    void show(std::vector<std::shared_ptr<KLNoticeMessageItem>> items) {
        list_->items = std::move(items);
        table_->reloadData();
        // Laying out the window sizes the table and its rows first. The visible cells are then
        // laid out so their subview frames are final before any assertion.
        window_->layoutIfNeeded();
        layoutCells();
    }
    void layoutCells() {
        for (auto& c : table_->visibleCells()) c->layoutIfNeeded();
    }
    template <class T = KLBaseMessageCell>
    std::shared_ptr<T> card(int64_t row) {
        // The result is null when the cell is not of type T.
        return std::dynamic_pointer_cast<T>(table_->cellForRow(ui::IndexPath::forRow(row, 0)));
    }
    // The full row height, including the time pill area and the 12 above the card.
    double rowHeight(int64_t row) { return table_->rectForRow(ui::IndexPath::forRow(row, 0)).height(); }
    // The frame of `v` in the card (`container`) coordinates.
    static gfx::Rect inCard(const KLBaseMessageCell& cell, const ui::View& v) {
        // Maps v's own bounds into the container's coordinates, whatever views lie between the
        // two.
        return cell.container()->convertRectFrom(v.bounds(), &v);
    }

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<NoticeList> list_;
};

}  // namespace templatetest
