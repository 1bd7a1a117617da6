// The file preview page: text files shown through a re-encoded preview copy (GB 18030,
// UTF-16 with a byte-order mark), the save button's endings and the album's answers,
// and the file-missing view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "DVScanFileVC.h"
#include "KLMessageItem.h"
#include "app/common/ShellTestSupport.h"
#include "foundation/TextEncoding.h"
#include "graphics/Surface.h"
#include "kits/KLPhotoKit.h"
#include "support/MainTurns.h"
#include "ui/Button.h"
#include "ui/DocumentPreviewController.h"
#include "ui/DocumentTextView.h"
#include "ui/Hud.h"
#include "ui/ProgressView.h"
#include "ui/Snapshot.h"
#include "ui/NavigationController.h"

namespace {

class ScanFilePageTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        KLPhotoLibrary::shared().setAlbumAccessRefused(false);
        chat = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
    }
    void TearDown() override {
        KLPhotoLibrary::shared().setAlbumAccessRefused(false);
        page.reset();
        ShellServiceTest::TearDown();
    }
    std::shared_ptr<DVScanFileVC> open(const std::string& path) {
        auto m = std::make_shared<KLMessageItem>();
        m->setFilename(path.substr(path.find_last_of('/') + 1));
        page = DVScanFileVC::initWithMessageModel(m);
        page->setFilepath(path);
        nav->pushViewController(page, false);
        settle();
        // The text's copy and the previewer's reading are done on workers.
        EXPECT_TRUE(waitFor([&] { return !page->isPreparingText() && !(page->previewVC() && page->previewVC()->isLoading()); }, 120));
        return page;
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = home() + "/Documents/" + name;
        EXPECT_TRUE(vs::writeFile(path, bytes));
        return path;
    }
    std::shared_ptr<ui::Hud> hud() { return ui::Hud::current(*page->view()); }

    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<DVScanFileVC> page;
};

using Display = ui::DocumentPreviewController::Display;

// The text of a preview copy: UTF-16 in host order behind its byte-order mark.
std::optional<std::u16string> copiedText(const std::string& copy) {
    const std::string bytes = vs::readFile(copy);
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    if (units[0] != 0xFEFF) return std::nullopt;
    return units.substr(1);
}

TEST_F(ScanFilePageTest, TextFilesShowWholeWithoutTouchingTheReceivedFile) {
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        // GB 18030 (GBK range): 你好，世界
        {"gbk.txt", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "你好，世界"},
        // UTF-8 with a NUL inside: the text after it is shown too.
        {"nul.TXT", std::string("前半\0后半", 13), std::string("前半\0后半", 13)},
        // UTF-16 with a byte-order mark: shown as it is.
        {"utf16.txt", std::string("\xFF\xFE\x60\x4F\x7D\x59", 6), "你好"},
        // Empty: still the previewer.
        {"empty.txt", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.bytes);
        open(path);
        ASSERT_TRUE(page->previewVC());
        EXPECT_FALSE(page->noMessageBakegroudView());
        EXPECT_EQ(page->previewVC()->display(), Display::Text);
        EXPECT_EQ(page->previewVC()->displayedText(), c.shown);
        EXPECT_EQ(vs::readFile(path), c.bytes);  // the received file is never rewritten
        nav->popViewController(false);
        settle();
    }
    // A mixed-case ending is not re-encoded: the previewer reads the GB 18030 file itself,
    // which is not UTF-8, and shows it as a file.
    const std::string odd = file("gbk.Txt", "\xC4\xE3\xBA\xC3");
    open(odd);
    EXPECT_EQ(page->previewVC()->itemPath(), odd);
    EXPECT_EQ(page->previewVC()->display(), Display::FileInfo);
}

// A text of many megabytes: the page reads nothing of it on the main thread, neither to
// know it is there nor to make its copy, and the previewer gets the copy's text whole.
TEST_F(ScanFilePageTest, ABigTextIsCopiedAndShownOffTheMainThread) {
    std::string text;
    for (int i = 0; text.size() < (12u << 20); ++i) text += "第" + std::to_string(i) + "段：会议记录 minutes, line " + std::to_string(i) + "\n";
    const std::string path = file("minutes.txt", text);
    auto m = std::make_shared<KLMessageItem>();
    m->setFilename("minutes.txt");
    page = DVScanFileVC::initWithMessageModel(m);
    page->setFilepath(path);
    nav->pushViewController(page, false);
    page->loadViewIfNeeded();
    ASSERT_TRUE(page->previewVC());
    EXPECT_FALSE(page->noMessageBakegroudView());
    EXPECT_NE(page->previewVC()->display(), Display::Text) << "copied or read on the main thread";

    ASSERT_TRUE(waitFor([&] { return page->previewVC()->display() == Display::Text; }, 120));
    ASSERT_TRUE(waitFor([&] { return !page->previewVC()->isLoading(); }, 120));
    EXPECT_TRUE(page->previewVC()->displayedText() == text);
    EXPECT_NE(page->previewVC()->itemPath(), path);  // the UTF-16 copy
    EXPECT_EQ(vs::readFile(page->previewVC()->itemPath()).size(), 2 + 2 * fnd::decodeUtf8Strict(text)->size());
    EXPECT_EQ(vs::readFile(path).size(), text.size());
}

// A GB 18030 text without a line end longer than a run is decoded whole, never split inside
// a character.
TEST_F(ScanFilePageTest, AGbTextLongerThanARunKeepsEveryCharacter) {
    std::string gbk;
    while (gbk.size() < (1u << 20) + 3) gbk += "a\xC4\xE3";  // a你
    std::string shown;
    while (shown.size() < gbk.size() / 3 * 4) shown += "a你";
    open(file("one-line.txt", gbk));
    EXPECT_EQ(page->previewVC()->display(), Display::Text);
    EXPECT_TRUE(page->previewVC()->displayedText() == shown);
}

// Texts of several megabytes on one line, with characters of every length (surrogate pairs
// among them) falling across the runs: copied whole, every character kept, and what waits
// from one run for the next stays under one character (never the text read so far).
TEST_F(ScanFilePageTest, AOneLineTextOfSeveralMegabytesIsCopiedWholeCarryingUnderACharacter) {
    const struct {
        const char* name;
        std::string unit;
        std::optional<std::u16string> (*decode)(std::string_view);
    } cases[] = {
        {"utf8.txt", "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", fnd::decodeUtf8Strict},  // aé你😀
        {"gb.txt", "a\xC4\xE3\x94\x39\xFC\x36\x81\x40", fnd::decodeGb18030Strict},    // a你😀丂
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        while (text.size() < (3u << 20) + 5) text += c.unit;
        const auto units = c.decode(text);
        ASSERT_TRUE(units);
        const std::string path = file(c.name, text);
        const std::string copy = path + ".utf16";
        size_t carried = 0;
        ASSERT_EQ(DVScanFileVC::previewCopy(path, copy, nullptr, &carried), copy);
        EXPECT_TRUE(copiedText(copy) == *units);
        EXPECT_LT(carried, 4u);
    }
}

// Two copies of one text at once (a page left and opened again while the first copy is still
// being made) each come out whole; a copy whose page is gone stops and leaves nothing behind.
TEST_F(ScanFilePageTest, CopiesOfOneTextAtOnceEachComeOutWhole) {
    std::string text;
    while (text.size() < (1u << 20) + 3) text += "你\n";
    const std::string path = file("twice.txt", text);
    const std::string copy = home() + "/tmp-twice.txt";
    bool inner = false;
    std::string innerResult;
    // The second copy runs whole while the first is between its runs.
    const std::string outerResult = DVScanFileVC::previewCopy(path, copy, [&] {
        if (!inner) {
            inner = true;
            innerResult = DVScanFileVC::previewCopy(path, copy);
        }
        return true;
    });
    EXPECT_EQ(innerResult, copy);
    EXPECT_EQ(outerResult, copy);
    EXPECT_TRUE(copiedText(copy) == fnd::decodeUtf8Strict(text));

    const std::string gone = home() + "/tmp-gone.txt";
    EXPECT_EQ(DVScanFileVC::previewCopy(path, gone, [] { return false; }), path);
    for (const auto& entry : std::filesystem::directory_iterator(home()))
        EXPECT_EQ(entry.path().string().find("tmp-gone"), std::string::npos) << entry.path();
}

// A loading sign that turns, shown anywhere in the tree.
bool showsLoadingSign(const ui::View& view) {
    if (view.isHidden()) return false;
    if (auto* sign = dynamic_cast<const ui::ActivityIndicatorView*>(&view); sign && sign->isAnimating()) return true;
    for (const auto& sub : view.subviews())
        if (showsLoadingSign(*sub)) return true;
    return false;
}

// Files under the app's temporary folder named after `name` (a copy or a part of one).
std::vector<std::string> copiesOf(const std::string& tmp, const std::string& name) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename().string().rfind(name, 0) == 0) found.push_back(it->path());
    return found;
}

// While a text's copy is made the page shows a loading sign (the copy is handed over on the
// main queue, so it shows whatever the speed); the copy goes with its page, also when the
// page ends before its copy is done, and the received file stays as it was.
TEST_F(ScanFilePageTest, ATextLoadsUnderASignAndItsCopyGoesWithItsPage) {
    std::string text;
    for (int i = 0; text.size() < (2u << 20); ++i) text += "第" + std::to_string(i) + "行，口译记录\n";
    const std::string path = file("notes.txt", text);
    const std::string tmp = home() + "/tmp";
    auto push = [&] {
        auto m = std::make_shared<KLMessageItem>();
        m->setFilename("notes.txt");
        page = DVScanFileVC::initWithMessageModel(m);
        page->setFilepath(path);
        nav->pushViewController(page, false);
        page->loadViewIfNeeded();
    };
    push();
    EXPECT_TRUE(page->isPreparingText());
    EXPECT_TRUE(showsLoadingSign(*page->view())) << "a white page while the copy is made";
    ASSERT_TRUE(waitFor([&] { return !page->isPreparingText() && !page->previewVC()->isLoading(); }, 120));
    EXPECT_FALSE(showsLoadingSign(*page->view()));
    EXPECT_TRUE(page->previewVC()->displayedText() == text);
    const std::string copy = page->previewVC()->itemPath();
    ASSERT_NE(copy, path);
    EXPECT_TRUE(std::filesystem::exists(copy));

    nav->popViewController(false);
    settle();
    page.reset();
    settle();
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(copiesOf(tmp, "notes.txt"), std::vector<std::string>{});

    // Left at once: the copy stops (or ends) on its worker and leaves nothing either way.
    push();
    nav->popViewController(false);
    settle();
    page.reset();
    fnd::RunLoop::main().runUntilIdle(60);
    EXPECT_EQ(copiesOf(tmp, "notes.txt"), std::vector<std::string>{});
    EXPECT_EQ(vs::readFile(path).size(), text.size());
}

// A GB 18030 text of millions of short lines, through the page (its copy made, then read by
// the previewer): no turn of the main thread takes more than a quarter of a second of its CPU.
TEST_F(ScanFilePageTest, AGbTextOfMillionsOfShortLinesOpensInShortTurns) {
    // 你 and nine empty lines, over and over.
    const std::string unit = "\xC4\xE3\n" + std::string(9, '\n');
    std::string gb;
    gb.reserve((8u << 20) + unit.size());
    while (gb.size() < (8u << 20)) gb += unit;
    const std::string path = file("lines.txt", gb);
    auto m = std::make_shared<KLMessageItem>();
    m->setFilename("lines.txt");
    vs::MainTurns turns;
    turns.step([&] {
        page = DVScanFileVC::initWithMessageModel(m);
        page->setFilepath(path);
        nav->pushViewController(page, false);
        page->loadViewIfNeeded();
    });
    ASSERT_TRUE(turns.serveUntil(
        [&] { return !page->isPreparingText() && page->previewVC()->textView() && !page->previewVC()->isLoading(); },
        600));
    turns.step([&] {
        page->view()->layoutIfNeeded();
        (void)gfx::snapshotImage(*page->view(), NAN, 1);
    });
    EXPECT_LT(turns.longest, 0.25 * vs::kCpuSlowdown);
    auto view = page->previewVC()->textView();
    EXPECT_EQ(view->pieceCount(), gb.size() / unit.size() * 10 + 1);
    EXPECT_EQ(view->pieceText(2'000'000), "你");
    EXPECT_EQ(view->pieceText(2'000'001), "");
}

TEST_F(ScanFilePageTest, SaveButtonForExactPictureEndings) {
    gfx::Surface s(8, 8);
    s.canvas().fillRect({0, 0, 8, 8}, gfx::Color::rgb(200, 40, 40));
    const auto png = s.pngData();
    const std::string bytes(png.begin(), png.end());
    for (const auto& [name, button] : std::vector<std::pair<std::string, bool>>{
             {"a.jpeg", true}, {"a.JPG", true}, {"a.png", true}, {"a.PNG", true}, {"a.Jpg", false}, {"a.gif", false}}) {
        SCOPED_TRACE(name);
        open(file(name, bytes));
        EXPECT_EQ(page->saveBtn() != nullptr, button);
        nav->popViewController(false);
        settle();
    }

    open(file("photo.png", bytes));
    EXPECT_EQ(page->previewVC()->display(), Display::Picture);
    KLPhotoLibrary::shared().setAlbumAccessRefused(true);
    page->saveBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(hud()->text(), "保存中");
    ASSERT_TRUE(waitFor([&] { return hud() && hud()->kind() == ui::HudKind::Error; }));
    EXPECT_EQ(hud()->text(), "保存失败");
    EXPECT_DOUBLE_EQ(hud()->duration(), 1.0);
    EXPECT_FALSE(page->saveBtn()->isHidden());

    KLPhotoLibrary::shared().setAlbumAccessRefused(false);
    page->saveToLocal();
    ASSERT_TRUE(waitFor([&] { return hud() && hud()->kind() == ui::HudKind::Success; }));
    EXPECT_EQ(hud()->text(), "保存成功");
    EXPECT_DOUBLE_EQ(hud()->duration(), 1.0);
    EXPECT_TRUE(page->saveBtn()->isHidden());
}

TEST_F(ScanFilePageTest, AnUnreadableFileShowsTheMissingView) {
    open(home() + "/Documents/gone.pdf");
    EXPECT_FALSE(page->previewVC());
    EXPECT_FALSE(page->saveBtn());
    ASSERT_TRUE(page->noMessageBakegroudView());
    EXPECT_EQ(page->title(), "gone.pdf");
    // A folder is no readable file either.
    nav->popViewController(false);
    settle();
    open(home() + "/Documents");
    EXPECT_TRUE(page->noMessageBakegroudView());
}

}  // namespace
