#pragma once
// The about page's copyright line: the app's name, the all-rights-reserved phrase and the
// current year, made once when the footer is built.
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

class KLAboutFooterView : public ui::View {
public:
    explicit KLAboutFooterView(gfx::Rect frame = {});
    static std::string copyrightText();
    double preferredHeight() const;
    gfx::Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    const std::shared_ptr<ui::Label>& copyrightLabel() const { return label_; }

private:
    std::shared_ptr<ui::Label> label_;
};
