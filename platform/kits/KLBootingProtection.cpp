/*
 * Counts crashes on launch in a small JSON file, `launch.json`, that survives the process. The
 * launch check reads it; if the previous launch still has its launching flag set, it adds one,
 * otherwise it starts again from 0. It then sets the flag, writes the file and schedules a timer
 * that clears the flag once the launch has lasted the threshold. `markCleanExit` clears both
 * values, and the repair screen's `startFix` zeroes only the count. `gLastCount` mirrors the last
 * value written.
 */
#include "kits/KLBootingProtection.h"

#include <fstream>
#include <sstream>

#include "foundation/AppHome.h"
#include "foundation/Json.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace {

// Both fields default to 0 and false, the state of a first launch or of an unreadable file.
struct Counter {
    int crashes = 0;
    bool launching = false;   // set at start, cleared once the launch is known to be clean
};

// Set only by `writeCounter`, so `continuousCrashCount` reads 0 until this process first writes.
int gLastCount = 0;

// A missing, unreadable or non-object file gives the defaults. A key of the wrong type is ignored,
// and "crashes" is clamped to 0..1000.
Counter readCounter() {
    Counter c;
    std::ifstream in(KLBootingProtection::counterPath());
    if (!in) return c;
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = fnd::parseJson(ss.str());
    if (!j.is_object()) return c;
    if (auto it = j.find("crashes"); it != j.end() && it->is_number_integer()) {
        c.crashes = std::max(0, static_cast<int>(std::min<int64_t>(it->get<int64_t>(), 1000)));
    }
    if (auto it = j.find("launching"); it != j.end() && it->is_boolean()) c.launching = it->get<bool>();
    return c;
}

// Creates the directory if needed and replaces the file atomically with owner-only permissions
// (0600), so a crash mid-write cannot leave a half-written counter.
void writeCounter(const Counter& c) {
    fnd::AppHome::ensureDirectory(fnd::AppHome::library() + "/KLBootingProtection");
    std::string path = KLBootingProtection::counterPath();
    fnd::AppHome::writeFileAtomically(path, fnd::dumpJson(fnd::Json{{"crashes", c.crashes}, {"launching", c.launching}}),
                                      0600);
    gLastCount = c.crashes;
}

}  // namespace

std::string KLBootingProtection::counterPath() {
    return fnd::AppHome::library() + "/KLBootingProtection/launch.json";
}

int KLBootingProtection::continuousCrashCount() { return gLastCount; }

// Example: the file holds crashes 2 with launching true, so the count becomes 3; with fix = 3 this
// returns true. If launching was false, the count becomes 0. A `report` or `fix` of 0 or less
// turns that check off.
bool KLBootingProtection::factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(
    int report, int fix, double seconds) {
    Counter c = readCounter();
    // The previous launch never reached its threshold nor a clean exit: it ended early.
    c.crashes = c.launching ? c.crashes + 1 : 0;
    c.launching = true;
    writeCounter(c);
    if (report > 0 && c.crashes >= report) {
        KLLogWarn("启动连续崩溃 %d 次", c.crashes);
    }
    if (seconds > 0) {
        // The timer reads the file again, so a clean exit or reset in between is honoured. The
        // count is left alone and only the flag is cleared.
        fnd::after(seconds, [] {
            Counter now = readCounter();
            if (!now.launching) return;
            // Survived the threshold: whatever comes later is no crash on launch. The count
            // is kept while a repair screen may still be waiting for the user.
            now.launching = false;
            writeCounter(now);
        });
    }
    return fix > 0 && c.crashes >= fix;
}

void KLBootingProtection::markCleanExit() {
    Counter c = readCounter();
    c.launching = false;
    c.crashes = 0;
    writeCounter(c);
}

// The launching flag is untouched, so the pending timer still clears it for this launch.
void KLBootingProtection::resetCount() {
    Counter c = readCounter();
    c.crashes = 0;
    writeCounter(c);
}

// Falls back to a default config when none was set. Frames are laid out against the root view's
// width. `shared_from_this` requires the controller to be owned by a `shared_ptr`. The button's
// handler holds the controller weakly because the controller owns the button.
void KLProtectionController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::white());
    setTitle("修复");
    const double w = root->bounds().size.width;
    auto config = config_ ? config_ : std::make_shared<KLProtectionConfig>();
    auto icon = std::make_shared<ui::ImageView>(gfx::Image::named(config->protectionIconName()));
    icon->setFrame({w / 2 - 40, 140, 80, 80});
    root->addSubview(icon);
    auto text = std::make_shared<ui::Label>();
    text->setNumberOfLines(0);
    text->setTextAlignment(gfx::TextAlignment::Center);
    text->setFont(gfx::Font::systemFont(15));
    std::string body = "应用多次启动失败，请点击下方按钮修复";
    if (!config->phoneId().empty()) body += "\n客服电话：" + config->phoneId();
    if (!config->wechatId().empty()) body += "\n客服微信：" + config->wechatId();
    text->setText(body);
    text->setFrame({20, 240, w - 40, 90});
    root->addSubview(text);
    fixButton_ = std::make_shared<ui::Button>();
    fixButton_->setTitle(std::string("立即修复"));
    fixButton_->setTitleColor(gfx::Color::white());
    fixButton_->setBackgroundColor(config->btnNormalBackgroudColor());
    fixButton_->setFrame({w / 2 - 106, 360, 212, 44});
    fixButton_->setCornerRadius(22);
    std::weak_ptr<KLProtectionController> weak =
        std::static_pointer_cast<KLProtectionController>(shared_from_this());
    fixButton_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->startFix();
    }, ui::TouchUpInside);
    root->addSubview(fixButton_);
}

// `fixing_` is never cleared, so each controller runs the blocks at most once. The order is begin
// block, count reset, complete block.
void KLProtectionController::startFix() {
    if (fixing_) return;
    fixing_ = true;
    if (begin_) begin_();
    KLBootingProtection::resetCount();
    if (complete_) complete_();
}
