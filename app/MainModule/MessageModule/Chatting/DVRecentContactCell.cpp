/*
 * Builds and fills the recent-contact cell. loadFromNib creates the subviews in code, lays them
 * out with constraints and keeps the badge, both width constraints, the placeholder and the logo
 * only as weak references, then calls awakeFromNib to style the badge and add a hidden red-point
 * view. configWithUser hides the logo and sets the avatar, the name and the unread badge.
 * prepareForReuse cancels a pending avatar load and clears the picture and the name. Header rows
 * drop touches instead of handing them to the table cell.
 */
#include "DVRecentContactCell.h"

#include "KLChatListItem.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/NetworkImage.h"
#include "ui/TableView.h"

DVRecentContactCell::DVRecentContactCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

std::shared_ptr<DVRecentContactCell> DVRecentContactCell::loadFromNib(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<DVRecentContactCell>(ui::TableViewCellStyle::Default, reuseIdentifier);
    const auto& content = cell->contentView();
    // The interface file: a 77-point row of the narrow column, the avatar centred at the
    // top with the name under it and the badge on the avatar's top right corner.
    auto place = std::make_shared<ui::ImageView>();
    auto logo = std::make_shared<ui::ImageView>();
    cell->hdIcon_ = std::make_shared<ui::ImageView>();
    cell->hdIcon_->setCornerRadius(6);
    cell->hdIcon_->setClipsToBounds(true);
    cell->hdIcon_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cell->nameLabel_ = std::make_shared<ui::Label>();
    cell->nameLabel_->setFont(gfx::Font::systemFont(11));
    cell->nameLabel_->setTextColor(UIColor::textDarkGrayColor());
    cell->nameLabel_->setTextAlignment(gfx::TextAlignment::Center);
    auto badge = std::make_shared<ui::ImageView>();
    cell->numL_ = std::make_shared<ui::Label>();
    cell->numL_->setFont(gfx::Font::systemFont(10));
    cell->numL_->setTextColor(gfx::Color::white());
    cell->numL_->setTextAlignment(gfx::TextAlignment::Center);
    // Every view gets its superview before the Layout::make calls below, because they use
    // equalToSuperview and refer to sibling views.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{place, cell->hdIcon_, logo, cell->nameLabel_,
                                                                         badge, cell->numL_})
        content->addSubview(v);
    ui::Layout::make(place, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    // Avatar: 40 by 40, 10 below the top, centred horizontally.
    ui::Layout::make(cell->hdIcon_, [](ui::ConstraintMaker& m) {
        m.top().equalTo(10.0);
        m.centerX().equalToSuperview();
        m.size().equalTo(gfx::Size{40, 40});
    });
    // The logo is 14 by 14 and sits inside the avatar's bottom-right corner.
    ui::Layout::make(logo, [cell](ui::ConstraintMaker& m) {
        m.right().bottom().equalTo(cell->hdIcon_);
        m.size().equalTo(gfx::Size{14, 14});
    });
    // The label sits 5 below the avatar, 15 high, inset 4 on each side. That uses 10 + 40 + 5 + 15
    // = 70 of the row's height.
    ui::Layout::make(cell->nameLabel_, [cell](ui::ConstraintMaker& m) {
        m.top().equalTo(cell->hdIcon_, ui::LayoutAttribute::Bottom).offset(5);
        m.left().right().equalToSuperview().insets({0, 4, 0, 4});
        m.height().equalTo(15.0);
    });
    // These are filled from inside the closures (captured by reference), so configUnReadCount can
    // later change their constants.
    ui::ConstraintPtr badgeWidth, numWidth;
    ui::Layout::make(badge, [&](ui::ConstraintMaker& m) {
        // The badge is centred on the avatar's top-right corner and starts as a 13 by 13 square.
        m.centerX().equalTo(cell->hdIcon_, ui::LayoutAttribute::Right);
        m.centerY().equalTo(cell->hdIcon_, ui::LayoutAttribute::Top);
        m.height().equalTo(13.0);
        badgeWidth = m.width().equalTo(13.0).constraint();
    });
    ui::Layout::make(cell->numL_, [&](ui::ConstraintMaker& m) {
        // The number label lies exactly over the badge, with the same 13-point height and starting
        // width.
        m.center().equalTo(badge);
        m.height().equalTo(13.0);
        numWidth = m.width().equalTo(13.0).constraint();
    });
    // These are weak, so every later use locks them and skips the work when they have gone.
    cell->numberBackgroudView_ = badge;
    cell->numberBackgroudViewWidth_ = badgeWidth;
    cell->numLWidth_ = numWidth;
    cell->mPlaceView_ = place;
    cell->mLogoImageView_ = logo;
    // Runs last because awakeFromNib styles numL_ and the badge, which must already be assigned.
    cell->awakeFromNib();
    return cell;
}

void DVRecentContactCell::registerNibOnTableView(ui::TableView& table) {
    // Registers a factory: the table calls it with the reuse id whenever it needs a new cell.
    table.registerCell(kDVRecentContactCellNibName, [](const std::string& id) { return loadFromNib(id); });
}

void DVRecentContactCell::awakeFromNib() {
    // A radius of 6.5, half the 13-point height, rounds the ends fully: a circle at width 13, a
    // pill at width 20.
    numL_->setCornerRadius(13 / 2.0);
    numL_->setClipsToBounds(true);
    if (auto badge = numberBackgroudView()) {
        badge->setCornerRadius(13 / 2.0);
        badge->setClipsToBounds(true);
        badge->setImage(gfx::Image::named("消息_红点"));
    }
    // A selected row shows a white background.
    auto selected = std::make_shared<ui::View>();
    selected->setBackgroundColor(gfx::Color::white());
    setSelectedBackgroundView(selected);
    // A 10 by 10 dot at x 40, y 5; a radius of 5 makes it a circle. It starts hidden.
    oaRedPointImageView_ = std::make_shared<ui::ImageView>(gfx::Rect{40, 5, 10, 10});
    oaRedPointImageView_->setCornerRadius(5);
    oaRedPointImageView_->setClipsToBounds(true);
    oaRedPointImageView_->setBackgroundColor(gfx::Color::rgb(255, 59, 47));
    oaRedPointImageView_->setImage(UIImage::kl_imageWithColor(UIColor::redPointColor()));
    contentView()->addSubview(oaRedPointImageView_);
    oaRedPointImageView_->setHidden(true);
}

void DVRecentContactCell::configWithUser(const std::shared_ptr<KLChatListItem>& user) {
    // The logo is hidden again on every configuration, since reused cells keep whatever state they
    // had.
    if (auto logo = mLogoImageView()) logo->setHidden(true);
    configCellHeadView(user);
    configUnReadCount(user);
}

void DVRecentContactCell::configCellHeadView(const std::shared_ptr<KLChatListItem>& user) {
    if (!hdIcon_ || !nameLabel_) return;
    // A null user or a missing URL loads the empty URL; a missing nickname clears the name.
    ui::setImageWithURL(*hdIcon_, user && user->avatarUrl() ? *user->avatarUrl() : "");
    nameLabel_->setText(user && user->nickname() ? *user->nickname() : "");
}

void DVRecentContactCell::configUnReadCount(const std::shared_ptr<KLChatListItem>& user) {
    auto badge = numberBackgroudView();
    if (!numL_ || !badge) return;
    // Sets both width constraints together, skipping any that have expired.
    auto setWidths = [this](double w) {
        if (auto c = numberBackgroudViewWidth()) c->setConstant(w);
        if (auto c = numLWidth()) c->setConstant(w);
    };
    // A null user counts as zero unread.
    const int32_t n = user ? user->unReadCount() : 0;
    if (n != 0) {
        // The width starts at 20 and drops to 13 for one digit. For example, 5 gives "5" at 13, 42
        // gives "42" at 20, and 150 gives "99+" at 20.
        setWidths(20);
        numL_->setText(n >= 100 ? "99+" : std::to_string(n));
        if (n <= 9) setWidths(13);
        badge->setImage(UIImage::kl_imageWithColor(UIColor::redPointColor()));
        // Lays out again so the changed width constants take effect.
        contentView()->setNeedsLayout();
        numL_->setHidden(false);
        badge->setHidden(false);
    } else if (user && user->markUnRead()) {
        numL_->setText("1");
        setWidths(13);
        badge->setImage(gfx::Image::named("消息_红点"));
        numL_->setHidden(false);
        badge->setHidden(false);
    } else {
        numL_->setHidden(true);
        badge->setHidden(true);
    }
}

void DVRecentContactCell::prepareForReuse() {
    // Calls the base first, then clears this cell's own content.
    ui::TableViewCell::prepareForReuse();
    if (hdIcon_) {
        // Cancels the load so that a late result for the previous row cannot land on the reused
        // cell.
        ui::cancelImageLoad(*hdIcon_);
        hdIcon_->setImage(nullptr);
    }
    if (nameLabel_) nameLabel_->setText("");
}

void DVRecentContactCell::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    if (!isHeaderView_) ui::TableViewCell::touchesBegan(touches, event);
}
void DVRecentContactCell::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    if (!isHeaderView_) ui::TableViewCell::touchesMoved(touches, event);
}
void DVRecentContactCell::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!isHeaderView_) ui::TableViewCell::touchesEnded(touches, event);
}
void DVRecentContactCell::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    if (!isHeaderView_) ui::TableViewCell::touchesCancelled(touches, event);
}
