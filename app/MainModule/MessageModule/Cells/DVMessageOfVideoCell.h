#pragma once
// A short-video message (type 8): the cover fills the bubble with a play icon over it.
// The cover is the stored picture of the video, else a still of the local file at 0.1 s
// (taken off the main thread and kept in a small cache), else the service's cover address.
// While the user's own video is queued or sending without progress a ring turns over the
// cover; once the upload reports, a pie shows its progress (never more than 90 %, never
// going back, moved only while the status is "sending").
#include <memory>
#include <string>

#include "DVBaseMessageCell.h"

class KLRoundAnimationView;
class SBPieChartView;

class DVMessageOfVideoCell : public DVBaseMessageCell {
public:
    explicit DVMessageOfVideoCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                  const std::string& reuseIdentifier = "DVMessageOfVideoCell");

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;
    void prepareForReuse() override;
    void setProgressAnimated(double progress, bool animated) override;

    const std::shared_ptr<ui::ImageView>& messageOfImageCellImageView() const { return videoImageView_; }
    const std::shared_ptr<ui::ImageView>& videoImageView() const { return videoImageView_; }
    const std::shared_ptr<ui::ImageView>& playImageView() const { return playImageView_; }
    const std::shared_ptr<SBPieChartView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<KLRoundAnimationView>& roundAnimationView() const { return roundAnimationView_; }
    double progress() const { return progress_; }

    // The server's cover of a hosted video shown w × h.
    static std::string coverURL(const std::string& fileurl, int w, int h);
    // The still of a video file at a time (rotation applied), or null.
    static gfx::ImagePtr stillImageOfVideo(const std::string& path, double seconds);

protected:
    void layoutBubbleContent() override;

private:
    void loadCover();
    void configMessageStatus();
    const std::shared_ptr<SBPieChartView>& ensurePie();
    void removePie();
    void showRing();
    void removeRing();

    std::shared_ptr<ui::ImageView> videoImageView_;
    std::shared_ptr<ui::ImageView> playImageView_;
    std::shared_ptr<SBPieChartView> indicatorView_;
    std::shared_ptr<KLRoundAnimationView> roundAnimationView_;
    double progress_ = 0;
};
