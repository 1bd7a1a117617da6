#pragma once
// The dashboard's service panel: a white card with the service language and the current
// order-taking state of the account.
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

class KLHomePageContentView : public ui::View {
public:
    explicit KLHomePageContentView(gfx::Rect frame = {});

    void reloadData();

    std::shared_ptr<ui::View> containerView() const { return containerView_.lock(); }
    std::shared_ptr<ui::Label> serviceLanguageContentLabel() const { return languageLabel_.lock(); }
    std::shared_ptr<ui::Label> statusContentLabel() const { return statusLabel_.lock(); }

private:
    void setupViews();
    std::weak_ptr<ui::View> containerView_;
    std::weak_ptr<ui::Label> languageLabel_, statusLabel_;
};
