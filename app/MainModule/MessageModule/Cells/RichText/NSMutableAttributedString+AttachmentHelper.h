#pragma once
// Building face and mention attachments into an editable attributed text.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/Json.h"
#include "graphics/AttributedString.h"
#include "graphics/Image.h"
#include "DVTextAttachment.h"

namespace ui {
class View;
}

// A face attachment of the kind named `name` (its picture the bundle's "<name>.png"),
// inserted at `index` (clamped to the end).
std::shared_ptr<DVTextAttachment> attachImageNamedAtIndexOfType(gfx::AttributedString& text, const std::string& name,
                                                                size_t index, int64_t type);
std::shared_ptr<DVTextAttachment> attachImageNamedOfType(gfx::AttributedString& text, const std::string& name,
                                                         int64_t type);
// A mention "@NAME " drawn in the 15 pt system font as an attachment as wide as the text;
// it replaces the character before `index` when `isNeedReplace`, else it is inserted there.
std::shared_ptr<DVTextAttachment> attachATContentAtIndexOfTypeIsNeedReplace(gfx::AttributedString& text,
                                                                            const fnd::Json& atContent, size_t index,
                                                                            int64_t type, bool isNeedReplace);
// A picture of the view's bounds at the screen's scale.
gfx::ImagePtr getImageFromView(const ui::View& view);
