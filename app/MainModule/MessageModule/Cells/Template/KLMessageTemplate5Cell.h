/*
 * Declares the template-5 cell. Its labels are made and constrained in the constructor and
 * refilled for each notice by configMessageTypeItem.
 */
#pragma once
// Card of template "5": a title, a large centred amount with its type, a subtitle and the link row.
#include "KLBaseMessageCell.h"

class KLMessageTemplate5Cell : public KLBaseMessageCell {
public:
    explicit KLMessageTemplate5Cell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) override;
    // Binds a value's text and colour through the base's bindValues, without the line spacing that
    // the template-3 and template-4 cells add.
    void configValuesForLabel(const fnd::Json& values, ui::Label& label) const { bindValues(values, label); }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    const std::shared_ptr<ui::Label>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<ui::View>& expendView() const { return expend_.view; }
    const std::shared_ptr<ui::Label>& expendLabel() const { return expend_.label; }

private:
    void setupContainerViews();
    std::shared_ptr<ui::Label> titleLabel_, amountLabel_, typeLabel_, subTitleLabel_;
    ExpendRow expend_;
    // Height constraint from pinExpendRow, reused by each configuration's bindExpendRow.
    ui::ConstraintPtr expendHeight_;
};
