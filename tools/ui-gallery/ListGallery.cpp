/*
 * Builds five sample screens (a chat table, a grouped settings list, an icon grid, a text-input
 * page and a web page) and renders each one on every device profile to a PNG. Each screen is a
 * Screenshot record. Its build function runs from the Page's viewDidLoad, and its optional shown
 * hook runs after the first layout pass. renderAll resets the UI and input state before each
 * screen, hosts the page in a NavigationController inside a fresh key window, drains the main run
 * loop, lays out and then snapshots. Data sources are pushed onto Page::keep so they stay alive
 * with the page.
 */
#include "ListGallery.h"

#include "GalleryPage.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "foundation/RunLoop.h"
#include "graphics/TextLayout.h"
#include "ui/Animation.h"
#include "ui/CollectionView.h"
#include "ui/InputTesting.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace ui::listgallery {

namespace {

using gallery::kGreen;
using gallery::kGrey;
using gallery::kPage;
using gallery::kText;
using gallery::Page;
using gallery::top;
// Incoming bubbles are white and the user's own bubbles are light green.
const gfx::Color kBubbleIn = gfx::Color::white();
const gfx::Color kBubbleOut = gfx::Color::rgb(149, 236, 105);

// Reflects the profile that renderAll sets before building, so every builder sizes its views to
// the current device.
gfx::Size screenSize() { return Screen::main().bounds().size; }

// ---------------------------------------------------------------- table

const std::vector<std::string>& sampleTexts() {
    // Ten texts that mix scripts, emoji and lengths so the rows wrap to different heights;
    // ChatRows cycles through them by row index.
    static const std::vector<std::string> texts{
        "您好，请问现在可以开始翻译吗？",
        "Sure, I'm ready. Please go ahead.",
        "สวัสดีครับ ขอบคุณที่รอครับ 🙏",
        "我们明天上午十点在酒店大堂见面，请带上护照和预订确认单。如果有任何变化，请提前告诉我。",
        "OK 👍",
        "The meeting has been moved to 3 pm. Could you confirm the address of the new venue and whether parking is available?",
        "好的，收到！",
        "ราคานี้รวมภาษีแล้วหรือยังครับ ถ้ายังไม่รวม ทั้งหมดเป็นเท่าไหร่",
        "会议 meeting การประชุม ✅",
        "请稍等，我帮您问一下前台。",
    };
    return texts;
}

// Chat-bubble cell: an avatar square and a rounded bubble holding a multi-line label, mirrored to
// the right side for the user's own messages. Its static measuring helpers are also used by
// ChatRows::heightForRow, so the reserved row height and the laid-out bubble come from the same
// measurement.
class BubbleCell : public TableViewCell {
public:
    // In points: font size, horizontal and vertical padding inside the bubble, margin around the
    // row, and avatar side.
    static constexpr double kFont = 16, kPadX = 12, kPadY = 10, kMargin = 10, kAvatar = 36;
    BubbleCell(TableViewCellStyle style, const std::string& id) : TableViewCell(style, id) {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        avatar_ = View::make(gfx::Rect{0, 0, kAvatar, kAvatar});
        avatar_->setCornerRadius(6);
        bubble_ = View::make();
        bubble_->setCornerRadius(8);
        label_ = std::make_shared<Label>();
        label_->setFont(gfx::Font::systemFont(kFont));
        label_->setTextColor(kText);
        label_->setNumberOfLines(0);
        contentView()->addSubview(avatar_);
        contentView()->addSubview(bubble_);
        bubble_->addSubview(label_);
    }
    // Text wraps at 62% of the width, e.g. a 375-point row wraps text at 232.5 points.
    static double maxTextWidth(double width) { return width * 0.62; }
    static gfx::Size textSize(const std::string& text, double width) {
        gfx::TextAttributes a;
        a.font = gfx::Font::systemFont(kFont);
        gfx::Size s = gfx::TextLayout::measure(gfx::AttributedString(text, a), maxTextWidth(width));
        // Rounded up to whole points, so the label, the bubble and heightFor all work from the
        // same integral size.
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    static double heightFor(const std::string& text, double width) {
        // A row is at least as tall as the avatar plus margins. If the text measures 20 high, that
        // gives max(36, 20 + 20) + 20 = 60; a taller text grows the row with it.
        return std::max(kAvatar, textSize(text, width).height + 2 * kPadY) + 2 * kMargin;
    }
    // Stores the text and side for layoutSubviews and marks layout as needed, because a reused
    // cell may still be laid out for a different message.
    void configure(const std::string& text, bool mine) {
        text_ = text;
        mine_ = mine;
        label_->setText(text);
        bubble_->setBackgroundColor(mine ? kBubbleOut : kBubbleIn);
        avatar_->setBackgroundColor(mine ? kGreen : gfx::Color::rgb(120, 160, 230));
        setNeedsLayout();
    }
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        double w = bounds().width();
        // Measures again with the cell's own width, so the bubble fits the same wrapping that
        // heightFor assumed from the table width.
        gfx::Size s = textSize(text_, w);
        double bw = s.width + 2 * kPadX, bh = s.height + 2 * kPadY;
        if (mine_) {
            avatar_->setFrame({w - kMargin - kAvatar, kMargin, kAvatar, kAvatar});
            // The bubble ends 8 points left of the avatar: its x is w - 10 - 36 - 8 - bw.
            bubble_->setFrame({w - kMargin - kAvatar - 8 - bw, kMargin, bw, bh});
        } else {
            avatar_->setFrame({kMargin, kMargin, kAvatar, kAvatar});
            bubble_->setFrame({kMargin + kAvatar + 8, kMargin, bw, bh});
        }
        // In the bubble's coordinates, inset by the padding on each side.
        label_->setFrame({kPadX, kPadY, s.width, s.height});
    }

private:
    std::shared_ptr<View> avatar_, bubble_;
    std::shared_ptr<Label> label_;
    std::string text_;
    bool mine_ = false;
};

class ChatRows : public TableViewDataSource, public TableViewDelegate {
public:
    // A fixed 50 rows; buildTable scrolls to the last of them, row 49.
    int64_t numberOfRows(TableView&, int64_t) override { return 50; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& ip) override {
        // The "bubble" factory registered in buildTable makes BubbleCells, which is what keeps
        // this static cast valid.
        auto cell = std::static_pointer_cast<BubbleCell>(tv.dequeueReusableCell("bubble", ip));
        // Rows 1, 4, 7 and so on (row % 3 == 1) are drawn as the user's own messages.
        cell->configure(text(ip.row), ip.row % 3 == 1);
        return cell;
    }
    std::optional<double> heightForRow(TableView& tv, const IndexPath& ip) override {
        return BubbleCell::heightFor(text(ip.row), tv.bounds().width());
    }
    static std::string text(int64_t row) {
        const auto& t = sampleTexts();
        // Rows are numbered from 1 and wrap around the sample list, e.g. row 12 shows "13. "
        // followed by sampleTexts()[2].
        return std::to_string(row + 1) + ". " + t[static_cast<size_t>(row) % t.size()];
    }
};

void buildTable(Page& page, View& v) {
    gfx::Size s = screenSize();
    auto table = std::make_shared<TableView>(gfx::Rect{0, top(), s.width, s.height - top()});
    table->setBackgroundColor(gfx::Color::rgb(237, 237, 237));
    table->setSeparatorStyle(TableViewSeparatorStyle::None);
    // A bottom inset equal to the profile's bottom safe area lets the last row scroll clear of
    // that area.
    table->setContentInset({0, 0, Screen::main().profile().safeAreaInsets.bottom, 0});
    table->registerCell("bubble", [](const std::string& id) {
        return std::make_shared<BubbleCell>(TableViewCellStyle::Default, id);
    });
    auto rows = std::make_shared<ChatRows>();
    // The page owns the data source so it outlives this function.
    page.keep.push_back(rows);
    table->setDataSource(rows);
    table->setDelegate(rows);
    v.addSubview(table);
    // Reloads before scrolling so that row 49 exists when it is scrolled to.
    table->reloadData();
    // Shows the end of the conversation, without animation.
    table->scrollToRow({0, 49}, TableViewScrollPosition::Bottom, false);
}

// ---------------------------------------------------------------- sections

// The settings list: grouped sections with headers, one row selected.
class SettingsRows : public TableViewDataSource, public TableViewDelegate {
public:
    int64_t numberOfSections(TableView&) override { return 3; }
    // Sections 0 and 2 have two rows and section 1 has four; the titles and details tables below
    // are indexed by [section][row] and must match these counts.
    int64_t numberOfRows(TableView&, int64_t section) override { return section == 1 ? 4 : 2; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, const IndexPath& ip) override {
        // Slots beyond each section's row count stay null; they are not reached while numberOfRows
        // limits the rows.
        static const char* titles[3][4] = {{"个人资料 Profile", "语言 Language · ภาษา"},
                                           {"接单设置", "通知 Notifications", "通话音量", "清除缓存 Clear cache"},
                                           {"关于 Vesparin", "退出登录"}};
        static const char* details[3][4] = {{"", "中文 · ไทย"}, {"已开启", "", "70%", "23.5 MB"}, {"1.0", ""}};
        auto cell = tv.dequeueReusableCell("setting", ip);
        cell->setBackgroundColor(gfx::Color::white());
        cell->textLabel()->setText(titles[ip.section][ip.row]);
        cell->textLabel()->setFont(gfx::Font::systemFont(16));
        cell->detailTextLabel()->setText(details[ip.section][ip.row]);
        // Every row except the second one in the last section shows a disclosure indicator.
        cell->setAccessoryType(ip.section == 2 && ip.row == 1 ? TableViewCellAccessoryType::None
                                                              : TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, const IndexPath&) override { return 50.0; }
    std::optional<double> heightForHeader(TableView&, int64_t) override { return 36.0; }
    std::shared_ptr<View> viewForHeader(TableView& tv, int64_t section) override {
        static const char* headers[] = {"账号 ACCOUNT", "服务 SERVICE · บริการ", "其他 OTHER"};
        // A new header view is built on each call, at the table's width and with the 36-point
        // height from heightForHeader.
        auto header = View::make(gfx::Rect{0, 0, tv.bounds().width(), 36});
        auto label = Label::withText(headers[section], gfx::Font::systemFont(13), kGrey);
        label->setFrame({16, 14, tv.bounds().width() - 32, 18});
        header->addSubview(label);
        return header;
    }
};

void buildSections(Page& page, View& v) {
    gfx::Size s = screenSize();
    auto table = std::make_shared<TableView>(gfx::Rect{0, top(), s.width, s.height - top()}, TableViewStyle::Grouped);
    table->setBackgroundColor(kPage);
    table->registerCell("setting", [](const std::string& id) {
        // Value1-style cells, whose detailTextLabel cellForRow fills.
        return std::make_shared<TableViewCell>(TableViewCellStyle::Value1, id);
    });
    auto rows = std::make_shared<SettingsRows>();
    page.keep.push_back(rows);
    table->setDataSource(rows);
    table->setDelegate(rows);
    v.addSubview(table);
    table->reloadData();
    // Marks the second row of section 1 as selected, without animation or scrolling.
    table->selectRow(IndexPath{1, 1}, false, TableViewScrollPosition::None);
}

// ---------------------------------------------------------------- collection

class GridItems : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int64_t numberOfSections(CollectionView&) override { return 2; }
    // Section 0 has 8 items and section 1 has 10; titles are chosen by row % 10, so both sections
    // start from the first title.
    int64_t numberOfItems(CollectionView&, int64_t section) override { return section == 0 ? 8 : 10; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, const IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("item", ip);
        static const char* titles[] = {"照片", "拍摄", "文件", "位置", "通话", "收藏", "名片", "红包", "转账", "投票"};
        cell->contentView()->setBackgroundColor(gfx::Color::white());
        cell->contentView()->setCornerRadius(10);
        std::shared_ptr<Label> label;
        // A fresh cell has no subviews, so a label is added. A reused cell already holds that
        // label as its first subview, so it is reused instead of stacking another label.
        if (cell->contentView()->subviews().empty()) {
            label = std::make_shared<Label>();
            label->setFont(gfx::Font::systemFont(13));
            label->setTextColor(kText);
            label->setTextAlignment(gfx::TextAlignment::Center);
            cell->contentView()->addSubview(label);
        } else {
            label = std::static_pointer_cast<Label>(cell->contentView()->subviews().front());
        }
        label->setText(titles[ip.row % 10]);
        // The label is a 20-point strip whose top is 26 points above the cell's bottom edge.
        label->setFrame({0, cell->bounds().height() - 26, cell->bounds().width(), 20});
        return cell;
    }
    std::optional<gfx::Size> referenceSizeForHeader(CollectionView& cv, int64_t) override {
        // A 16-point header strip for each section, which separates the two groups.
        return gfx::Size{cv.bounds().width(), 16};
    }
};

void buildCollection(Page& page, View& v) {
    gfx::Size s = screenSize();
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    // Four columns: the width minus two 20-point side insets and three 15-point gaps, divided by
    // four and floored; e.g. 375 gives floor(290 / 4) = 72.
    double item = std::floor((s.width - 2 * 20 - 3 * 15) / 4);
    layout->itemSize = {item, item};
    layout->minimumInteritemSpacing = 15;
    layout->minimumLineSpacing = 15;
    // The 20-point sides match the width formula above.
    layout->sectionInset = {15, 20, 15, 20};
    auto cv = std::make_shared<CollectionView>(gfx::Rect{0, top(), s.width, s.height - top()}, layout);
    cv->setBackgroundColor(kPage);
    cv->registerCell("item", [](const std::string&) { return std::make_shared<CollectionViewCell>(); });
    auto items = std::make_shared<GridItems>();
    page.keep.push_back(items);
    cv->setDataSource(items);
    cv->setDelegate(items);
    v.addSubview(cv);
    cv->reloadData();
}

// ---------------------------------------------------------------- text input

constexpr int64_t kInputTag = 77;

// Stacks a link line, an empty phone field, a filled phone field and a chat input from top to
// bottom. The chat input is found again by tag in typeIntoInput.
void buildTextInput(Page& page, View& v) {
    (void)page;
    gfx::Size s = screenSize();
    double y = top() + 16;
    // The sign-in page's agreement line: two links in a fixed text view.
    auto agreement = std::make_shared<TextView>(gfx::Rect{20, y, s.width - 40, 40});
    agreement->setEditable(false);
    agreement->setScrollEnabled(false);
    agreement->setTextContainerInset({});
    agreement->setLineFragmentPadding(0);
    // Read-only, not scrolling, with no inset, no padding and no background, so the text starts at
    // the frame's edge the way a label's would.
    agreement->setBackgroundColor(std::nullopt);
    std::string line = "登录即同意《用户协议》与《隐私协议》 Terms of Service · ข้อตกลง";
    gfx::TextAttributes base;
    base.font = gfx::Font::systemFont(13);
    base.foregroundColor = gfx::Color::rgb(102, 102, 102);
    gfx::AttributedString text(line, base);
    auto linkAt = [&](const std::string& word, const std::string& value) {
        // find returns a UTF-8 byte offset; the attribute range is counted in UTF-16 units, so
        // both the start and the length are converted.
        size_t at = text.utf16Index(line.find(word));
        gfx::TextAttributes l;
        l.link = value;
        text.addAttributes(l, {at, gfx::utf16Length(word)});
    };
    linkAt("用户协议", "userProtocol");
    linkAt("隐私协议", "privateProtocol");
    agreement->setAttributedText(text);
    gfx::TextAttributes linkLook;
    linkLook.foregroundColor = gfx::Color::rgb(89, 107, 145);
    // Linked words are drawn in this colour instead of the grey used for the rest of the line.
    agreement->setLinkTextAttributes(linkLook);
    v.addSubview(agreement);
    // Each row moves y down by its height plus a gap, e.g. 40 + 8 here.
    y += 48;

    auto field = std::make_shared<TextField>(gfx::Rect{20, y, s.width - 40, 40});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("输入手机号 Phone number");
    v.addSubview(field);
    y += 50;
    auto filled = std::make_shared<TextField>(gfx::Rect{20, y, s.width - 40, 40});
    filled->setBorderStyle(TextBorderStyle::RoundedRect);
    // The clear button shows even when the field is not being edited.
    filled->setClearButtonMode(TextFieldViewMode::Always);
    filled->setText("138 1234 5678");
    v.addSubview(filled);
    y += 56;

    // The chat input: typed text, an emoji and composing text, with the keyboard up.
    auto input = std::make_shared<TextView>(gfx::Rect{20, y, s.width - 40, 120});
    input->setFont(gfx::Font::systemFont(16));
    input->setCornerRadius(8);
    input->setBorderWidth(0.5);
    input->setBorderColor(gfx::Color::rgb(216, 216, 216));
    // The tag is the only link between this view and typeIntoInput.
    input->setTag(kInputTag);
    v.addSubview(input);
}

// Once the page is on screen: the input takes the keyboard and gets typed into.
void typeIntoInput(Page& page) {
    // Returns without typing if the input is missing or cannot become first responder, so the keys
    // never go to another view.
    auto input = std::dynamic_pointer_cast<TextView>(page.view()->viewWithTag(kInputTag));
    if (!input || !input->becomeFirstResponder()) return;
    // Mixes scripts, an emoji, a URL and a newline in the typed text.
    Keyboard::shared().type("你好，Hello สวัสดี 😀 see you at https://example.com tomorrow\n明天见，");
    // Left as unconfirmed composing text.
    Keyboard::shared().setMarked("shi jie");  // the window draws the keyboard with its composing bar
}

// ---------------------------------------------------------------- web page

void buildWeb(Page& page, View& v) {
    (void)page;
    gfx::Size s = screenSize();
    auto web = std::make_shared<WebView>(gfx::Rect{0, top(), s.width, s.height - top()});
    v.addSubview(web);
    net::HttpRequest request;
    request.url = "https://service.example.com/h5/agreement?lang=zh";
    // The request carries a sample Cookie header.
    request.setHeader("Cookie", "kl_plinth_login_sid=example");
    web->load(request);
    // Drives the load's stages by hand and in order: progress, commit, title and finish.
    web->simulateProgress(0.6);
    web->simulateCommit();
    web->simulateTitle("用户协议 User Agreement ข้อตกลงการใช้งาน");
    web->simulateFinish();
    // The page controller's thin progress bar, part-way.
    auto bar = View::make(gfx::Rect{0, top(), s.width * 0.6, 2});
    bar->setBackgroundColor(kGreen);
    v.addSubview(bar);
}

// One sample screen: the name used in the file name, the content builder, the navigation title,
// and an optional hook run once the page has been laid out.
struct Screenshot {
    std::string name;
    std::function<void(Page&, View&)> build;
    std::string title;
    std::function<void(Page&)> shown;
};

// Both screenNames and the render loop follow this order.
std::vector<Screenshot> screens() {
    return {
        {"table", buildTable, "客户 Customer", nullptr},
        {"sections", buildSections, "设置 Settings", nullptr},
        {"collection", buildCollection, "更多 More", nullptr},
        {"text-input", buildTextInput, "登录 Sign in", typeIntoInput},
        {"web", buildWeb, "用户协议", nullptr},
    };
}

}  // namespace

std::vector<std::string> screenNames() {
    std::vector<std::string> out;
    for (auto& s : screens()) out.push_back(s.name);
    return out;
}

gallery::Result renderAll(const std::string& outDir, const std::vector<DeviceProfile>& profiles) {
    gallery::Result result;
    std::error_code ec;
    // The error_code overload does not throw. If the folder cannot be made, the snapshots fail and
    // end up in failedFiles.
    std::filesystem::create_directories(outDir, ec);
    for (auto& profile : profiles) {
        for (auto& screen : screens()) {
            // Resets before every screen so nothing, the keyboard included, carries over from the
            // previous one.
            resetForTesting();
            resetInputForTesting();
            // The profile is set before anything is built, so screenSize() and top() read the
            // current device.
            Screen::main().setProfile(profile);
            auto window = std::make_shared<Window>();
            window->setBackgroundColor(gfx::Color::white());
            window->makeKeyAndVisible();
            auto page = std::make_shared<Page>(screen.title, screen.build);
            auto nav = std::make_shared<NavigationController>(page);
            // The changes go to a local copy of the appearance that is applied to this bar.
            auto look = NavigationBar::appearance();
            look.barTintColor = gfx::Color::white();
            look.titleTextAttributes.color = kText;
            look.tintColor = kText;
            nav->navigationBar()->setLook(look);
            window->setRootViewController(nav);
            // Draining runs viewDidLoad and any queued work; the layout pass then gives the views
            // their frames before anything is drawn.
            fnd::RunLoop::main().drain();
            window->runLayoutPass();
            // After the hook, another drain and layout pass so the keyboard and the typed text
            // show in the snapshot.
            if (screen.shown) {
                screen.shown(*page);
                fnd::RunLoop::main().drain();
                window->runLayoutPass();
            }
            std::string path = outDir + "/" + profile.name + "-" + screen.name + ".png";
            gfx::SnapshotReport report;
            // A successful write is added to files and a failed one to failedFiles.
            if (gfx::snapshotScreen(path, mediaTime(), 2, &report)) result.files.push_back(path);
            else result.failedFiles.push_back(path);
            // Each missing-glyph text is prefixed with the profile name, so identical texts from
            // different devices stay distinguishable.
            for (auto& t : report.missingGlyphTexts) result.missingGlyphTexts.push_back(profile.name + ": " + t);
            // Gives up the keyboard and drains before the next screen's reset.
            if (auto fr = window->firstResponder()) fr->resignFirstResponder();
            fnd::RunLoop::main().drain();
        }
    }
    // Leaves the input and the UI reset once every profile and screen is done.
    resetInputForTesting();
    resetForTesting();
    return result;
}

}  // namespace ui::listgallery
