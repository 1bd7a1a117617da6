/*
 * Keeps a name-to-view map for text attachments and lays those views over the attachment boxes a
 * text layout reports. `set` changes the map and marks the host for layout. `place`, run after a
 * layout, frames, shows and adds each view whose attachment appears, and hides the rest.
 */
#include "ui/AttachmentViews.h"

#include <set>

#include "ui/View.h"

namespace ui {

void AttachmentViews::set(View& host, const std::string& name, std::shared_ptr<View> view) {
    auto it = views_.find(name);
    // A replaced or removed view is taken out only while it is still in this host, so a view that
    // has moved to another host stays there; setting the same view again removes nothing.
    if (it != views_.end() && it->second != view && it->second->superviewPointer() == &host) it->second->removeFromSuperview();
    if (view) views_[name] = std::move(view);
    else views_.erase(name);
    host.setNeedsLayout();
}

std::shared_ptr<View> AttachmentViews::get(const std::string& name) const {
    auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second;
}

void AttachmentViews::place(View& host, const gfx::TextLayout& layout, gfx::Point origin) {
    if (views_.empty()) return;
    // A name that appears twice in the layout takes only its first box, and `placed` also decides
    // which views stay visible in the last pass.
    std::set<std::string> placed;
    for (const auto& a : layout.attachmentBoxes()) {
        auto it = views_.find(a.attachment.name);
        if (it == views_.end() || placed.count(it->first)) continue;
        placed.insert(it->first);
        auto& v = it->second;
        // The offset turns layout coordinates into the host's: a box at (10, 4) with origin (8, 8)
        // gives a frame at (18, 12).
        v->setFrame(a.box.offset(origin.x, origin.y));
        v->setHidden(false);
        if (v->superviewPointer() != &host) host.addSubview(v);
    }
    // Views whose name has no box in this layout stay in the host but hidden.
    for (auto& [name, v] : views_)
        if (!placed.count(name)) v->setHidden(true);
}

}  // namespace ui
