#pragma once
// The app gallery's registry of named scenes. A scene builds one screen of the app (a page,
// or a board of widgets) in a fresh key window on the current phone profile; the gallery
// then renders the screen to "<profile>-<scene>.png" on both phones (812 and 667 points
// tall). A screen issue adds its scenes in a file of its own under scenes/:
//
//   APP_GALLERY_SCENE("home-dashboard", [](appgallery::SceneContext& ctx) {
//       ctx.setRoot(std::make_shared<KLNavigationController>(std::make_shared<KLHomeViewController>()));
//   });
//
// The virtual clock is on while a scene is built and rendered: a scene that starts an
// animation sets ctx.renderTime to the moment it wants to show.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace appgallery {

struct SceneContext {
    std::shared_ptr<ui::Window> window;
    // The animation-clock time to render at; NaN renders now.
    double renderTime = NAN;
    // The window's root controller (its view fills the window).
    void setRoot(std::shared_ptr<ui::ViewController> root);
    // A page whose view is a plain board in the common background colour, as root.
    std::shared_ptr<ui::View> board(const std::string& title);
};

// The bundle's picture, scaled to `size` when given. A missing picture gives an empty one of
// that size (the gallery then fails, naming it) rather than a crash.
gfx::ImagePtr picture(const std::string& name, gfx::Size size = {0, 0});

using SceneBuilder = std::function<void(SceneContext&)>;

struct Scene {
    std::string name;
    SceneBuilder build;
};

// Scenes in registration order (within a file) and file order (between files).
std::vector<Scene>& scenes();

struct SceneRegistrar {
    SceneRegistrar(std::string name, SceneBuilder build) { scenes().push_back({std::move(name), std::move(build)}); }
};

}  // namespace appgallery

#define APP_GALLERY_CONCAT2(a, b) a##b
#define APP_GALLERY_CONCAT(a, b) APP_GALLERY_CONCAT2(a, b)
#define APP_GALLERY_SCENE(name, ...) \
    static ::appgallery::SceneRegistrar APP_GALLERY_CONCAT(appGalleryScene_, __LINE__)(name, __VA_ARGS__)
