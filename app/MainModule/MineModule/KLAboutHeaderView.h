#pragma once
// The about page's header: the logo, the app's name, "版本" followed by the installed short
// version, and a short line along the bottom.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class KLAboutHeaderView : public ui::View {
public:
    explicit KLAboutHeaderView(gfx::Rect frame = {});
    // The height the header's content needs at any width.
    double preferredHeight() const;
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& logoView() const { return logo_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return name_; }
    const std::shared_ptr<ui::Label>& versionLabel() const { return version_; }
    const std::shared_ptr<ui::View>& bottomLine() const { return line_; }

private:
    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::Label> name_, version_;
    std::shared_ptr<ui::View> line_;
};
