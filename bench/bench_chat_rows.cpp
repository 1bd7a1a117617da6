// Scrolling a 1,000-row chat of every bubble kind (texts, pictures, GIFs playing from local
// files, voices, files, videos, locations; cells chosen, reused and bound by the cell
// utility, rows sized by it) beside the same scroll over 1,000 plain text cells. Prints
// the cost of the chat's rows against the plain ones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "DVBaseMessageCell.h"
#include "DVMessageOfMapCell.h"
#include "DVTableViewCellUtility.h"
#include "KLMessageItem.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "ui/TableView.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int64_t kRows = 1000;
// The table's frame in points. The scroll moves by half of `kHeight` (362 points) at a time.
constexpr double kWidth = 375, kHeight = 724;

// A 1 × 1 GIF of two frames.
const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                              0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
                              0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};

// Gives the program a fresh temporary home. If `mkdtemp` fails, the root is left as it was and the
// files are written to that documents directory.
std::vector<std::shared_ptr<KLMessageItem>> makeChat() {
    char dir[] = "/tmp/vs-bench-chat-XXXXXX";
    if (mkdtemp(dir)) fnd::AppHome::setRoot(dir);
    fnd::AppHome::ensureDirectory(fnd::AppHome::documents());
    std::vector<std::string> gifs;
    for (int i = 0; i < 8; ++i) {
        gifs.push_back(fnd::AppHome::documents() + "/g" + std::to_string(i) + ".gif");
        std::ofstream(gifs.back(), std::ios::binary).write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    }
    const std::string voice = fnd::AppHome::documents() + "/v.aac";
    std::ofstream(voice) << "aac";
    const char* texts[] = {"好的", "See you at 5, the meeting moved to Friday afternoon", "没问题，收到了 [微笑]",
                           "Call me on 138 1234 5678", "สวัสดีครับ"};
    std::vector<std::shared_ptr<KLMessageItem>> out;
    // There are 125 rows of each `i % 8` kind. Kinds 0–2 are text (375 rows), 3 is a picture given
    // only a name and size, 4 is a GIF with a local file, 5 is a voice, 6 is a file or a video,
    // and 7 is a location.
    for (int64_t i = 0; i < kRows; ++i) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("bench-" + std::to_string(i));
        m->setIsMyMsg(i % 3 == 0);
        m->setChatId(7);
        m->setFromId(i % 3 == 0 ? 5 : 9);
        m->setStatus(KLMessageStatusSent);
        m->setIsRead(true);
        switch (i % 8) {
        case 0: case 1: case 2:
            m->setMsgType(KLMessageTypeText);
            // With i % 8 in 0..2, all five texts appear: i = 0, 1, 2 take texts 0–2, and i = 8, 9
            // take texts 3 and 4.
            m->setContent(std::string(texts[i % 5]));
            break;
        case 3:
            m->setMsgType(KLMessageTypeImage);
            m->setFilename(std::string("p.jpg"));
            m->setWidth(1280);
            m->setHeight(720);
            break;
        case 4:
            m->setMsgType(KLMessageTypeImage);
            m->setFilename(std::string("g.gif"));
            m->setFilepath(gifs[static_cast<size_t>(i) % gifs.size()]);
            break;
        case 5:
            m->setMsgType(KLMessageTypeVoice);
            // The duration runs from 0 to 59 seconds; for example, i = 61 gives 1.
            m->setDuration(double(i % 60));
            m->setFilepath(voice);
            break;
        case 6:
            // Files and videos alternate: i = 6, 22, 38, … are files, and i = 14, 30, … are
            // videos.
            m->setMsgType(i % 16 == 6 ? KLMessageTypeFile : KLMessageTypeShortVideo);
            m->setFilename(std::string(i % 16 == 6 ? "报价单.xlsx" : "clip.mp4"));
            m->setFilesize(48128);
            m->setWidth(1280);
            m->setHeight(720);
            break;
        default:
            m->setMsgType(KLMessageTypeLocation);
            m->setContent(std::string("天安门广场"));
            m->setFilename(std::string("北京市东城区东长安街"));
            m->setLongitude(116.404);
            m->setLatitude(39.915);
            break;
        }
        out.push_back(m);
    }
    return out;
}

// Built on the first call only. Both benchmarks therefore scroll the same 1,000 messages, and
// `scroll` calls this before building its table so the files exist first.
const std::vector<std::shared_ptr<KLMessageItem>>& chat() {
    static const auto all = makeChat();
    return all;
}

// Chat type 1, not editing, both for sizing and for binding.
class ChatRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        const auto& m = chat()[static_cast<size_t>(ip.row)];
        auto cell = DVTableViewCellUtility::dequeueReusableDVMessageCellWithMessageForIndexPathTableView(*m, ip, tv);
        // The dequeued cell may be a reused one still bound to another message, so it is
        // configured for every row.
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, ip, 1, false);
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& ip) override {
        return DVTableViewCellUtility::heightForRowWithMessageChatType(*chat()[static_cast<size_t>(ip.row)], 1);
    }
};

// Every cell shares one reuse identifier and a fixed height of 60. Rows without content, such as
// pictures, voices, files and videos, show "…".
class PlainRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("plain");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "plain");
        cell->textLabel()->setText(chat()[static_cast<size_t>(ip.row)]->content().value_or("…"));
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 60; }
};

template <class Rows>
void scroll(benchmark::State& state) {
    // Lets `drain()` below run the tasks that the scroll queued on this thread.
    fnd::RunLoop::main().bindToCurrentThread();
    chat();
    DVMessageOfMapCell::setStaticMapHost("http://127.0.0.1:9");  // never off this machine
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, kWidth, kHeight});
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    // The first load happens once, before timing.
    table->reloadData();
    for (auto _ : state) {
        // Steps 362 points at a time. For a content height of 60,000 and a maximum offset of
        // 60,000 − 724 = 59,276, that means offsets 0 through 59,006 (164 steps) before the exact
        // end.
        const double end = table->maximumContentOffset().y;
        for (double y = 0; y < end; y += kHeight * 0.5) table->setContentOffset({0, y});
        table->setContentOffset({0, end});
        // The jump back to the top is timed too, and it puts the next iteration back at its start.
        table->setContentOffset({0, 0});
        // Tasks queued while scrolling are run inside the timed region.
        fnd::RunLoop::main().drain();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
}

void BM_ScrollChatRows(benchmark::State& state) { scroll<ChatRows>(state); }
void BM_ScrollPlainRows(benchmark::State& state) { scroll<PlainRows>(state); }

}  // namespace

BENCHMARK(BM_ScrollChatRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPlainRows)->Unit(benchmark::kMillisecond);

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    // This uses the reporter directly instead of `runWithRatio`, and prints the chat rows' time
    // over the plain cells' time.
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("scroll 1,000 rows", "chat rows vs plain cells", "BM_ScrollChatRows", "BM_ScrollPlainRows");
    benchmark::Shutdown();
    return 0;
}
