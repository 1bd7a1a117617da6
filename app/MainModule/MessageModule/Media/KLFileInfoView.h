#pragma once
// The received-file page's info block: the file-type icon (60 x 60) on top, the name
// (any number of lines, centred) 12 pt below it and the size 8 pt below the name. The
// block's height follows its content (heightForWidth). Main thread only.
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KLFileInfoView : public ui::View {
public:
    static std::shared_ptr<KLFileInfoView> create(gfx::Rect frame = {});
    explicit KLFileInfoView(gfx::Rect frame = {});

    std::shared_ptr<ui::ImageView> fileTypeView() const { return fileTypeView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> sizeLabel() const { return sizeLabel_.lock(); }

    void setupViews();
    void configIconNameSize(gfx::ImagePtr icon, const std::string& name, const std::string& size);
    double heightForWidth(double width) const;

    void layoutSubviews() override;
    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width, heightForWidth(size.width)}; }

private:
    std::weak_ptr<ui::ImageView> fileTypeView_;
    std::weak_ptr<ui::Label> nameLabel_, sizeLabel_;
};
