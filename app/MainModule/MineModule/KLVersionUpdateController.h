#pragma once
// The version prompt, presented modally in the custom style over the page beneath. Its
// update button opens the target address (when there is one) and, unless the update is
// forced, closes the prompt; its close button closes it. A forced prompt has no close
// button: the interpreter cannot skip a required update.
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KLVersionUpdateController : public ui::ViewController {
public:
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
    void closeClicked();
    std::shared_ptr<ui::Button> updateButton() const { return updateButton_; }
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_; }

    // Runs once the dialog has closed itself (after its dismissal).
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

private:
    void closeSelf();
    std::function<void()> closeHandler_;
    bool forceUpdate_ = false;
    std::string targetVersion_, updateContent_, targetUrl_;
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Label> titleLabel_, contentLabel_;
    std::shared_ptr<ui::Button> updateButton_, closeButton_;
};
