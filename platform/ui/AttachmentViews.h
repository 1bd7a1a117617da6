#pragma once
// Views shown in the boxes of text attachments by name (an animated face is an image view
// that plays in its attachment's box). A label or text view owns one set and places it after
// each layout of its text.
#include <map>
#include <memory>
#include <string>

#include "graphics/TextLayout.h"

namespace ui {

class View;

class AttachmentViews {
public:
    // Registers `view` for attachments named `name` (null removes it).
    void set(View& host, const std::string& name, std::shared_ptr<View> view);
    std::shared_ptr<View> get(const std::string& name) const;
    bool empty() const { return views_.empty(); }
    // Puts each registered view in the box of the first visible attachment with its name
    // (`origin`: where the layout's top-left lies in the host); views whose attachment is not
    // visible are hidden.
    void place(View& host, const gfx::TextLayout& layout, gfx::Point origin);

private:
    std::map<std::string, std::shared_ptr<View>> views_;
};

}  // namespace ui
