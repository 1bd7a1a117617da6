#pragma once
// Crash-loop protection: counts launches that end early. A launch that has not been
// marked clean (by surviving the threshold or by a clean exit) when the next launch starts
// counts as a crash on launch. After enough of them in a row it asks for its repair
// screen (`KLProtectionController`). The counter lives in its own file,
// Library/KLBootingProtection/launch.json, so wiping the user defaults never resets it.
#include <functional>
#include <memory>
#include <string>

#include "graphics/Color.h"
#include "ui/ViewController.h"

namespace ui { class Button; class Label; }

class KLBootingProtection {
public:
    // True when the repair screen is to be shown. Reports (logs once per launch) from
    // `report` crashes in a row on. Main thread, once per process.
    static bool factoryOnLaunchNeedToReportContinuousCrashOnLaunchNeedToFixCrashOnLaunchTimeIntervalThreshold(
        int report, int fix, double seconds);
    // The process ends cleanly: this launch was no crash.
    static void markCleanExit();
    // The repair is done: the count starts again.
    static void resetCount();
    // Launches in a row that ended before the threshold (as last read or written).
    static int continuousCrashCount();
    static std::string counterPath();
};

class KLProtectionConfig {
public:
    void setBtnNormalBackgroudColor(gfx::Color c) { normal_ = c; }
    void setBtnHighBackgroudColor(gfx::Color c) { high_ = c; }
    void setWechatId(std::string v) { wechatId_ = std::move(v); }
    void setPhoneId(std::string v) { phoneId_ = std::move(v); }
    void setProtectionIconName(std::string v) { iconName_ = std::move(v); }
    gfx::Color btnNormalBackgroudColor() const { return normal_; }
    gfx::Color btnHighBackgroudColor() const { return high_; }
    const std::string& wechatId() const { return wechatId_; }
    const std::string& phoneId() const { return phoneId_; }
    const std::string& protectionIconName() const { return iconName_; }
private:
    gfx::Color normal_{0.2, 0.5, 1.0, 1.0};
    gfx::Color high_{0.1, 0.4, 0.9, 1.0};
    std::string wechatId_, phoneId_, iconName_;
};

// The repair screen: the icon, a short explanation, the support contacts and a repair
// button. The button runs the begin block, resets the count, then the complete block.
class KLProtectionController : public ui::ViewController {
public:
    void setConfig(std::shared_ptr<KLProtectionConfig> c) { config_ = std::move(c); }
    std::shared_ptr<KLProtectionConfig> config() const { return config_; }
    void setBeginFixOperationBlock(std::function<void()> b) { begin_ = std::move(b); }
    void setComplicateFixOperationBlock(std::function<void()> b) { complete_ = std::move(b); }
    void viewDidLoad() override;
    // The repair button's action (tests call it as a tap).
    void startFix();
    std::shared_ptr<ui::Button> fixButton() const { return fixButton_; }
private:
    std::shared_ptr<KLProtectionConfig> config_;
    std::function<void()> begin_, complete_;
    std::shared_ptr<ui::Button> fixButton_;
    bool fixing_ = false;
};
