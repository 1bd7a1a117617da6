#pragma once
// A file message (type 6): a bubble 200 wide with the file's type icon (or a thumbnail of
// a picture file), its name, size and state, and, while the user's own file waits for or
// goes through its upload, a thin bar and "发送中" / "排队" beside the bubble. The bar only
// moves forward: late reports of a smaller fraction are dropped.
#include <memory>
#include <string>

#include "DVBaseMessageCell.h"

class DVMessageOfFileCell : public DVBaseMessageCell {
public:
    static constexpr double kBubbleWidth = 200;

    explicit DVMessageOfFileCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 const std::string& reuseIdentifier = "DVMessageOfFileCell");

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;
    void prepareForReuse() override;
    void setProgressAnimated(double progress, bool animated) override;
    void configMessageStatus();

    const std::shared_ptr<ui::ImageView>& messageOfImageCellImageView() const { return typeImageView_; }
    const std::shared_ptr<ui::ImageView>& typeImageView() const { return typeImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& sizeLabel() const { return sizeLabel_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::ProgressView>& uploadProgressView() const { return uploadProgressView_; }
    // The icon sits 3 points above the bubble's centre while its upload waits.
    bool isIconLifted() const { return iconLifted_; }

protected:
    void layoutBubbleContent() override;

private:
    void removeProgressView();

    std::shared_ptr<ui::ImageView> typeImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> sizeLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::ProgressView> uploadProgressView_;
    bool iconLifted_ = false;
};
