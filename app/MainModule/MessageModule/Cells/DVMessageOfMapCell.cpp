/*
 * Lays out a location message (title, address line, static map with a centred pin) and builds the
 * map picture's address. The map service host comes from an override set at run time under a
 * mutex, else from the bundle settings. Plain http is upgraded to https for any host except the
 * loopback. Configuring a row fills the labels and starts the map load with the placeholder map
 * showing; layout later places the labels and pins the map to the bubble's bottom.
 */
#include "DVMessageOfMapCell.h"

#include <cstdio>
#include <mutex>

#include "KLMessageItem.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "graphics/Canvas.h"
#include "graphics/Font.h"
#include "ui/NetworkImage.h"
#include "ui/ShapeView.h"

namespace {

// Guards the override, which setStaticMapHost may write while staticMapHost reads it.
std::mutex hostMutex;
std::string& hostOverride() {
    static std::string h;
    return h;
}

bool isLoopbackHost(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.rfind("[::1]", 0) == 0) return true;
    const std::string host = rest.substr(0, rest.find(':'));
    return host == "127.0.0.1" || host == "localhost";
}

// A missing bundle setting reads as "".
std::string setting(const char* key) { return fnd::Bundle::main().infoValue(key).value_or(""); }

}  // namespace

DVMessageOfMapCell::DVMessageOfMapCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit
    locationLabel_ = std::make_shared<ui::Label>();
    locationLabel_->setFont(gfx::Font::systemFont(16));
    locationLabel_->setTextColor(UIColor::textBlackColor());
    locationDetailLabel_ = std::make_shared<ui::Label>();
    locationDetailLabel_->setFont(gfx::Font::systemFont(12));
    locationDetailLabel_->setTextColor(UIColor::textDarkGrayColor());
    contentImageView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_message_cell_map"));
    contentImageView_->setBackgroundColor(gfx::Color::white());
    contentImageView_->setClipsToBounds(true);
    contentImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The mask's size is fixed; it rounds only the map's bottom corners (radius 4).
    auto mask = std::make_shared<ui::ShapeView>(gfx::Rect{0, 0, 223, kMapHeight});
    gfx::Path corners;
    corners.addRoundedRect({0, 0, 223, kMapHeight}, 4, gfx::CornerBottomLeft | gfx::CornerBottomRight);
    mask->setPath(corners);
    mask->setFillColor(gfx::Color::black());
    contentImageView_->setMaskView(mask);
    contentCenterView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_message_cell_map_center"));
    messageBackgroudView()->addSubview(locationLabel_);
    messageBackgroudView()->addSubview(locationDetailLabel_);
    messageBackgroudView()->addSubview(contentImageView_);
    contentImageView_->addSubview(contentCenterView_);
    setBubbleWidth(kBubbleWidth);
}

std::string DVMessageOfMapCell::staticMapHost() {
    std::string host;
    {
        std::lock_guard<std::mutex> lk(hostMutex);
        // The override is copied under the lock, so the rest of the work runs without holding it.
        host = hostOverride();
    }
    if (host.empty()) host = setting("KLStaticMapHost");
    while (!host.empty() && host.back() == '/') host.pop_back();
    // The address carries the service key and the place: never in the clear off this machine.
    if (host.rfind("http://", 0) == 0 && !isLoopbackHost(host)) host = "https://" + host.substr(7);
    return host;
}

void DVMessageOfMapCell::setStaticMapHost(const std::string& host) {
    std::lock_guard<std::mutex> lk(hostMutex);
    hostOverride() = host;
}

std::string DVMessageOfMapCell::staticMapURL(double longitude, double latitude) {
    char center[96];
    // Example: longitude 116.4 and latitude 39.9 give "116.400000,39.900000".
    std::snprintf(center, sizeof center, "%.6f,%.6f", longitude, latitude);
    return staticMapHost() + "/staticimage/v2?ak=" + setting("KLStaticMapAK") + "&mcode=" + setting("KLStaticMapMCode") +
           "&center=" + center + "&width=669&height=240&zoom=18";
}

void DVMessageOfMapCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    // Reset on every configure, since the base configure may set another width.
    setBubbleWidth(kBubbleWidth);
    if (!message) return;
    locationLabel_->setText(message->content().value_or(""));
    locationDetailLabel_->setText(message->filename().value_or(""));
    // Decoded for the map's own size (at most the bubble's width), not for the view's bounds
    // of the moment.
    ui::setImageWithURL(*contentImageView_, staticMapURL(message->longitude(), message->latitude()),
                        gfx::Image::named("icon_message_cell_map"), ui::ImageRetryFailed | ui::ImageQueryDiskSync,
                        nullptr, {kBubbleWidth, kMapHeight});
    setNeedsLayout();
}

void DVMessageOfMapCell::layoutBubbleContent() {
    const gfx::Rect b = messageBackgroudView()->bounds();
    const bool mine = isMyMessage();
    // Text keeps 12 from the left and 18 from the right on the user's own messages, and 15 each
    // side on others.
    const double left = mine ? 12 : 15, right = mine ? 18 : 15;
    locationLabel_->setFrame({left, 9, b.width() - left - right, 19});
    locationDetailLabel_->setFrame({left, 9 + 19 + 3, b.width() - left - right, 15});
    const double imageLeft = mine ? 0 : 4.5, imageRight = mine ? 3 : 0;
    // The map is pinned to the bubble's bottom edge, 80 high, and cut back 4.5 on the left for
    // others' messages or 3 on the right for the user's own.
    contentImageView_->setFrame({imageLeft, b.height() - kMapHeight, b.width() - imageLeft - imageRight, kMapHeight});
    const gfx::Rect m = contentImageView_->bounds();
    // The 22 by 36 pin is centred on the map's centre.
    contentCenterView_->setFrame({m.midX() - 11, m.midY() - 18, 22, 36});
}
