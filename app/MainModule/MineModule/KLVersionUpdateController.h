#pragma once
// The version prompt, presented modally in the custom style over the dimmed page beneath: a
// white card with the update picture, the title ("有新版本", or "是否升级到新版本？" when a
// version is offered), the release notes in a scrolling box and "升级". "升级" opens the
// target address (when there is one) and, unless the update is forced, closes the prompt.
// Only an optional prompt has the round close button below the card: the interpreter
// cannot skip a required update.
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class KLVersionUpdateController : public ui::ViewController {
public:
    static constexpr double kCardInset = 35;
    static constexpr double kNotesHeight = 100;

    KLVersionUpdateController();

    bool forceUpdate() const { return forceUpdate_; }
    void setForceUpdate(bool forced) { forceUpdate_ = forced; }
    const std::string& targetVersion() const { return targetVersion_; }
    void setTargetVersion(const std::string& v) { targetVersion_ = v; }
    const std::string& updateContent() const { return updateContent_; }
    void setUpdateContent(const std::string& c) { updateContent_ = c; }
    const std::string& targetUrl() const { return targetUrl_; }
    void setTargetUrl(const std::string& u) { targetUrl_ = u; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void updateClicked();
    void colseClicked();
    std::shared_ptr<ui::View> cardView() const { return card_; }
    std::shared_ptr<ui::ImageView> pictureView() const { return picture_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ui::TextView> contentTextView() const { return contentView_; }
    std::shared_ptr<ui::Button> updateButton() const { return updateButton_; }
    // Null for a forced update.
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_; }

    // Runs once the dialog has closed itself (after its dismissal).
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

private:
    void closeSelf();
    std::function<void()> closeHandler_;
    bool forceUpdate_ = false;
    std::string targetVersion_, updateContent_, targetUrl_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TextView> contentView_;
    std::shared_ptr<ui::Button> updateButton_, closeButton_;
};
