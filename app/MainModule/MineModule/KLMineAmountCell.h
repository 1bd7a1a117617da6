/*
 * Declares the balance cell. Its label and button are held as weak pointers and locked on each
 * access, so callers get null if nothing else keeps them alive. chargeClickBlock stays empty until
 * the owner sets it.
 */
#pragma once
// The mine page's balance card: "余额：<amount>CNY" and the "充值" button, one rounded card.
#include <functional>
#include <memory>
#include <string>

#include "KLGradientButton.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLMineAmountCell : public ui::TableViewCell {
public:
    KLMineAmountCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void reloadAmountCell();
    void clickChargeBtn();
    void layoutSubviews() override;

    std::function<void()> chargeClickBlock;
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<KLGradientButton> chargeBtn() const { return chargeBtn_.lock(); }

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<KLGradientButton> chargeBtn_;
};
