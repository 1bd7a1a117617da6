#pragma once
// A row of the chat screen's chat-list column and the column's header: avatar, name and
// the unread badge. The cell comes from its interface file, built here in code and
// registered on a table under "DVRecentContactCell".
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/TableViewCell.h"

class KLChatListItem;

namespace ui {
class TableView;
}

inline constexpr const char* kDVRecentContactCellNibName = "DVRecentContactCell";

class DVRecentContactCell : public ui::TableViewCell {
public:
    explicit DVRecentContactCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 const std::string& reuseIdentifier = kDVRecentContactCellNibName);

    // The cell of the interface file: outlets made and laid out, then awakeFromNib.
    static std::shared_ptr<DVRecentContactCell> loadFromNib(const std::string& reuseIdentifier = kDVRecentContactCellNibName);
    // Registers the interface file on `table` under "DVRecentContactCell".
    static void registerNibOnTableView(ui::TableView& table);
    void awakeFromNib();

    void configWithUser(const std::shared_ptr<KLChatListItem>& user);
    void configCellHeadView(const std::shared_ptr<KLChatListItem>& user);
    void configUnReadCount(const std::shared_ptr<KLChatListItem>& user);
    void prepareForReuse() override;

    bool isHeaderView() const { return isHeaderView_; }
    void setIsHeaderView(bool v) { isHeaderView_ = v; }

    const std::shared_ptr<ui::ImageView>& hdIcon() const { return hdIcon_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& numL() const { return numL_; }
    std::shared_ptr<ui::ImageView> numberBackgroudView() const { return numberBackgroudView_.lock(); }
    std::shared_ptr<ui::Constraint> numberBackgroudViewWidth() const { return numberBackgroudViewWidth_.lock(); }
    std::shared_ptr<ui::Constraint> numLWidth() const { return numLWidth_.lock(); }
    std::shared_ptr<ui::ImageView> mPlaceView() const { return mPlaceView_.lock(); }
    std::shared_ptr<ui::ImageView> mLogoImageView() const { return mLogoImageView_.lock(); }
    const std::shared_ptr<ui::ImageView>& oaRedPointImageView() const { return oaRedPointImageView_; }

    // The header row swallows its touches (the table does not take it for a row); other
    // rows pass them on.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    bool isHeaderView_ = false;
    std::shared_ptr<ui::ImageView> hdIcon_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> numL_;
    std::weak_ptr<ui::ImageView> numberBackgroudView_;
    std::weak_ptr<ui::Constraint> numberBackgroudViewWidth_, numLWidth_;
    std::weak_ptr<ui::ImageView> mPlaceView_;
    std::weak_ptr<ui::ImageView> mLogoImageView_;
    std::shared_ptr<ui::ImageView> oaRedPointImageView_;
};
