#pragma once
// The feedback form's text row: "您的意见或建议" over a 106-high text box with a placeholder,
// at most 2000 UTF-16 units; input beyond that is refused or cut, and "已达到最大输入长度"
// shows for 1 s on the key window. Every change reports the whole text.
#include <functional>
#include <memory>
#include <string>

#include "PlaceholderTextView.h"
#include "foundation/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLChargebackInputCell : public ui::TableViewCell {
public:
    static constexpr size_t kMaxLength = 2000;
    static constexpr double kRowHeight = 32 + 23 + 26 + 106 + 10;

    KLChargebackInputCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void layoutSubviews() override;
    double heightForWidth(double) override { return kRowHeight; }

    std::function<void(const std::string& text)> didInputCellTextChangedBlock;

    const std::shared_ptr<PlaceholderTextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<PlaceholderTextView> textView_;
    fnd::ObserverToken changeToken_;
};
