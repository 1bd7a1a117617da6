/*
 * Declares card 1's cell, which holds its six labels, the link row and that row's height
 * constraint, and exposes them read-only.
 */
#pragma once
// Card of template "1": a title, two rows each with an amount on the left and one on the
// right, a subtitle and the link row.
#include "KLBaseMessageCell.h"

class KLMessageTemplate1Cell : public KLBaseMessageCell {
public:
    explicit KLMessageTemplate1Cell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) override;
    // Public wrapper over the protected bindValues: sets a value dictionary's text and colour,
    // with the label's creation colour as the fallback.
    void configValuesForLabel(const fnd::Json& values, ui::Label& label) const { bindValues(values, label); }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& orderAmountLabel() const { return orderAmountLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel1() const { return tipLabel1_; }
    const std::shared_ptr<ui::Label>& offAmountLabel() const { return offAmountLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel2() const { return tipLabel2_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<ui::View>& expendView() const { return expend_.view; }
    const std::shared_ptr<ui::Label>& expendLabel() const { return expend_.label; }

private:
    void setupContainerViews();
    std::shared_ptr<ui::Label> titleLabel_, orderAmountLabel_, tipLabel1_, offAmountLabel_, tipLabel2_, subTitleLabel_;
    // Views of the link row; their layout is made in setup, not in makeExpendRow.
    ExpendRow expend_;
    // Made by pinExpendRow during construction and set to 0 or 48 at each binding.
    ui::ConstraintPtr expendHeight_;
};
