// Renders the app's own screens and widgets as named scenes to PNG files, on both phones:
//   app-gallery --out DIR [--only NAME] [--shard I/N]
// Fails (exit 1) when a file cannot be written, a text is drawn with a missing glyph, a
// picture the scene asks for is missing, an image is empty (one colour only), or --only
// names no scene; and (exit 2) before any scene when the bundle's text tables or its
// generated pictures are not where the build recorded them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include <set>
#include <string>

#include "AppDelegate.h"
#include "AppGallery.h"
#include "KLNavigationController.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/MissingPictures.h"
#include "ui/Snapshot.h"
#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/Testing.h"

namespace appgallery {

std::vector<Scene>& scenes() {
    static std::vector<Scene> all;
    return all;
}

void SceneContext::setRoot(std::shared_ptr<ui::ViewController> root) {
    window->setRootViewController(std::move(root));
    window->layoutIfNeeded();
}

gfx::ImagePtr picture(const std::string& name, gfx::Size size) {
    gfx::ImagePtr img = gfx::Image::named(name);
    const bool sized = size.width > 0 && size.height > 0;
    if (!img) return gfx::Image::solidColor(gfx::Color::clear(), sized ? size : gfx::Size{1, 1}, 2);
    return sized ? img->scaled(size) : img;
}

std::shared_ptr<ui::View> SceneContext::board(const std::string& title) {
    auto page = std::make_shared<ui::ViewController>();
    page->setTitle(title);
    page->view()->setBackgroundColor(UIColor::commonBackgroundColor());
    setRoot(std::make_shared<KLNavigationController>(page));
    return page->view();
}

}  // namespace appgallery

namespace {

// An image of one colour only shows nothing the scene meant to draw.
bool hasContent(const std::string& path) {
    auto img = gfx::Image::fromFile(path);
    if (!img || img->pixelWidth() == 0 || img->pixelHeight() == 0) return false;
    std::set<std::tuple<int, int, int, int>> seen;
    for (int y = 0; y < img->pixelHeight(); y += 7) {
        for (int x = 0; x < img->pixelWidth(); x += 7) {
            gfx::Color c = img->pixelAt(x, y);
            seen.insert({int(c.r * 255), int(c.g * 255), int(c.b * 255), int(c.a * 255)});
            if (seen.size() > 1) return true;
        }
    }
    return false;
}

// What every scene needs of the bundle: the text tables of the three languages and the
// generated pictures. "" when all are there, else what is missing and where it was looked for.
std::string missingResources() {
    namespace fs = std::filesystem;
    const auto& bundle = fnd::Bundle::main();
    std::error_code ec;
    std::vector<std::string> problems;
    for (const char* lang : {"zh", "en", "th"}) {
        const std::string table = bundle.resourceRoot() + "/Localizable/" + lang + ".json";
        if (!fs::is_regular_file(table, ec)) problems.push_back("no text table " + table);
    }
    const std::string generated = bundle.generatedRoot().empty() ? "" : bundle.generatedRoot() + "/images";
    if (generated.empty() || !fs::is_directory(generated, ec) || fs::is_empty(generated, ec))
        problems.push_back("no generated pictures" + (generated.empty() ? std::string() : " in " + generated));
    if (problems.empty()) return "";
    std::string out;
    for (const auto& p : problems) out += "app-gallery: " + p + "\n";
    out += bundle.recordFile().empty()
               ? "app-gallery: the build recorded no resource folders next to this program (" +
                     std::string(fnd::Bundle::kRecordFileName) + "); build it with the project's CMake\n"
               : "app-gallery: the resource folders come from " + bundle.recordFile() + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, only;
    // CI splits the scenes over several test processes, so no one of them runs for minutes.
    int shard = 0, shards = 1;
    bool badShard = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--shard") == 0 && i + 1 < argc)
            badShard = std::sscanf(argv[++i], "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 || shard >= shards;
    }
    if (out.empty() || badShard) {
        std::fprintf(stderr, "usage: app-gallery --out DIR [--only NAME] [--shard I/N]\n");
        return 2;
    }
    if (std::string missing = missingResources(); !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useVirtual();
    bool ok = true;
    int rendered = 0;
    for (const auto& profile : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic()}) {
        const auto& all = appgallery::scenes();
        for (size_t index = 0; index < all.size(); ++index) {
            const auto& scene = all[index];
            if (!only.empty() && scene.name != only) continue;
            if (static_cast<int>(index % shards) != shard) continue;
            ui::resetForTesting();
            AppDelegate::applyNavigationBarLook();
            ui::Screen::main().setProfile(profile);
            appgallery::SceneContext ctx;
            ctx.window = std::make_shared<ui::Window>();
            ctx.window->setBackgroundColor(gfx::Color::white());
            ctx.window->makeKeyAndVisible();
            gfx::clearMissingPictureNames();
            scene.build(ctx);
            fnd::RunLoop::main().drain();
            ctx.window->layoutIfNeeded();
            std::string path = out + "/" + profile.name + "-" + scene.name + ".png";
            gfx::SnapshotReport report;
            double t = std::isnan(ctx.renderTime) ? ui::mediaTime() : ctx.renderTime;
            if (!gfx::snapshotScreen(path, t, 2, &report)) {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                ok = false;
                continue;
            }
            for (const auto& name : gfx::missingPictureNames()) {
                std::fprintf(stderr, "%s: missing picture \"%s\"\n", path.c_str(), name.c_str());
                ok = false;
            }
            for (auto& text : report.missingGlyphTexts) {
                std::fprintf(stderr, "%s: missing glyphs in: %s\n", path.c_str(), text.c_str());
                ok = false;
            }
            if (!hasContent(path)) {
                std::fprintf(stderr, "%s: empty image\n", path.c_str());
                ok = false;
            }
            std::printf("%s\n", path.c_str());
            ++rendered;
            // Let running animations end before the next scene resets the UI.
            fnd::Clock::advance(5);
            fnd::RunLoop::main().drain();
        }
    }
    ui::resetForTesting();
    if (rendered == 0) {
        std::fprintf(stderr, only.empty() ? "no scenes\n" : "no scene named %s\n", only.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
