#pragma once
// The row of a notice whose template this version cannot show: the notice's time and a
// card like the others saying so, so the row reads as a notice rather than stray text.
#include "KLBaseMessageCell.h"

class KLMessageUnsupportedCell : public KLBaseMessageCell {
public:
    explicit KLMessageUnsupportedCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                      std::string reuseIdentifier = {});

    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }

private:
    std::shared_ptr<ui::Label> messageLabel_;
};
