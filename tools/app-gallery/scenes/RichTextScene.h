#pragma once
// The "rich-text" scene of the app gallery: the chat's emoji label with faces at two
// sizes, every link kind, a pressed link and the three one-line cuts.
#include <memory>

namespace ui {
class View;
}

namespace gallery {

// Fills `root` (sized to the screen of the profile in use) with the scene.
void buildRichTextScene(const std::shared_ptr<ui::View>& root);

}  // namespace gallery
