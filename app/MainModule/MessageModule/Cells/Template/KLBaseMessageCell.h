#pragma once
// The common base of the template notice cards of the notice list: an optional time pill
// centred at the top of the row and a white card (`container`) with a pressed look, into
// which each card lays its own rows. Rows size themselves from these constraints, so every
// vertical constraint here and in the cards is part of the row's height:
//   pill shown:     16 + 24 + 12 + card
//   pill collapsed:            12 + card
//
// Template data comes from the service and is not trusted to have the expected shape: a
// value that is not a dictionary, or a "text" or "color" that is not text, shows as an
// empty label in the colour the label was created with; a missing or malformed colour keeps
// that colour too. Nothing here throws, and a card keeps its layout whatever the data.
#include <map>
#include <memory>
#include <string>

#include "KLNoticeMessageItem.h"
#include "foundation/Json.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/TableViewCell.h"

class KLBaseMessageCell : public ui::TableViewCell {
public:
    explicit KLBaseMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                               std::string reuseIdentifier = {});

    const std::shared_ptr<ui::View>& timeContainer() const { return timeContainer_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::View>& container() const { return container_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<KLNoticeMessageItem>& messageItem() const { return messageItem_; }
    const ui::ConstraintPtr& timeTopContraint() const { return timeTopContraint_; }
    const ui::ConstraintPtr& timeHeightContraint() const { return timeHeightContraint_; }

    // Binds a notice: keeps it, shows or collapses the pill in place, sets the time text.
    // Each card calls this first and then binds its own data.
    virtual void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item);

    void setHighlighted(bool highlighted, bool animated) override;
    void setSelected(bool selected, bool animated) override;
    using ui::TableViewCell::setHighlighted;
    using ui::TableViewCell::setSelected;

    // The pill's fixed colour.
    static gfx::Color timeContainerColor();

    // Pieces of the link row at the bottom of every card.
    struct ExpendRow {
        std::shared_ptr<ui::View> view;
        std::shared_ptr<ui::Label> label;
        std::shared_ptr<ui::View> separator;
        std::shared_ptr<ui::ImageView> arrow;
    };

protected:
    void setupViews();

    // A label made in `color`; bindings fall back to that colour on bad or missing data.
    std::shared_ptr<ui::Label> makeLabel(const gfx::Font& font, gfx::Color color, int lines = 1);
    gfx::Color creationColor(const ui::Label& label) const;

    // "text" of a value dictionary; empty for anything that is not text.
    static std::string valueText(const fnd::Json& values);
    // The colour for `label` from the value's "color", or its creation colour.
    gfx::Color valueColor(const fnd::Json& values, const ui::Label& label) const;
    // Text and colour from a value dictionary.
    void bindValues(const fnd::Json& values, ui::Label& label) const;
    // The same, with a paragraph style when `lineSpace` > 0 and the text is not empty.
    void bindValuesLineSpace(const fnd::Json& values, ui::Label& label, double lineSpace) const;

    // The card's title row: 14 in from both sides (the text may end sooner), 15 from the top,
    // 23 high.
    static void pinCardTitle(const std::shared_ptr<ui::Label>& title);
    // A row spanning the card less 14 on each side, `gap` below `above`.
    static void pinFullWidthBelow(const std::shared_ptr<ui::View>& row, const std::shared_ptr<ui::View>& above,
                                  double gap);

    // The clipped link row in `container` (separator, title, arrow); its constraints are the
    // card's to make.
    ExpendRow makeExpendRow();
    // True when the notice carries link data with at least one key.
    static bool hasLinkData(const KLNoticeMessageItem& item);
    // Cards 1 to 5: the link row spans the card, 15 below `below`, on the card's bottom;
    // returns its height constraint (0 until bound).
    ui::ConstraintPtr pinExpendRow(const ExpendRow& row, const std::shared_ptr<ui::View>& below);
    // Opens the link row (48 high, "link_title" bound) when the notice has link data, else
    // closes it to 0 and clears its title.
    void bindExpendRow(const KLNoticeMessageItem& item, const ExpendRow& row, ui::Constraint& height) const;
    static constexpr double kExpendRowHeight = 48;

    // A value of the template data by key (null when absent or when the data is not a
    // dictionary).
    static const fnd::Json& templateValue(const KLNoticeMessageItem& item, const char* key);
    static bool hasTemplateKey(const KLNoticeMessageItem& item, const char* key);

private:
    std::shared_ptr<ui::View> timeContainer_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<KLNoticeMessageItem> messageItem_;
    ui::ConstraintPtr timeTopContraint_;
    ui::ConstraintPtr timeHeightContraint_;
};

// The custom regular face when installed, else the system font of the same size, so the
// cards lay out either way.
gfx::Font KLTemplateRegularFont(double size);
