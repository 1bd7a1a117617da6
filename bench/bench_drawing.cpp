// Drawing frames of two screens at 2x, the way the window host does (the layer
// compositor, which keeps each view's drawn content and the frame between frames): the
// conversation list (1,000 stored rows) and an open chat (200 stored text messages of
// both sides, its input bar and navigation bar). Three cases each: a frame after every
// view changed (each view's content new, the root's colour changed: the whole screen
// drawn again into the kept frame, every background's colour changed by a step so that
// no pixel is left as it was); a frame after one label changed; a frame of a scroll
// by 4 points (turning back at the ends). The same two frames drawn whole (the exact
// snapshot) are printed beside.
//
// And against the bare floor: a plain Cairo/Pango program drawing the same fills, scaled
// pictures and texts, read from the live view tree into a list (no view tree, no caches;
// read again before the one-label case, which on both sides changes the widest label of
// the topmost row): the whole screen; one label (its rectangle cleared and what lies there
// drawn, its text laid out); a 4-point scroll along the same path as the app's (the pixels
// the app moves, the table's less the opaque bars over its ends, moved by memmove; the strip
// uncovered drawn with the rows that lie there at that offset, read once from every row of
// the table, each text laid out when first drawn and kept). The ratios app / bare are printed
// per screen; the aims are 2x (whole screen), 3x (one label) and 2x (scroll).
// VS_BENCH_DRAWING_PNG=DIR writes each screen as it opened, and as each side's scroll left
// it (the app's beside the same screen drawn whole), to look at.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "DVMT_BaseChatController.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListCell.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "MLEmojiLabel.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kRows = 1000;
constexpr int kMessages = 200;
constexpr int64_t kChat = 42;
constexpr double kScale = 2;
// The share of the screen a frame drew again is printed as "drawn".
const int64_t kScreenPixels = int64_t(375 * kScale) * int64_t(812 * kScale);

std::string& benchDir() {
    static std::string dir;
    return dir;
}

// The bare floor's list of drawing, read from the live view tree.
struct Op {
    enum Kind { Fill, Picture, Text } kind = Fill;
    gfx::Rect rect, clip;  // screen points
    gfx::Rect reach;       // what it may touch: rect (with room for glyphs) within clip
    gfx::Color color;
    cairo_surface_t* image = nullptr;
    double imageW = 0, imageH = 0;
    bool pad = false;  // a piece of a stretchable picture: its edge pixels extend past it
    std::string text;
    PangoFontDescription* font = nullptr;
    int lines = 1;
};

struct Bare {
    std::vector<Op> ops;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
    gfx::Rect label;   // the label changed in the one-label case
    // The scroll case: the table's pixels that move (its frame, less the opaque bars drawn
    // over its ends); what lies beneath its rows (its own and its ancestors' backgrounds)
    // and over them; every row's drawing at content offset 0, with the text layouts kept
    // once made; the offset it starts from and the largest.
    gfx::Rect area;
    std::vector<Op> under, over, rows;
    std::vector<PangoLayout*> rowLayouts;
    // Each row's ops (rows[first, last)) and what they reach, by their top.
    struct Row {
        double top = 0, bottom = 0;
        size_t first = 0, last = 0;
    };
    std::vector<Row> rowIndex;
    double tallestRow = 0;
    double startY = 0, end = 0;
};

// One screen: its window (shown only while its cases run), the table that scrolls and
// the label that changes.
struct Scene {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> controller;
    std::shared_ptr<ui::TableView> table;
    std::unique_ptr<ui::LayerCompositor> compositor;
    Bare bare;
    bool bareMade = false;
    double startY = 0;  // the table's offset as the screen opened
};

// The screen as it opened, its scroll indicators faded (the clock is virtual): the whole
// screen and one-label cases, on either side, draw the same views and change the same
// label whatever case ran before.
void backToStart(Scene& s) {
    s.table->setContentOffset({0, s.startY}, false);
    s.window->layoutIfNeeded();
    fnd::Clock::advance(5);
    fnd::RunLoop::main().drain();
}

void setUpHome() {
    static bool done = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "vs-bench-drawing-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        benchDir() = made ? made : templ;
        fnd::AppHome::setRoot(benchDir());
        fnd::RunLoop::main().bindToCurrentThread();
        fnd::Clock::useVirtual();
        KLDatabaseManager::setBackgroundCheckDelay(-1);
        auto account = std::make_shared<KLAccount>();
        account->setUid(1);
        KLAccountManager::sharedAccountManager().setAccount(account);
        KLChatList rows;
        for (int i = 0; i < kRows; ++i) {
            auto r = std::make_shared<KLChatListItem>();
            r->setGroupId(i + 1);
            r->setContactId(5000 + i);
            r->setCategoryType(KLChatListCategoryChat);
            r->setNickname("客户 Customer " + std::to_string(i));
            r->setContent(std::string("这个对话的最后一条消息 the last message, ") + std::to_string(i));
            r->setLastMsgTime(1700000000 + i * 37 % 5000);
            r->setUnReadCount(i % 7);
            rows.push_back(r);
        }
        KLChatListDBHelper::insertChatListItems(rows);
        const char* texts[] = {"好的", "See you at 5, the meeting moved to Friday afternoon, room 3.",
                               "没问题，收到了，我们明天上午十点在会议室见面，请带上合同的复印件。", "Call me on 138 1234 5678",
                               "สวัสดีครับ ยินดีต้อนรับ", "OK"};
        KLMessageList messages;
        for (int i = 0; i < kMessages; ++i) {
            auto m = std::make_shared<KLMessageItem>();
            m->setChatId(kChat);
            const bool mine = i % 3 == 0;
            m->setFromId(mine ? 1 : 9000);
            m->setIsMyMsg(mine);
            m->setGuid("bench-" + std::to_string(i));
            m->setMsgid(10000 + i);
            m->setMsgTime(1700000000 + i * 45 + (i % 10 == 0 ? 3600 * i : 0));
            m->setViewed(true);
            m->setIsRead(true);
            m->setMsgType(KLMessageTypeText);
            m->setContent(std::string(texts[i % 6]));
            messages.push_back(m);
        }
        KLMessageDBHelper::insertMessages(messages);
        ui::resetForTesting();
        KLNavigationConfig::shared().apply();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        return true;
    }();
    (void)done;
}

Scene* gShown = nullptr;

void show(Scene& s) {
    if (gShown == &s) return;
    if (gShown) gShown->window->setHidden(true);
    s.window->setHidden(false);
    s.window->makeKeyAndVisible();
    s.window->layoutIfNeeded();
    gShown = &s;
}

Scene& listScene() {
    static Scene s = [] {
        setUpHome();
        Scene out;
        auto list = std::make_shared<KLChatListController>();
        out.controller = list;
        out.window = std::make_shared<ui::Window>();
        out.window->setRootViewController(std::make_shared<KLNavigationController>(list));
        out.window->makeKeyAndVisible();
        fnd::RunLoop::main().drain();
        list->initData();
        out.window->layoutIfNeeded();
        out.table = list->listTableView();
        out.startY = out.table->contentOffset().y;
        out.compositor = std::make_unique<ui::LayerCompositor>();
        return out;
    }();
    return s;
}

Scene& chatScene() {
    static Scene s = [] {
        setUpHome();
        Scene out;
        auto contact = std::make_shared<KLContactItem>();
        contact->setGroupId(kChat);
        contact->setContactId(9000);
        contact->setNickname(std::string("客户 Customer"));
        auto chat = std::make_shared<DVMT_BaseChatController>();
        chat->setAllowsSendVoice(true);
        chat->configCurrentChatViewControllerChatType(contact, 1);
        out.controller = chat;
        out.window = std::make_shared<ui::Window>();
        out.window->setRootViewController(std::make_shared<KLNavigationController>(chat));
        out.window->makeKeyAndVisible();
        ui::Application::shared().becomeActive();
        ui::ViewController::finishRunningTransitions();
        for (int i = 0; i < 6; ++i) {
            fnd::Clock::advance(0.1);
            fnd::RunLoop::main().drain();
        }
        out.window->layoutIfNeeded();
        for (int page = 0; page < 3; ++page) {
            const int64_t want = chat->mCurrenMsgNum + 20;
            chat->freshMoreMessages();
            fnd::RunLoop::main().runUntil([&] { return chat->mCurrenMsgNum >= want; }, 10.0);
        }
        fnd::RunLoop::main().drain();
        out.window->layoutIfNeeded();
        out.table = chat->messageTableView();
        // At the newest message, as a chat opens.
        out.table->setContentOffset(
            {0, std::max(0.0, out.table->contentSize().height - out.table->bounds().height())}, false);
        out.window->layoutIfNeeded();
        if (std::getenv("VS_BENCH_DRAWING_PNG"))
            std::fprintf(stderr, "chat: %lld messages, %zu visible cells, content height %.0f, table %s\n",
                         (long long)chat->mCurrenMsgNum, out.table->visibleCells().size(), out.table->contentSize().height,
                         out.table->isHidden() ? "hidden" : "shown");
        if (std::getenv("VS_BENCH_DRAWING_PNG"))
            std::fprintf(stderr, "table frame %.0f %.0f %.0f %.0f offset %.0f in window %d\n", out.table->frame().x(),
                         out.table->frame().y(), out.table->frame().width(), out.table->frame().height(),
                         out.table->contentOffset().y, out.table->window() != nullptr);
        out.startY = out.table->contentOffset().y;
        out.compositor = std::make_unique<ui::LayerCompositor>();
        return out;
    }();
    return s;
}

Scene& scene(int which) {
    Scene& s = which == 0 ? listScene() : chatScene();
    show(s);
    // VS_BENCH_DRAWING_PNG=DIR: each screen as it is drawn, to look at.
    static bool written[2] = {false, false};
    if (const char* dir = std::getenv("VS_BENCH_DRAWING_PNG"); dir && !written[which]) {
        written[which] = true;
        gfx::snapshotScreen(std::string(dir) + (which == 0 ? "/list.png" : "/chat.png"), NAN, kScale);
    }
    return s;
}

// A visible label inside the table with a text of its own (a row's name, a chat's bubble).
// The widest label with text wholly inside `within`, in `v`'s subtree. The widest, not the
// first: a cell's first label can be its time, whose text (and width) follows the clock that
// the other cases move on, so the app's side would change another label than the bare side
// draws from one repetition to the next.
void widestLabel(const std::shared_ptr<ui::View>& v, const gfx::Rect& within, std::shared_ptr<ui::Label>& best) {
    if (!v || v->isHidden() || v->alpha() < 0.01) return;
    if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && !l->text().empty()) {
        const gfx::Rect r = l->convertRectTo(l->bounds(), nullptr);
        if (within.intersection(r) == r && (!best || r.width() > best->bounds().width())) best = l;
    }
    for (const auto& sub : v->subviews()) widestLabel(sub, within, best);
}

// In the topmost visible cell that has one (visible cells come in no set order).
std::shared_ptr<ui::Label> someLabel(Scene& s) {
    const gfx::Rect area = s.table->convertRectTo(s.table->bounds(), nullptr);
    std::shared_ptr<ui::Label> chosen;
    double top = 0;
    for (auto& cell : s.table->visibleCells()) {
        std::shared_ptr<ui::Label> best;
        widestLabel(cell, area, best);
        if (!best) continue;
        const double y = cell->convertRectTo(cell->bounds(), nullptr).y();
        if (!chosen || y < top) chosen = best, top = y;
    }
    return chosen;
}

void markAll(ui::View& v) {
    v.setNeedsDisplay();
    for (const auto& sub : v.subviews())
        if (sub) markAll(*sub);
}

// Every view with a background, and its colour: the whole-screen case changes each of them
// by one step of blue, so that every pixel is drawn again (a colour change of the root alone
// is hidden under the opaque views above it, and content marked again changes no
// background: the app would draw only the views with content, where the bare side draws
// the whole screen).
std::vector<std::pair<std::shared_ptr<ui::View>, gfx::Color>> backgrounds(const std::shared_ptr<ui::View>& v) {
    std::vector<std::pair<std::shared_ptr<ui::View>, gfx::Color>> out;
    if (!v) return out;
    if (auto bg = v->backgroundColor(); bg && !bg->isClear()) out.emplace_back(v, *bg);
    for (const auto& sub : v->subviews())
        for (auto& e : backgrounds(sub)) out.push_back(std::move(e));
    return out;
}

void wholeScreen(benchmark::State& state, int which) {
    Scene& s = scene(which);
    backToStart(s);
    auto root = s.window->rootViewController()->view();
    const auto colour = root->backgroundColor();
    const auto coloured = backgrounds(s.window);
    s.compositor->composeScreen(NAN, kScale);
    int n = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        markAll(*s.window);
        const bool odd = n++ % 2;
        root->setBackgroundColor(odd ? gfx::Color::white() : gfx::Color::rgb(254, 254, 254));
        for (const auto& [view, c] : coloured) {
            gfx::Color nudged = c;
            nudged.b += c.b >= 0.5 ? -1.0 / 255 : 1.0 / 255;
            view->setBackgroundColor(odd ? c : nudged);
        }
        benchmark::DoNotOptimize(&s.compositor->composeScreen(NAN, kScale));
        pixels += s.compositor->pixelsDrawnLastFrame();
    }
    for (const auto& [view, c] : coloured) view->setBackgroundColor(c);
    root->setBackgroundColor(colour);
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

void oneLabel(benchmark::State& state, int which, bool layers) {
    Scene& s = scene(which);
    backToStart(s);
    auto label = someLabel(s);
    if (!label) return state.SkipWithError("no label");
    const std::string text = label->text();
    // The chat's bubbles lay out their own text (links and faces found in it).
    auto emoji = std::dynamic_pointer_cast<MLEmojiLabel>(label);
    auto setText = [&](const std::string& t) {
        if (emoji) emoji->setText(t);
        else label->setText(t);
    };
    s.compositor->composeScreen(NAN, kScale);
    int64_t pixels = 0;
    int n = 0;
    for (auto _ : state) {
        setText(text + (n++ % 2 ? "" : "1"));
        if (layers) benchmark::DoNotOptimize(&s.compositor->composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? s.compositor->pixelsDrawnLastFrame() : kScreenPixels;
    }
    setText(text);
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

void scrolling(benchmark::State& state, int which, bool layers) {
    Scene& s = scene(which);
    auto table = s.table;
    s.compositor->composeScreen(NAN, kScale);
    double y = table->contentOffset().y, step = 4;
    int64_t pixels = 0, surveyed = 0;
    for (auto _ : state) {
        const double end = table->contentSize().height - table->bounds().height();
        y += step;
        if (y > end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        table->setContentOffset({0, y}, false);
        s.window->layoutIfNeeded();
        if (layers) benchmark::DoNotOptimize(&s.compositor->composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? s.compositor->pixelsDrawnLastFrame() : kScreenPixels;
        if (layers) surveyed += int64_t(s.compositor->viewsSurveyedLastFrame());
    }
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
    // Views looked at again per frame (those placed where the scroll moved them are not).
    if (layers) state.counters["surveyed"] = double(surveyed) / double(std::max<int64_t>(1, state.iterations()));
    if (const char* dir = std::getenv("VS_BENCH_DRAWING_PNG"); dir && layers) {
        const std::string path = std::string(dir) + (which == 0 ? "/list" : "/chat") + "-scrolled.png";
        s.compositor->composeScreen(NAN, kScale).makeImage()->writePng(path);
        // Drawn whole, to compare: the kept frame must match it.
        gfx::snapshotScreen(std::string(dir) + (which == 0 ? "/list" : "/chat") + "-scrolled-exact.png", NAN, kScale);
        std::fprintf(stderr, "%s at %.0f\n", path.c_str(), y);
    }
}

// ---- The bare floor.

// `rowsOf`: a view whose subviews are left out; `split` is then where the ops drawn after it
// begin.
void collect(const ui::View& v, gfx::Rect clip, std::vector<Op>& ops, const ui::View* rowsOf = nullptr,
             size_t* split = nullptr) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    const gfx::Rect r = v.convertRectTo(v.bounds(), nullptr);
    if (v.clipsToBounds()) clip = clip.intersection(r);
    if (clip.width() <= 0 || clip.height() <= 0) return;
    auto make = [&](Op::Kind kind, gfx::Color color, double room) {
        Op op;
        op.kind = kind;
        op.rect = r;
        op.clip = clip;
        op.reach = r.inset({-room, -room, -room, -room}).intersection(clip);
        op.color = color;
        return op;
    };
    if (auto bg = v.backgroundColor(); bg && !bg->isClear()) ops.push_back(make(Op::Fill, *bg, 0));
    if (auto iv = dynamic_cast<const ui::ImageView*>(&v); iv && iv->image()) {
        const auto& image = *iv->image();
        if (image.isResizable()) {
            // A stretchable picture (a bubble) is drawn as its nine pieces, each from its own
            // part of the picture so that stretching does not pull in the pixels beside it:
            // the work the app is asked to do.
            for (const auto& slice : image.slices(r)) {
                if (slice.source.isEmpty() || slice.destination.isEmpty()) continue;
                Op op = make(Op::Picture, gfx::Color::clear(), 0);
                op.rect = slice.destination;
                op.reach = slice.destination.intersection(clip);
                op.image = cairo_surface_create_for_rectangle(image.surface(), slice.source.x() * image.scale(),
                                                             slice.source.y() * image.scale(),
                                                             slice.source.width() * image.scale(),
                                                             slice.source.height() * image.scale());
                op.imageW = slice.source.width() * image.scale();
                op.imageH = slice.source.height() * image.scale();
                op.pad = true;
                ops.push_back(op);
            }
        } else {
            Op op = make(Op::Picture, gfx::Color::clear(), 0);
            op.image = image.surface();
            op.imageW = cairo_image_surface_get_width(op.image);
            op.imageH = cairo_image_surface_get_height(op.image);
            ops.push_back(op);
        }
    }
    if (auto l = dynamic_cast<const ui::Label*>(&v); l && !l->text().empty()) {
        Op op = make(Op::Text, l->textColor(), l->font().size() * 0.5 + 2);
        op.text = l->text();
        op.font = l->font().newPangoDescription();
        op.lines = l->numberOfLines();
        ops.push_back(op);
    }
    if (&v == rowsOf) {
        if (split) *split = ops.size();
        return;
    }
    for (const auto& sub : v.subviews())
        if (sub) collect(*sub, clip, ops, rowsOf, split);
}

Bare& bare(int which) {
    Scene& s = scene(which);
    if (s.bareMade) return s.bare;
    s.bareMade = true;
    Bare& out = s.bare;
    backToStart(s);
    const gfx::Rect all = ui::Screen::main().bounds();
    collect(*s.window, all, out.ops);
    out.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(all.width() * kScale), int(all.height() * kScale));
    out.cr = cairo_create(out.surface);
    cairo_scale(out.cr, kScale, kScale);
    out.pango = pango_cairo_create_context(out.cr);
    pango_context_set_language(out.pango, pango_language_from_string("zh-cn"));
    if (auto l = someLabel(s)) out.label = l->convertRectTo(l->bounds(), nullptr);
    return out;
}

// Opaque views drawn after `table` (in drawing order, outside it) across its whole width at
// its top or bottom: what lies beneath them does not move.
void cutByBars(const ui::View& v, const ui::View& table, bool& after, gfx::Rect& area) {
    if (v.isHidden() || v.alpha() < 0.999) return;
    if (after) {
        const gfx::Rect r = v.convertRectTo(v.bounds(), nullptr);
        const auto bg = v.backgroundColor();
        if (bg && bg->a >= 1 && v.cornerRadius() <= 0 && r.minX() <= area.minX() && r.maxX() >= area.maxX()) {
            if (r.minY() <= area.minY() && r.maxY() > area.minY())
                area = {area.minX(), r.maxY(), area.width(), std::max(0.0, area.maxY() - r.maxY())};
            if (r.maxY() >= area.maxY() && r.minY() < area.maxY())
                area = {area.minX(), area.minY(), area.width(), std::max(0.0, r.minY() - area.minY())};
        }
    }
    if (&v == &table) {
        after = true;
        return;
    }
    for (const auto& sub : v.subviews())
        if (sub) cutByBars(*sub, table, after, area);
}

// What the scroll case draws: the screen around the rows as it opened, and every row of the
// table read once at content offset 0 (scrolled through by half a screen at a time), as a
// bare program that knows where its rows lie.
void collectRows(Scene& s, Bare& b) {
    ui::TableView& t = *s.table;
    backToStart(s);
    size_t split = 0;
    std::vector<Op> around;
    collect(*s.window, ui::Screen::main().bounds(), around, &t, &split);
    b.under.assign(around.begin(), around.begin() + std::ptrdiff_t(split));
    b.over.assign(around.begin() + std::ptrdiff_t(split), around.end());
    b.area = t.convertRectTo(t.bounds(), nullptr);
    bool after = false;
    cutByBars(*s.window, t, after, b.area);
    b.startY = s.startY;
    b.end = t.contentSize().height - t.bounds().height();
    const gfx::Rect anywhere{-1e6, -1e6, 2e6, 2e6};
    std::vector<double> seen;
    for (double y = 0;; y = std::min(b.end, y + t.bounds().height() / 2)) {
        t.setContentOffset({0, y}, false);
        s.window->layoutIfNeeded();
        for (const auto& cell : t.visibleCells()) {
            const double top = cell->frame().y();
            if (std::find(seen.begin(), seen.end(), top) != seen.end()) continue;
            seen.push_back(top);
            const size_t first = b.rows.size();
            collect(*cell, anywhere, b.rows);
            gfx::Rect reach;
            for (size_t i = first; i < b.rows.size(); ++i) {
                Op& op = b.rows[i];
                op.rect = op.rect.offset(0, y);
                op.clip = op.clip.offset(0, y);
                op.reach = op.reach.offset(0, y);
                reach = i == first ? op.reach : reach.unionWith(op.reach);
                // The row's picture outlives the cell, which is used again for other rows.
                if (op.image && !op.pad) cairo_surface_reference(op.image);
            }
            if (b.rows.size() > first) b.rowIndex.push_back({reach.minY(), reach.maxY(), first, b.rows.size()});
        }
        if (y >= b.end) break;
    }
    std::sort(b.rowIndex.begin(), b.rowIndex.end(), [](const auto& a, const auto& c) { return a.top < c.top; });
    for (const auto& r : b.rowIndex) b.tallestRow = std::max(b.tallestRow, r.bottom - r.top);
    b.rowLayouts.assign(b.rows.size(), nullptr);
    backToStart(s);
}

// `kept`: where the text's layout is kept once made (the scroll case), or null (laid out
// each time).
void drawOp(Bare& b, const Op& op, PangoLayout** kept = nullptr) {
    cairo_t* cr = b.cr;
    cairo_save(cr);
    cairo_rectangle(cr, op.clip.x(), op.clip.y(), op.clip.width(), op.clip.height());
    cairo_clip(cr);
    switch (op.kind) {
    case Op::Fill:
        cairo_set_source_rgba(cr, op.color.r, op.color.g, op.color.b, op.color.a);
        cairo_rectangle(cr, op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height());
        cairo_fill(cr);
        break;
    case Op::Picture:
        cairo_translate(cr, op.rect.x(), op.rect.y());
        cairo_scale(cr, op.rect.width() / op.imageW, op.rect.height() / op.imageH);
        cairo_set_source_surface(cr, op.image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        if (op.pad) {
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, 0, 0, op.imageW, op.imageH);
            cairo_clip(cr);
        }
        cairo_paint(cr);
        break;
    case Op::Text: {
        PangoLayout* layout = kept ? *kept : nullptr;
        if (!layout) {
            layout = pango_layout_new(b.pango);
            pango_layout_set_font_description(layout, op.font);
            pango_layout_set_text(layout, op.text.c_str(), int(op.text.size()));
            pango_layout_set_width(layout, int(op.rect.width() * PANGO_SCALE));
            if (op.lines == 1) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            if (kept) *kept = layout;
        }
        cairo_set_source_rgba(cr, op.color.r, op.color.g, op.color.b, op.color.a);
        cairo_move_to(cr, op.rect.x(), op.rect.y());
        pango_cairo_show_layout(cr, layout);
        if (!kept) g_object_unref(layout);
        break;
    }
    }
    cairo_restore(cr);
}

// Only what can touch `area` is drawn, as a bare program that knows where things lie would.
void drawBare(Bare& b, const gfx::Rect& area) {
    for (const auto& op : b.ops)
        if (op.reach.intersects(area)) drawOp(b, op);
    cairo_surface_flush(b.surface);
}

void wholeScreenBare(benchmark::State& state, int which) {
    Bare& b = bare(which);
    const gfx::Rect all = ui::Screen::main().bounds();
    for (auto _ : state) {
        cairo_save(b.cr);
        cairo_set_source_rgb(b.cr, 0, 0, 0);
        cairo_paint(b.cr);
        cairo_restore(b.cr);
        drawBare(b, all);
    }
    state.counters["ops"] = double(b.ops.size());
}

// The screen's drawing steps and the changed label taken again as the screen is now: the
// list can show other rows after the other cases have run (their clock and scrolling), and
// the app's side changes the label it finds then.
void collectAgain(Scene& s, Bare& b) {
    for (Op& op : b.ops) {
        if (op.pad && op.image) cairo_surface_destroy(op.image);
        if (op.font) pango_font_description_free(op.font);
    }
    b.ops.clear();
    backToStart(s);
    collect(*s.window, ui::Screen::main().bounds(), b.ops);
    if (auto l = someLabel(s)) b.label = l->convertRectTo(l->bounds(), nullptr);
}

void oneLabelBare(benchmark::State& state, int which) {
    Bare& b = bare(which);
    collectAgain(scene(which), b);
    for (auto _ : state) {
        cairo_save(b.cr);
        cairo_rectangle(b.cr, b.label.x(), b.label.y(), b.label.width(), b.label.height());
        cairo_clip(b.cr);
        drawBare(b, b.label);
        cairo_restore(b.cr);
    }
}

// The same scroll as the app's: 4 points at a time from where the screen opened, turning
// back at the ends. The pixels move within the area, then the strip uncovered is drawn:
// the backgrounds beneath, the rows that reach it (their texts laid out once, when first
// drawn), what lies over them.
void scrollBare(benchmark::State& state, int which) {
    Bare& b = bare(which);
    if (b.rows.empty()) collectRows(scene(which), b);
    const int dy = int(4 * kScale);
    unsigned char* data = cairo_image_surface_get_data(b.surface);
    const int stride = cairo_image_surface_get_stride(b.surface);
    const int x0 = int(std::lround(b.area.minX() * kScale)), x1 = int(std::lround(b.area.maxX() * kScale));
    const int y0 = int(std::lround(b.area.minY() * kScale)), y1 = int(std::lround(b.area.maxY() * kScale));
    const size_t bytes = size_t(x1 - x0) * 4;
    auto row = [&](int y) { return data + size_t(y) * stride + size_t(x0) * 4; };
    double y = b.startY, step = 4;
    for (auto _ : state) {
        y += step;
        if (y > b.end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        cairo_surface_flush(b.surface);
        if (step > 0)
            for (int r = y0; r < y1 - dy; ++r) std::memmove(row(r), row(r + dy), bytes);
        else
            for (int r = y1 - 1; r >= y0 + dy; --r) std::memmove(row(r), row(r - dy), bytes);
        cairo_surface_mark_dirty(b.surface);
        const gfx::Rect strip{b.area.minX(), step > 0 ? b.area.maxY() - 4 : b.area.minY(), b.area.width(), 4};
        cairo_save(b.cr);
        cairo_rectangle(b.cr, strip.x(), strip.y(), strip.width(), strip.height());
        cairo_clip(b.cr);
        for (const auto& op : b.under)
            if (op.reach.intersects(strip)) drawOp(b, op);
        const gfx::Rect inRows = strip.offset(0, y);
        cairo_save(b.cr);
        cairo_translate(b.cr, 0, -y);
        auto row = std::partition_point(b.rowIndex.begin(), b.rowIndex.end(), [&](const auto& r) {
            return r.top < inRows.minY() - b.tallestRow;
        });
        for (; row != b.rowIndex.end() && row->top < inRows.maxY(); ++row)
            for (size_t i = row->first; i < row->last; ++i)
                if (b.rows[i].reach.intersects(inRows)) drawOp(b, b.rows[i], &b.rowLayouts[i]);
        cairo_restore(b.cr);
        for (const auto& op : b.over)
            if (op.reach.intersects(strip)) drawOp(b, op);
        cairo_restore(b.cr);
        cairo_surface_flush(b.surface);
    }
    state.counters["rows"] = double(b.rows.size());
    if (const char* dir = std::getenv("VS_BENCH_DRAWING_PNG")) {
        const std::string path = std::string(dir) + (which == 0 ? "/list" : "/chat") + "-scrolled-bare.png";
        cairo_surface_write_to_png(b.surface, path.c_str());
        std::fprintf(stderr, "%s at %.0f; area %.1f %.1f %.1f %.1f, %zu row steps\n", path.c_str(), y, b.area.x(),
                     b.area.y(), b.area.width(), b.area.height(), b.rows.size());
    }
}

#define SCREEN_CASES(Name, which)                                                                               \
    void BM_##Name##_WholeScreen_Layers(benchmark::State& s) { wholeScreen(s, which); }                        \
    void BM_##Name##_WholeScreen_Bare(benchmark::State& s) { wholeScreenBare(s, which); }                      \
    void BM_##Name##_OneLabelChanged_Layers(benchmark::State& s) { oneLabel(s, which, true); }                 \
    void BM_##Name##_OneLabelChanged_Whole(benchmark::State& s) { oneLabel(s, which, false); }                 \
    void BM_##Name##_OneLabelChanged_Bare(benchmark::State& s) { oneLabelBare(s, which); }                     \
    void BM_##Name##_ScrollFrame_Layers(benchmark::State& s) { scrolling(s, which, true); }                    \
    void BM_##Name##_ScrollFrame_Whole(benchmark::State& s) { scrolling(s, which, false); }                    \
    void BM_##Name##_ScrollFrame_Bare(benchmark::State& s) { scrollBare(s, which); }                           \
    BENCHMARK(BM_##Name##_WholeScreen_Layers)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK(BM_##Name##_WholeScreen_Bare)->Unit(benchmark::kMillisecond);                                     \
    BENCHMARK(BM_##Name##_OneLabelChanged_Layers)->Unit(benchmark::kMillisecond);                               \
    BENCHMARK(BM_##Name##_OneLabelChanged_Whole)->Unit(benchmark::kMillisecond);                                \
    BENCHMARK(BM_##Name##_OneLabelChanged_Bare)->Unit(benchmark::kMillisecond);                                 \
    BENCHMARK(BM_##Name##_ScrollFrame_Layers)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK(BM_##Name##_ScrollFrame_Whole)->Unit(benchmark::kMillisecond);                                    \
    BENCHMARK(BM_##Name##_ScrollFrame_Bare)->Unit(benchmark::kMillisecond);

SCREEN_CASES(List, 0)
SCREEN_CASES(Chat, 1)

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Aim {
        const char* kind;
        double most;
    };
    for (const char* name : {"List", "Chat"}) {
        const std::string pre = std::string("BM_") + name + "_";
        for (const char* kind : {"OneLabelChanged", "ScrollFrame"}) {
            const double layers = reporter.nanos(pre + kind + "_Layers");
            const double whole = reporter.nanos(pre + kind + "_Whole");
            if (layers > 0 && whole > 0)
                std::printf("%s %-16s layers %.3f ms per frame, whole redraw %.3f ms (%.1fx less)\n", name, kind,
                            layers / 1e6, whole / 1e6, whole / layers);
        }
    }
    for (const char* name : {"List", "Chat"})
        for (const Aim& aim : {Aim{"WholeScreen", 2}, Aim{"OneLabelChanged", 3}, Aim{"ScrollFrame", 2}})
            reporter.printRatio(std::string(name) + " " + aim.kind,
                                "app / bare (aim <= " + std::to_string(int(aim.most)) + "x)",
                                std::string("BM_") + name + "_" + aim.kind + "_Layers",
                                std::string("BM_") + name + "_" + aim.kind + "_Bare");
    benchmark::Shutdown();
    gShown = nullptr;
    for (Scene* s : {&listScene(), &chatScene()}) {
        s->compositor.reset();
        s->window.reset();
        s->controller.reset();
    }
    ui::resetForTesting();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    if (!benchDir().empty()) std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
