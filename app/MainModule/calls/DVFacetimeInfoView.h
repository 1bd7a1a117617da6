#pragma once
// Who the call is with, while no peer video fills the call screen: the peer's round
// avatar, name and a status line (0 "waiting for the peer to accept", 1 "connecting", 2
// nothing). The video-call layout keeps 10 points to the sides, the voice-call layout 15;
// in status 1 the layout call shows the invitation text in place of "connecting".
// Main thread only.
#include <cstdint>
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"

class KLContactItem;

class DVFacetimeInfoView : public ui::View {
public:
    static constexpr double kAvatarSize = 120;

    DVFacetimeInfoView();

    void configInfo(const std::shared_ptr<KLContactItem>& contact, int64_t status);
    void setStatus(int64_t status);
    int64_t status() const { return status_; }
    void configInfoViewWithFacetimeType(int64_t facetimeType, bool displayVideoInfo);
    bool isDisplayingVideoInfo() const { return displayVideoInfo_; }
    int64_t facetimeType() const { return facetimeType_; }

    std::shared_ptr<ui::ImageView> avatarView();
    std::shared_ptr<ui::Label> nameLabel();
    std::shared_ptr<ui::Label> statusLabel();

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_, statusLabel_;
    int64_t status_ = 0;
    int64_t facetimeType_ = 0;
    bool displayVideoInfo_ = false;
    bool laidOut_ = false;  // a layout was chosen
    double margin_ = 10;
};
