// The notice list's template cards (1 to 6) in a self-sizing table, as the signed-in
// interpreter's notices would show them: with and without the time pill, with and without
// link data, card 6 with two link-list rows, and one row held down (the pressed card).
// Card 2's picture is served by the embedded local service's file host. The first scene
// shows the top of the list, the second the list scrolled to its end.
#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "KLMessageTemplate1Cell.h"
#include "KLMessageTemplate2Cell.h"
#include "KLMessageTemplate3Cell.h"
#include "KLMessageTemplate4Cell.h"
#include "KLMessageTemplate5Cell.h"
#include "KLMessageTemplate6Cell.h"
#include "KLNavigationController.h"
#include "KLScreenMetrics.h"
#include "LocalService.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"

using appgallery::SceneContext;
using Json = fnd::Json;

namespace {

// The banner of the card-2 notice: a soft green field with a headset and sound waves.
std::string bannerPng() {
    // Paints a 670x290 ARGB image with cairo: a diagonal gradient from corner to corner, two
    // translucent white circles, then the headset in opaque white. The arc from pi to 2 pi around
    // (335, 160) is the upper half of the circle. Its ends fall at x = 335 ± 70, which are the
    // centres of the two ear pads at 265 and 405.
    const int w = 670, h = 290;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x66 / 255.0, 0xdc / 255.0, 0x79 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x21 / 255.0, 0xa3 / 255.0, 0x98 / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_arc(cr, 560, 40, 150, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 90, 280, 110, 0, 2 * M_PI);
    cairo_fill(cr);
    // Headset.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 16);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 335, 160, 70, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    for (double x : {265.0, 405.0}) {
        cairo_rectangle(cr, x - 18, 150, 36, 62);
        cairo_fill(cr);
    }
    // Waves on both sides.
    cairo_set_line_width(cr, 8);
    // Three waves on each side with radii 138, 166 and 194 and opacity 0.7, 0.5 and 0.3. Each wave
    // spans ±0.35 rad about angle 0 (right side) or pi (left side).
    for (int i = 1; i <= 3; ++i) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9 - i * 0.2);
        cairo_arc(cr, 335, 180, 110 + i * 28, -0.35, 0.35);
        cairo_stroke(cr);
        cairo_arc(cr, 335, 180, 110 + i * 28, M_PI - 0.35, M_PI + 0.35);
        cairo_stroke(cr);
    }
    // The drawing context is released first; the surface keeps the pixels for the PNG write.
    cairo_destroy(cr);
    std::string bytes;
    // cairo calls the callback with each chunk of PNG data, and the callback appends it to the
    // string passed as the closure.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

// The embedded local service, started once for the gallery run; it hosts the banner.
const std::string& bannerURL() {
    // Both statics are set up on the first call only. If the service fails to start, the URL stays
    // empty for the whole run, and later calls do not retry.
    static svc::LocalService service;
    static const std::string url = [] {
        if (!service.start()) return std::string();
        return service.putFile("notice-banner-interpretation.png", bannerPng());
    }();
    return url;
}

// A text with its color, the pair each template key holds.
Json value(const std::string& text, const std::string& color) { return Json{{"text", text}, {"color", color}}; }
Json link(const std::string& title) {
    // Link data for a card: a grey title plus the route and order the link carries.
    return Json{{"link_title", value(title, "#767977")}, {"route", "order/detail"}, {"orderId", "202612140031"}};
}

// Builds one notice item. Its time is now minus hoursAgo * 3600 seconds; for example, 1.9 hours is
// 6840 seconds ago. The link list defaults to null, and only the last notice passes one.
std::shared_ptr<KLNoticeMessageItem> notice(const std::string& tplId, Json tpl, Json linkData, bool showsTime,
                                            double hoursAgo, Json linkList = nullptr) {
    auto item = std::make_shared<KLNoticeMessageItem>();
    item->setTplId(tplId);
    item->setTplParamer(std::move(tpl));
    item->setLinkParamer(std::move(linkData));
    item->setTplLinkList(std::move(linkList));
    item->setTimeDisplayStatus(showsTime);
    item->setTime(fnd::Clock::now() - hoursAgo * 3600);
    return item;
}

// Six notices, ordered oldest to newest (30 h down to 0.5 h ago). Template "3" has no link data,
// templates "3" and "5" hide the time pill, and template "8" is drawn by the template 6 cell.
std::vector<std::shared_ptr<KLNoticeMessageItem>> notices() {
    const std::string black = "#121813", grey = "#767977", green = "#21D398", red = "#da4a4a";
    return {
        notice("1",
               Json{{"key_1", value("本周口译收入结算", black)},
                    {"key_2", value("¥1,280.00", black)},
                    {"key_3", value("结算金额", grey)},
                    {"key_4", value("¥128.00", green)},
                    {"key_5", value("平台奖励", grey)},
                    {"key_6", value("结算周期 12月07日 - 12月13日", black)}},
               link("查看结算明细"), true, 30),
        notice("2",
               Json{{"key_1", value(bannerURL(), black)},
                    {"key_2", value("泰语医疗口译专场培训", black)},
                    {"key_3", value("本周六 14:00 线上开讲，完成培训可获得医疗场景接单资格。", black)}},
               link("立即报名"), true, 5),
        notice("3",
               Json{{"key_1", value("资质审核通过", black)},
                    {"key_2", value("您提交的英语口译资质已通过审核，现在可以接听英语通话订单。", black)},
                    {"key_3", value("审核时间 2026-12-14 09:30", grey)}},
               nullptr, false, 4),
        notice("4",
               Json{{"key_1", value("订单已完成", black)},
                    {"key_2", value("您与客户的 32 分钟视频口译已结束，感谢您的专业服务。", black)}},
               link("查看订单"), true, 2),
        notice("5",
               Json{{"key_1", value("提现到账", black)},
                    {"key_2", value("¥2,000.00", black)},
                    {"key_3", value("提现至尾号 8831 的银行卡", grey)},
                    {"key_4", value("到账时间 2026-12-14 10:05", black)}},
               link("查看钱包"), false, 1.9),
        notice("8",
               Json{{"key_1", value("订单申诉结果", black)},
                    {"key_2", value("两笔订单的申诉已处理", black)},
                    {"key_3", value("经核实，通话中断由网络原因造成，订单费用已按实际时长结算。", grey)},
                    {"key_4", value("处理结果：申诉成立", red)},
                    {"key_link", Json::array()}},
               link("联系客服"), true, 0.5,
               Json::array({Json{{"link_title", value("订单 202612140031", black)}, {"route", "order/detail"}},
                            Json{{"link_title", value("订单 202612140047", black)}, {"route", "order/detail"}}})),
    };
}

// The page is its own table data source and delegate. Its items are built when the page is
// constructed.
class NoticeCardsPage : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<KLNoticeMessageItem>> items = notices();
    std::shared_ptr<ui::TableView> table;

    // Registers the six cell classes under identifiers that match the ones cellForRow builds from
    // each item's template id. Rows size themselves, with 100 as the estimate before a row is
    // measured.
    void viewDidLoad() override {
        setTitle("系统通知");
        view()->setBackgroundColor(gfx::Color::white());
        table = std::make_shared<ui::TableView>(view()->bounds());
        table->setRowHeight(ui::kTableViewAutomaticDimension);
        table->setEstimatedRowHeight(100);
        table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
        table->registerCellClass<KLMessageTemplate1Cell>("kKLMessageTemplate1CellIdentifier");
        table->registerCellClass<KLMessageTemplate2Cell>("kKLMessageTemplate2CellIdentifier");
        table->registerCellClass<KLMessageTemplate3Cell>("kKLMessageTemplate3CellIdentifier");
        table->registerCellClass<KLMessageTemplate4Cell>("kKLMessageTemplate4CellIdentifier");
        table->registerCellClass<KLMessageTemplate5Cell>("kKLMessageTemplate5CellIdentifier");
        table->registerCellClass<KLMessageTemplate6Cell>("kKLMessageTemplate6CellIdentifier");
        view()->addSubview(table);
        // shared_from_this needs the page to be owned by a shared_ptr, which make_shared in the
        // scene ensures. The cast gives the table a pointer typed as this page.
        auto self = std::static_pointer_cast<NoticeCardsPage>(shared_from_this());
        table->setDataSource(self);
        table->setDelegate(self);
    }
    // The list starts under the navigation bar, which lets the page show through.
    void viewDidLayoutSubviews() override {
        // Status bar height plus the 44 pt navigation bar.
        double top = KLStatusBarHeight() + 44;
        gfx::Rect b = view()->bounds();
        table->setFrame({0, top, b.width(), b.height() - top});
    }
    int64_t numberOfRows(ui::TableView&, int64_t) override { return static_cast<int64_t>(items.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        const auto& item = items[ip.row];
        // An item with no template id is drawn as template 1, and id "8" is mapped to the template
        // 6 cell. For example, "8" gives the identifier kKLMessageTemplate6CellIdentifier.
        std::string id = item->tplId().value_or("1") == "8" ? "6" : item->tplId().value_or("1");
        auto cell = std::static_pointer_cast<KLBaseMessageCell>(
            tv.dequeueReusableCell("kKLMessageTemplate" + id + "CellIdentifier", ip));
        cell->configMessageTypeItem(item);
        // Taps on the link-list rows are given an empty handler, so they do nothing.
        if (auto six = std::dynamic_pointer_cast<KLMessageTemplate6Cell>(cell))
            six->setTapLinkListViewBlock([](const std::shared_ptr<KLNoticeMessageItem>&, int64_t) {});
        return cell;
    }
};

// Shows the list, waits for card 2's picture, holds one row down and scrolls as asked.
void noticeCardsScene(SceneContext& ctx, bool toEnd) {
    auto page = std::make_shared<NoticeCardsPage>();
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    // page->table is read right after setRoot and relies on viewDidLoad having created it by then.
    auto table = page->table;
    table->layoutIfNeeded();
    // Scrolling to each row in turn makes the table measure it, so the final offset is based on
    // real row heights rather than the 100-point estimate.
    if (toEnd) {
        // Every row measured, then the last one brought to the bottom.
        for (int64_t r = 0; r < static_cast<int64_t>(page->items.size()); ++r)
            table->scrollToRow(ui::IndexPath::forRow(r, 0), ui::TableViewScrollPosition::Bottom, false);
    }
    table->layoutIfNeeded();
    // True when row 1 is not on screen or its picture view holds an image. The wait gives up after
    // 5.0 even if the picture never arrives, for example when the banner URL is empty.
    auto pictureShown = [&] {
        auto two = std::dynamic_pointer_cast<KLMessageTemplate2Cell>(table->cellForRow(ui::IndexPath::forRow(1, 0)));
        return !two || two->picView()->image() != nullptr;
    };
    fnd::RunLoop::main().runUntil(pictureShown, 5.0);
    // The held-down row: the card shows its pressed picture.
    int64_t held = toEnd ? 4 : 2;
    // Row 2 at the top of the list and row 4 at its end. The highlight is set without animation,
    // so the rendered frame already shows the pressed card.
    if (auto cell = table->cellForRow(ui::IndexPath::forRow(held, 0))) cell->setHighlighted(true, false);
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("notice-cards", [](SceneContext& ctx) { noticeCardsScene(ctx, false); });
APP_GALLERY_SCENE("notice-cards-end", [](SceneContext& ctx) { noticeCardsScene(ctx, true); });

}  // namespace
