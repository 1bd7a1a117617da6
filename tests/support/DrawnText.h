#pragma once
// Where a label's text lands on screen, for layouts that must hold in every interface
// language: a text that runs under a button or past the screen's edge shows in these
// boxes, whatever the label's own frame says.
#include <string>

#include "kits/KLLocalizedHelper.h"
#include "ui/Label.h"

namespace vs {

// The box of the label's lines as it draws them (after wrapping, shrinking and alignment,
// trailing white space left out), in `in`'s coordinates; empty without text.
inline gfx::Rect drawnTextRect(const ui::Label& label, const ui::View& in) {
    const gfx::TextLayout layout = label.layoutInBounds();
    const gfx::Rect b = label.bounds();
    const double top = b.y() + (b.height() - layout.size().height) / 2;
    gfx::Rect box;
    bool any = false;
    for (const auto& line : layout.lines()) {
        const gfx::Rect r{b.x() + line.x, top + line.top(), line.width - line.trailingWhitespaceWidth, line.height()};
        box = any ? box.unionWith(r) : r;
        any = true;
    }
    return any ? label.convertRectTo(box, &in) : gfx::Rect{};
}

// The interface language for the guard's life; Chinese again after it.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(const std::string& language) { KLLocalizedHelper::shared().setCurrentLanguage(language); }
    ~InterfaceLanguage() { KLLocalizedHelper::shared().setCurrentLanguage("zh"); }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};

}  // namespace vs
