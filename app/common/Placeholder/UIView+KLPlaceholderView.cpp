/*
 * Shows a placeholder view over any host view inside one reusable container, and removes it again.
 * The host keeps two attachments: a weak pointer to the container, and the scroll-enabled flag a
 * scroll-view host had before it was covered. A typed show builds a KLPlaceholderView on the main
 * run loop and passes it to the custom show. The custom show hops to the main run loop again and
 * runs showNow. Removal takes the container off and gives the scroll state back.
 */
#include "UIView+KLPlaceholderView.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/ScrollView.h"

namespace {

constexpr const char* kContainerKey = "yf_placeholderContainer";
constexpr const char* kScrollKey = "yf_originalScrollEnabled";

using WeakContainer = std::weak_ptr<YFPlaceholderContainer>;

// Does nothing for hosts that are not scroll views, or that never saved a flag.
void restoreScrolling(ui::View& host) {
    auto* scroll = dynamic_cast<ui::ScrollView*>(&host);
    if (!scroll) return;
    if (const bool* saved = host.attached<bool>(kScrollKey)) scroll->setScrollEnabled(*saved);
}

void showNow(const std::shared_ptr<ui::View>& host, const std::shared_ptr<ui::View>& placeholder,
             gfx::EdgeInsets insets, std::function<void()> tapHandle) {
    // Lays the host out first so it has its final bounds when a newly added container sizes itself
    // to them in didMoveToSuperview.
    host->layoutIfNeeded();
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(host.get())) {
        // A repeat show finds scrolling already off, so the saved flag is put back before it is
        // read again. For example, with an enabled host: the first show saves true; the second
        // restores true and saves true; removal restores true. Saving the disabled state instead
        // would leave scrolling off for good.
        if (host->hasAttached(kContainerKey)) restoreScrolling(*host);
        host->setAttached<bool>(kScrollKey, scroll->isScrollEnabled());
        scroll->setScrollEnabled(false);
    }
    auto container = yf_placeholderContainer(*host);
    if (!container) container = std::make_shared<YFPlaceholderContainer>();
    // A container still on the host keeps its place; a new one is added and recorded only weakly,
    // so the host's subview list owns it.
    if (!container->superviewPointer()) {
        host->addSubview(container);
        host->setAttached<WeakContainer>(kContainerKey, container);
    }
    // Insets and placeholder must be set before setupConstraints, which reads both.
    container->prepareForReuse();
    container->setContentEdgeInsets(insets);
    container->setPlaceHolderView(placeholder);
    container->setupConstraints();
    container->setYf_containerTapHandle(std::move(tapHandle));
    ui::performWithoutAnimation([&] { container->layoutIfNeeded(); });
}

}  // namespace

std::shared_ptr<YFPlaceholderContainer> yf_placeholderContainer(ui::View& host) {
    const WeakContainer* w = host.attached<WeakContainer>(kContainerKey);
    if (!w) return nullptr;
    auto c = w->lock();
    // A container that left the host (the host dropped its subviews) is not the host's.
    if (!c || c->superviewPointer() != &host) return nullptr;
    return c;
}

void yf_showPlaceholderViewWithTypeTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                             std::function<void()> tapHandle) {
    yf_showPlaceholderViewWithTypeTitleEdgeInsetTapHandle(host, type, "", {}, std::move(tapHandle));
}

void yf_showPlaceholderViewWithTypeEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                      gfx::EdgeInsets insets, std::function<void()> tapHandle) {
    yf_showPlaceholderViewWithTypeTitleEdgeInsetTapHandle(host, type, "", insets, std::move(tapHandle));
}

void yf_showPlaceholderViewWithTypeTitleTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                  const std::string& title, std::function<void()> tapHandle) {
    yf_showPlaceholderViewWithTypeTitleEdgeInsetTapHandle(host, type, title, {}, std::move(tapHandle));
}

void yf_showPlaceholderViewWithTypeTitleEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                           const std::string& title, gfx::EdgeInsets insets,
                                                           std::function<void()> tapHandle) {
    // Placeholder views are built on the main thread like every view.
    fnd::RunLoop::main().dispatch([host, type, title, insets, tapHandle = std::move(tapHandle)]() mutable {
        // The tap handler goes to the placeholder itself and the container gets none, so the
        // container's own tap recogniser stays disabled.
        auto placeholder = KLPlaceholderView::placeholderWithTypeTitleExpandHandle(type, title, std::move(tapHandle));
        yf_showCustomPlaceholderViewEdgeInsetTapHandle(host, placeholder, insets, nullptr);
    });
}

void yf_showCustomPlaceholderViewTapHandle(const std::shared_ptr<ui::View>& host,
                                           const std::shared_ptr<ui::View>& placeholder,
                                           std::function<void()> tapHandle) {
    yf_showCustomPlaceholderViewEdgeInsetTapHandle(host, placeholder, {}, std::move(tapHandle));
}

void yf_showCustomPlaceholderViewEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host,
                                                    const std::shared_ptr<ui::View>& placeholder,
                                                    gfx::EdgeInsets insets, std::function<void()> tapHandle) {
    if (!host || !placeholder) return;
    fnd::RunLoop::main().dispatch([host, placeholder, insets, tapHandle = std::move(tapHandle)]() mutable {
        showNow(host, placeholder, insets, std::move(tapHandle));
    });
}

void yf_removePlaceholderView(const std::shared_ptr<ui::View>& host) {
    if (!host || !host->hasAttached(kContainerKey)) return;
    if (auto c = yf_placeholderContainer(*host)) c->removeFromSuperview();
    host->removeAttached(kContainerKey);
    restoreScrolling(*host);
}
