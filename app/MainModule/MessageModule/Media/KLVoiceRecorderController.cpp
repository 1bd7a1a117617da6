/*
 * Builds the page's views: an area above the voice panel that closes the page on a tap or drag,
 * the panel at the bottom and, for type 1, three images over that area. The panel's five blocks
 * are re-forwarded to the page's own blocks, through weak references. viewDidLoad saves whether
 * the idle timer was already disabled; beginRecordBlock disables it, and finish, cancel, fail and
 * the destructor put the saved value back. Layout recomputes every frame from the root bounds on
 * each pass.
 */
#include "KLVoiceRecorderController.h"

#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

KLVoiceRecorderController::KLVoiceRecorderController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

KLVoiceRecorderController::~KLVoiceRecorderController() {
    // preIdleTimerDisabled_ is only read from the application in viewDidLoad, so a page whose view
    // never loaded writes nothing back.
    if (loaded_) restoreIdleTimer();
}

void KLVoiceRecorderController::registerPage() {
    KLPageRegistry::registerPlain<KLVoiceRecorderController>("KLVoiceRecorderController");
}

const std::shared_ptr<KLVoiceRecorderView>& KLVoiceRecorderController::voiceRecordView() {
    // Created on first use; createUI calls this before it reads voiceRecordView_ directly below,
    // so that member is set by then.
    if (!voiceRecordView_) voiceRecordView_ = KLVoiceRecorderView::init();
    return voiceRecordView_;
}

void KLVoiceRecorderController::restoreIdleTimer() {
    ui::Application::shared().setIdleTimerDisabled(preIdleTimerDisabled_);
}

void KLVoiceRecorderController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    loaded_ = true;
    // Saved before any recording can change it, so each restore returns the timer to the state the
    // app had when the page loaded.
    preIdleTimerDisabled_ = ui::Application::shared().isIdleTimerDisabled();
    createUI();
}

void KLVoiceRecorderController::createUI() {
    auto root = view();
    root->setBackgroundColor(gfx::Color::clear());

    backGroudView_ = std::make_shared<ui::View>();
    backGroudView_->setBackgroundColor(recorderVCType_ == 1 ? gfx::Color{0, 0, 0, 0.5} : gfx::Color::clear());
    // A plain view takes touches even when fully transparent, so both variants close.
    backGroudView_->setUserInteractionEnabled(true);
    root->addSubview(backGroudView_);
    root->addSubview(voiceRecordView());

    // Weak, because the gesture handlers and panel blocks are held by views this page owns; a
    // strong capture would keep the page alive through its own views.
    std::weak_ptr<KLVoiceRecorderController> weak =
        std::static_pointer_cast<KLVoiceRecorderController>(shared_from_this());
    auto close = [weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        // A drag closes once it is recognised, not on each move.
        if (g.state() == ui::GestureState::Began || g.state() == ui::GestureState::Ended) self->didHideVoiceRecorderView();
    };
    backGroudView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(close));
    backGroudView_->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>(close));

    if (recorderVCType_ == 1) {
        blessView_ = std::make_shared<ui::ImageView>(gfx::Image::named("语音祝福2"));
        lineView_ = std::make_shared<ui::ImageView>(gfx::Image::named("连接竖线"));
        closeView_ = std::make_shared<ui::ImageView>(gfx::Image::named("关闭叉"));
        // With interaction off, touches on the images reach the background view beneath, so
        // tapping the close image also closes the page.
        for (auto& v : {blessView_, lineView_, closeView_}) {
            v->setUserInteractionEnabled(false);
            root->addSubview(v);
        }
    }

    auto& panel = voiceRecordView_;
    // Forwarded only: the idle timer is left alone until the recording actually begins.
    panel->preparebeginRecordBlock = [weak] {
        if (auto self = weak.lock(); self && self->preparebeginRecordBlock) self->preparebeginRecordBlock();
    };
    panel->beginRecordBlock = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Disabled before forwarding, so the screen stays awake for the whole recording.
        ui::Application::shared().setIdleTimerDisabled(true);
        if (self->beginRecordBlock) self->beginRecordBlock();
    };
    panel->finishRecordBlock = [weak](const std::string& path, int64_t seconds) {
        auto self = weak.lock();
        if (!self) return;
        // Finish, cancel and fail each restore the saved value before forwarding, so the page's
        // block runs with the timer as it was.
        self->restoreIdleTimer();
        if (self->finishRecordBlock) self->finishRecordBlock(path, seconds);
    };
    panel->cancelRecordBlock = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->restoreIdleTimer();
        if (self->cancelRecordBlock) self->cancelRecordBlock();
    };
    panel->failRecordBlock = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->restoreIdleTimer();
        if (self->failRecordBlock) self->failRecordBlock();
    };
}

void KLVoiceRecorderController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto root = view();
    const gfx::Rect b = root->bounds();
    const double width = ui::Screen::main().bounds().width();
    // The panel is 34 points taller on a phone with a bottom safe area: a root 812 high gives
    // panelTop 812 − 274 = 538.
    const double panelHeight = KLHasBottomSafeArea() ? 274 : 240;
    const double panelTop = b.height() - panelHeight;
    voiceRecordView_->setFrame({0, panelTop, width, panelHeight});
    backGroudView_->setFrame({0, 0, b.width(), panelTop});
    if (recorderVCType_ == 1) {
        // The line (7 × 21) sits just above the panel at x 52; the circle image (35 × 35) is
        // centred on it, 52 + 3.5 − 17.5 = 38, and stacked above it; the close image is 8 points
        // above the panel and 23 from the right edge.
        lineView_->setFrame({52, panelTop - 21, 7, 21});
        blessView_->setFrame({52 + 3.5 - 17.5, panelTop - 21 - 35, 35, 35});
        closeView_->setFrame({b.width() - 23 - 19, panelTop - 8 - 19, 19, 19});
    }
}

void KLVoiceRecorderController::didHideVoiceRecorderView() {
    // The cancel goes through the panel before the page is dismissed.
    voiceRecordView_->cancelRecordVoice();
    dismiss(true);
}
