#pragma once
// A clear container that covers its host view and centres a placeholder in its content
// view. A host has at most one, reused across shows until it is removed.
#include <functional>
#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

class YFPlaceholderContainer : public ui::View {
public:
    explicit YFPlaceholderContainer(gfx::Rect frame = {});

    // Holds the placeholder; clear, takes touches, starts at alpha 0 (opaque once the
    // container is on a host).
    std::shared_ptr<ui::View> contentView();
    const std::shared_ptr<ui::View>& placeHolderView() const { return placeHolderView_; }
    // Null is ignored; a new view replaces the previous one in the content view.
    void setPlaceHolderView(const std::shared_ptr<ui::View>& view);
    // Offsets of the content view from the container's edges, each added to its edge.
    gfx::EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(gfx::EdgeInsets insets) { contentEdgeInsets_ = insets; }
    const std::function<void()>& yf_containerTapHandle() const { return tapHandle_; }
    // The tap recogniser is enabled only while a handler is set.
    void setYf_containerTapHandle(std::function<void()> handler);
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture();

    // Empties the content view and drops the constraints of the container's pieces.
    void prepareForReuse();
    void setupConstraints();
    void removeAllConstraints();
    void yf_placeholderContainerTaped();

    void didMoveToSuperview() override;

private:
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> placeHolderView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    gfx::EdgeInsets contentEdgeInsets_;
    std::function<void()> tapHandle_;
};
