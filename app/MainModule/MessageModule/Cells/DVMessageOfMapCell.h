#pragma once
// A location message (type 4) in the chat: a bubble 227 wide with the place name, the
// address under it and a static map of the place (80 high, its bottom corners rounded,
// a pin over its centre). The bubble follows the base's rule (top 26 for someone else's
// message in a group chat, else 8); the map keeps clear of the bubble's tail side.
//
// The map picture comes from the map service's static image interface: host, key and
// code are bundle settings ("KLStaticMapHost", "KLStaticMapAK", "KLStaticMapMCode"), and
// the picture is asked for over HTTPS unless the host is the loopback local service. The
// centre is "%.6f,%.6f", longitude first, so one place always gives one address (and one
// cache entry). Failed maps are asked for again; a stored map shows before the call
// returns. Until a map arrives, or when it cannot, the placeholder map shows.
#include <memory>
#include <string>

#include "DVBaseMessageCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVMessageOfMapCell : public DVBaseMessageCell {
public:
    static constexpr double kBubbleWidth = 227;
    static constexpr double kMapHeight = 80;

    explicit DVMessageOfMapCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                const std::string& reuseIdentifier = "DVMessageOfMapCell");

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;

    const std::shared_ptr<ui::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<ui::Label>& locationDetailLabel() const { return locationDetailLabel_; }
    const std::shared_ptr<ui::ImageView>& contentImageView() const { return contentImageView_; }
    const std::shared_ptr<ui::ImageView>& contentCenterView() const { return contentCenterView_; }

    // The static map address of a BD-09 point.
    static std::string staticMapURL(double longitude, double latitude);
    // The map service's web host in use: the one set below, else the bundle's. A plain
    // http:// host other than the loopback is taken as https://.
    static std::string staticMapHost();
    // Points the maps at another host (the app sets its local service's); "" restores the bundle's.
    static void setStaticMapHost(const std::string& host);

protected:
    void layoutBubbleContent() override;

private:
    std::shared_ptr<ui::Label> locationLabel_;
    std::shared_ptr<ui::Label> locationDetailLabel_;
    std::shared_ptr<ui::ImageView> contentImageView_;
    std::shared_ptr<ui::ImageView> contentCenterView_;
};
