#pragma once
// Card of template "8": a title, then an optional subtitle, info and reason, one tappable row
// per entry of the notice's link list, and last the link row. Only the rows whose data is
// present are shown, each attached below the previous shown one, so the card's height
// follows its data; hidden labels keep their constraints but are never part of the chain.
// A tap on a link-list row reports the notice and the row's index through
// `tapLinkListViewBlock` and does not select the table row.
#include <functional>

#include "KLBaseMessageCell.h"
#include "ui/GestureRecognizer.h"

class KLMessageTemplate6Cell : public KLBaseMessageCell {
public:
    using TapLinkListViewBlock = std::function<void(const std::shared_ptr<KLNoticeMessageItem>& item, int64_t index)>;

    explicit KLMessageTemplate6Cell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) override;
    // The value's text (empty when missing) and colour.
    void configValuesForLabel(const fnd::Json& values, ui::Label& label) const { bindValues(values, label); }
    // The same as an attributed text in the system font 14 with line spacing 8.
    void configLineSpacingWithValuesForLabel(const fnd::Json& values, ui::Label& label) const;
    // One link-list row (tag index + 1) for a link entry.
    std::shared_ptr<ui::View> factoryLinkViewWithValuesIndex(const fnd::Json& values, int64_t index);
    void tapLinkView(ui::GestureRecognizer& recognizer);

    const TapLinkListViewBlock& tapLinkListViewBlock() const { return tapLinkListViewBlock_; }
    void setTapLinkListViewBlock(TapLinkListViewBlock block) { tapLinkListViewBlock_ = std::move(block); }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::Label>& reasonLabel() const { return reasonLabel_; }
    const std::shared_ptr<ui::View>& expendView() const { return expend_.view; }
    const std::shared_ptr<ui::Label>& expendLabel() const { return expend_.label; }

private:
    void setupContainerViews();
    // The height constraint of the link row as made by the last configuration.
    std::shared_ptr<ui::Label> titleLabel_, subTitleLabel_, infoLabel_, reasonLabel_;
    ExpendRow expend_;
    TapLinkListViewBlock tapLinkListViewBlock_;
};
