/*
 * Covers its host with a clear view that centres one placeholder in a lazily created content view.
 * contentView() and tapGesture() build their pieces on first use, so any member may be called
 * first. A show resets the container with prepareForReuse, then sets insets and placeholder before
 * setupConstraints. The content view stays transparent until the container lands on a host.
 */
#include "YFPlaceholderContainer.h"

#include "ui/Layout.h"

YFPlaceholderContainer::YFPlaceholderContainer(gfx::Rect frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
}

std::shared_ptr<ui::View> YFPlaceholderContainer::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<ui::View>();
        contentView_->setBackgroundColor(gfx::Color::clear());
        contentView_->setUserInteractionEnabled(true);
        // Stays invisible until didMoveToSuperview, so a placeholder is not seen before the
        // container has the host's size.
        contentView_->setAlpha(0);
        addSubview(contentView_);
    }
    return contentView_;
}

std::shared_ptr<ui::TapGestureRecognizer> YFPlaceholderContainer::tapGesture() {
    if (!tapGesture_) {
        tapGesture_ = std::make_shared<ui::TapGestureRecognizer>();
        tapGesture_->addTarget([this](ui::GestureRecognizer& g) {
            // The recogniser is attached to this container, so it cannot outlive it in use.
            if (g.state() == ui::GestureRecognized) yf_placeholderContainerTaped();
        });
        // Disabled until setYf_containerTapHandle receives a non-empty handler.
        tapGesture_->setEnabled(false);
        addGestureRecognizer(tapGesture_);
    }
    return tapGesture_;
}

void YFPlaceholderContainer::setPlaceHolderView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    if (placeHolderView_) placeHolderView_->removeFromSuperview();
    placeHolderView_ = view;
    contentView()->addSubview(view);
}

void YFPlaceholderContainer::setYf_containerTapHandle(std::function<void()> handler) {
    tapHandle_ = std::move(handler);
    tapGesture()->setEnabled(static_cast<bool>(tapHandle_));
}

void YFPlaceholderContainer::yf_placeholderContainerTaped() {
    if (tapHandle_) tapHandle_();
}

void YFPlaceholderContainer::removeAllConstraints() {
    auto content = contentView();
    ui::Layout::removeAll(content);
    for (auto& sub : content->subviews()) ui::Layout::removeAll(sub);
}

void YFPlaceholderContainer::prepareForReuse() {
    removeAllConstraints();
    auto content = contentView();
    // Removal alters the content view's subviews, so the loop walks a copy taken first.
    auto subs = content->subviews();
    for (auto& sub : subs) sub->removeFromSuperview();
}

void YFPlaceholderContainer::setupConstraints() {
    auto content = contentView();
    gfx::EdgeInsets in = contentEdgeInsets_;
    ui::Layout::make(content, [&](ui::ConstraintMaker& m) {
        // Each inset is passed unchanged as the offset of its own edge; bottom and right are not
        // negated here.
        m.top().equalTo(*this).offset(in.top);
        m.left().equalTo(*this).offset(in.left);
        m.bottom().equalTo(*this).offset(in.bottom);
        m.right().equalTo(*this).offset(in.right);
    });
    if (placeHolderView_) {
        ui::Layout::make(placeHolderView_, [&](ui::ConstraintMaker& m) {
            m.centerX().equalTo(*content);
            m.centerY().equalTo(*content);
        });
    }
}

void YFPlaceholderContainer::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    auto* host = superviewPointer();
    if (!host) return;
    gfx::Rect b = host->bounds();
    // Runs only when the container is attached: it gets the host's size at origin 0,0.
    setFrame({0, 0, b.width(), b.height()});
    contentView()->setAlpha(1);
}
