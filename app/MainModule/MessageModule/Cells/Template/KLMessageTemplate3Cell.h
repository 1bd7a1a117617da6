/*
 * Declares the template-3 cell. Its views are built in its constructor and refilled by
 * configMessageTypeItem for each notice.
 */
#pragma once
// Card of template "3": a title, a wrapping subtitle, a one-line tip and the link row.
#include "KLBaseMessageCell.h"

class KLMessageTemplate3Cell : public KLBaseMessageCell {
public:
    explicit KLMessageTemplate3Cell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) override;
    // Forwards to the base's bindValuesLineSpace; the card passes 3 for the subtitle and 0 for the
    // title and tip.
    void configValuesForLabelLineSpace(const fnd::Json& values, ui::Label& label, double lineSpace) const {
        bindValuesLineSpace(values, label, lineSpace);
    }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::View>& expendView() const { return expend_.view; }
    const std::shared_ptr<ui::Label>& expendLabel() const { return expend_.label; }

private:
    void setupContainerViews();
    std::shared_ptr<ui::Label> titleLabel_, subTitleLabel_, tipLabel_;
    ExpendRow expend_;
    // Made once by pinExpendRow at setup and handed to bindExpendRow on every configuration.
    ui::ConstraintPtr expendHeight_;
};
