#pragma once
// A page that shows the voice panel at the bottom of the screen over what is on screen
// (over-full-screen), forwards the panel's five blocks to its own, keeps the screen awake
// while recording (restored at finish, cancel, fail and when the page goes), and closes -
// cancelling a running recording first - when the area above the panel is tapped or
// dragged. Type 1 dims that area and decorates it with three images. Nothing in the app
// presents it. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "KLVoiceRecorderView.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

class KLVoiceRecorderController : public ui::ViewController {
public:
    KLVoiceRecorderController();
    ~KLVoiceRecorderController() override;
    static void registerPage();

    uint64_t recorderVCType() const { return recorderVCType_; }
    void setRecorderVCType(uint64_t type) { recorderVCType_ = type; }

    std::function<void()> preparebeginRecordBlock, beginRecordBlock, cancelRecordBlock, failRecordBlock;
    std::function<void(const std::string& path, int64_t seconds)> finishRecordBlock;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didHideVoiceRecorderView();

    bool preIdleTimerDisabled() const { return preIdleTimerDisabled_; }
    const std::shared_ptr<ui::View>& backGroudView() const { return backGroudView_; }
    const std::shared_ptr<KLVoiceRecorderView>& voiceRecordView();

private:
    void createUI();
    void restoreIdleTimer();

    uint64_t recorderVCType_ = 0;
    bool preIdleTimerDisabled_ = false;
    bool loaded_ = false;
    std::shared_ptr<ui::View> backGroudView_;
    std::shared_ptr<KLVoiceRecorderView> voiceRecordView_;
    std::shared_ptr<ui::ImageView> blessView_, lineView_, closeView_;
};
