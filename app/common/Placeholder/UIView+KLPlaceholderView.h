#pragma once
// Every view can show a placeholder over itself and remove it again. A scroll view stops
// scrolling while a placeholder covers it and gets back exactly the state it had before
// the first show. Shows may be called from any thread; their work runs on the main thread
// (at once when already there).
//
// The host keeps its container only as a subview: the attachment is weak and is used only
// while the container is still the host's subview, so a host that dropped its subviews
// gets a new container at the next show.
#include <functional>
#include <memory>
#include <string>

#include "KLPlaceholderView.h"
#include "YFPlaceholderContainer.h"

void yf_showPlaceholderViewWithTypeTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                             std::function<void()> tapHandle);
void yf_showPlaceholderViewWithTypeEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                      gfx::EdgeInsets insets, std::function<void()> tapHandle);
void yf_showPlaceholderViewWithTypeTitleTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                  const std::string& title, std::function<void()> tapHandle);
// The handler is reached only through the placeholder's button.
void yf_showPlaceholderViewWithTypeTitleEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host, int64_t type,
                                                           const std::string& title, gfx::EdgeInsets insets,
                                                           std::function<void()> tapHandle);
void yf_showCustomPlaceholderViewTapHandle(const std::shared_ptr<ui::View>& host,
                                           const std::shared_ptr<ui::View>& placeholder,
                                           std::function<void()> tapHandle);
// `tapHandle` runs on a tap anywhere on the container. A null placeholder does nothing.
void yf_showCustomPlaceholderViewEdgeInsetTapHandle(const std::shared_ptr<ui::View>& host,
                                                    const std::shared_ptr<ui::View>& placeholder,
                                                    gfx::EdgeInsets insets, std::function<void()> tapHandle);
// Nothing happens when no placeholder was shown.
void yf_removePlaceholderView(const std::shared_ptr<ui::View>& host);

// The container shown on the host, or null.
std::shared_ptr<YFPlaceholderContainer> yf_placeholderContainer(ui::View& host);
