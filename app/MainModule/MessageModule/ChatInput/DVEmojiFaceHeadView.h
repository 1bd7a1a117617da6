#pragma once
// The title of a section of the face page ("常用表情", "全部表情", "emoji表情").
#include <memory>
#include <string>

#include "ui/CollectionView.h"
#include "ui/Label.h"

class DVEmojiFaceHeadView : public ui::CollectionReusableView {
public:
    explicit DVEmojiFaceHeadView(gfx::Rect frame = {});
    const std::string& titleS() const { return titleS_; }
    void setTitleS(std::string title);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void layoutSubviews() override;

private:
    std::string titleS_;
    std::shared_ptr<ui::Label> titleLabel_;
};
