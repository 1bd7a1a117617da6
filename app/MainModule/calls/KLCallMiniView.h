#pragma once
// The banner that announces an incoming call request while no call screen shows: the
// caller's avatar and name, "invites you to a video (voice) call...", a hang-up and an
// answer button. It only shows and reports; the call manager frames, presents and
// dismisses it and decides what each report does. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KLContactItem;
class KLFaceTimeConfig;

class KLCallMiniView : public ui::View {
public:
    KLCallMiniView(gfx::Rect frame, std::shared_ptr<KLContactItem> chatUser, bool isVideo,
                   std::shared_ptr<KLFaceTimeConfig> config);

    // The call's record id (none without a configuration).
    std::optional<std::string> currentRecordId() const;
    // The answer button takes the voice-call pictures; the tip stays as it was.
    void updateToAudioStatus();
    void clickMiniView();
    void clickHangupBtn();
    void clickPickupBtn();

    std::function<void()> clickMiniViewBlock;
    std::function<void()> clickHangupBtnBlock;
    std::function<void(std::shared_ptr<KLFaceTimeConfig>, std::shared_ptr<KLContactItem>)> clickPickupBtnBlock;

    const std::shared_ptr<KLContactItem>& chatUser() const { return chatUser_; }
    bool isVideo() const { return isVideo_; }
    const std::shared_ptr<KLFaceTimeConfig>& config() const { return config_; }
    const std::shared_ptr<ui::ImageView>& avatarView() const { return avatarView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Button>& hangupBtn() const { return hangupBtn_; }
    const std::shared_ptr<ui::Button>& pickupBtn() const { return pickupBtn_; }

    void layoutSubviews() override;

private:
    void build();
    std::shared_ptr<KLContactItem> chatUser_;
    bool isVideo_;
    std::shared_ptr<KLFaceTimeConfig> config_;
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_, tipLabel_;
    std::shared_ptr<ui::Button> hangupBtn_, pickupBtn_;
};
