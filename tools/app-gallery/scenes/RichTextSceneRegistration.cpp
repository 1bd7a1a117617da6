// Registers the rich-text board (built by RichTextScene.cpp, which its own test also renders).
#include "AppGallery.h"
#include "RichTextScene.h"

using appgallery::SceneContext;

APP_GALLERY_SCENE("rich-text", [](SceneContext& ctx) {
    auto page = std::make_shared<ui::ViewController>();
    ctx.setRoot(page);
    gallery::buildRichTextScene(page->view());
});
