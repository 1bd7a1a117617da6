#pragma once
// Card of template "2": a picture across the top (its address in "key_1"), a title, a
// wrapping subtitle and the link row. The picture is loaded only from http and https
// addresses: the address comes from notice data, and any other scheme (a local file, say)
// shows no picture; the picture area keeps its height either way.
#include "KLBaseMessageCell.h"
#include "ui/ShapeView.h"

class KLMessageTemplate2Cell : public KLBaseMessageCell {
public:
    explicit KLMessageTemplate2Cell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                    std::string reuseIdentifier = {});

    void configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) override;
    void configValuesForLabelLineSpace(const fnd::Json& values, ui::Label& label, double lineSpace) const {
        bindValuesLineSpace(values, label, lineSpace);
    }
    // True for the addresses the card loads pictures from.
    static bool isLoadablePictureAddress(const std::string& address);
    void layoutSubviews() override;
    double heightForWidth(double width) override;
    // The picture's top-rounded mask, rebuilt at every layout.
    std::shared_ptr<ui::ShapeView> picMask() const;
    const std::shared_ptr<ui::ImageView>& picView() const { return picView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return subTitleLabel_; }
    const std::shared_ptr<ui::View>& expendView() const { return expend_.view; }
    const std::shared_ptr<ui::Label>& expendLabel() const { return expend_.label; }

private:
    void setupContainerViews();
    // The picture is as high as its width × 145 / 335; its width follows the cell.
    void updatePictureHeight(double cellWidth);
    std::shared_ptr<ui::ImageView> picView_;
    std::shared_ptr<ui::Label> titleLabel_, subTitleLabel_;
    ui::ConstraintPtr picHeight_;
    ExpendRow expend_;
    ui::ConstraintPtr expendHeight_;
};
