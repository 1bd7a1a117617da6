#pragma once
// One pending call request on the home page's request list: a white card, rounded by a
// mask, with the customer's avatar and name, the request line, the seconds left until the
// request closes and an accept button.
//
// configList shows a request and starts its countdown from the seconds it has left (cut
// toward zero; 0 when already past, which ends on the next turn of the main queue). When the count ends the cell
// reports the request it shows at that moment, so a reused cell reports its new request;
// configuring again restarts the count without ending the old one. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "KLHomePageCallListItem.h"
#include "ui/Button.h"
#include "ui/CountdownLabel.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLHomePageCallListCell : public ui::TableViewCell {
public:
    using ItemBlock = std::function<void(const std::shared_ptr<KLHomePageCallListItem>& item)>;
    static constexpr const char* kReuseIdentifier = "KLHomePageCallListCell";
    static constexpr double kCardHeight = 99;
    static constexpr double kCornerRadius = 15;

    KLHomePageCallListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void configList(const std::shared_ptr<KLHomePageCallListItem>& item);
    void clickAcceptBtn();
    // The whole seconds a request has left at `now` (Unix seconds with fraction).
    static int32_t remainingSeconds(const KLHomePageCallListItem& item, double now);

    ItemBlock countDoneBlock;
    ItemBlock acceptBlock;

    const std::shared_ptr<KLHomePageCallListItem>& item() const { return item_; }
    std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> infoLabel() const { return infoLabel_.lock(); }
    std::shared_ptr<ui::CountdownLabel> timeLabel() const { return timeLabel_.lock(); }
    std::shared_ptr<ui::Label> unitLabel() const { return unitLabel_.lock(); }
    std::shared_ptr<ui::Button> acceptBtn() const { return acceptBtn_.lock(); }

    void layoutSubviews() override;

private:
    void setupViews();
    std::weak_ptr<ui::ImageView> avatarView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> infoLabel_;
    std::weak_ptr<ui::CountdownLabel> timeLabel_;
    std::weak_ptr<ui::Label> unitLabel_;
    std::weak_ptr<ui::Button> acceptBtn_;
    std::shared_ptr<KLHomePageCallListItem> item_;
};
