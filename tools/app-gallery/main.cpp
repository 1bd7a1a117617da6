// Renders the app's own screens and widgets as named scenes to PNG files, on both phones:
//   app-gallery --out DIR [--only NAME] [--shard I/N] [--profile 812|667] [--language zh|en|th]
// Each scene on each phone is drawn by a process of its own, in a fresh app home, signed
// out, in the default language (or the one --language names) and with the application
// active as the running app is: nothing one scene leaves behind reaches the next.
// Fails (exit 1) when a file cannot be written, a text is drawn with a missing glyph, a
// picture the scene asks for is missing, an image is empty (one colour only), or --only
// names no scene; and (exit 2) before any scene when the bundle's text tables or its
// generated pictures are not where the build recorded them, or on a wrong option.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <vector>
#include <set>
#include <string>
#include <thread>

#include "AppDelegate.h"
#include "AppGallery.h"
#include "scenes/SignInFixture.h"
#include "KLNavigationController.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/TextLayout.h"
#include "graphics/MissingPictures.h"
#include "ui/Snapshot.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "foundation/AppHome.h"
#include "foundation/UserDefaults.h"
#include "ui/Screen.h"
#include "ui/Testing.h"
#include "ui/TextClipping.h"
#include "foundation/ProgramEnd.h"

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

// The interface language of every scene ("" the default); a scene that names its own
// language draws in that one.
std::string gLanguage;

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

const char* const kUsage =
    "usage: app-gallery --out DIR [--only NAME] [--shard I/N] [--profile 812|667] [--language zh|en|th]\n";

const char* const kHelp =
    "Renders the app's own screens and widgets as named scenes to DIR/<profile>-<scene>.png,\n"
    "on the 375x812 and the 375x667 phone.\n"
    "\n"
    "  --out DIR        where the pictures go (made when missing)\n"
    "  --only NAME      only the scene NAME\n"
    "  --shard I/N      only the scenes whose index modulo N is I (CI splits the work)\n"
    "  --profile P      only the phone P: 812 (375x812) or 667 (375x667)\n"
    "  --language L     every scene in the language L (zh, en or th); the default is zh, and\n"
    "                   a scene made for one language (\"...-en\") keeps it\n"
    "  --help           this text\n"
    "\n"
    "Each scene on each phone is drawn by a process of its own, in a fresh app home, signed\n"
    "out, in the default language (or --language), with the application active. The exit\n"
    "status is 1 when a picture cannot be written, shows nothing, draws a text with a missing\n"
    "glyph or cut off by its view or covered by another view, or asks for a missing picture,\n"
    "or when --only names no scene; 2 on a wrong option or when the bundle's resources are\n"
    "missing.\n";

// Draws one scene on one phone in this process; false when the picture fails a check.
bool renderScene(const appgallery::Scene& scene, const ui::DeviceProfile& profile, const std::string& out) {
    ui::resetForTesting();
    AppDelegate::applyNavigationBarLook();
    ui::Screen::main().setProfile(profile);
    appgallery::SceneContext ctx;
    ctx.window = std::make_shared<ui::Window>();
    ctx.window->setBackgroundColor(gfx::Color::white());
    ctx.window->makeKeyAndVisible();
    // As in the running app: the key window is up and the application active, so pages
    // keep clear of the home indicator as they do on the phone.
    ui::Application::shared().becomeActive();
    gfx::clearMissingPictureNames();
    std::optional<appgallery::SceneLanguage> language;
    if (!gLanguage.empty()) language.emplace(gLanguage);
    scene.build(ctx);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    bool ok = true;
    std::string path = out + "/" + profile.name + "-" + scene.name + ".png";
    gfx::SnapshotReport report;
    double t = std::isnan(ctx.renderTime) ? ui::mediaTime() : ctx.renderTime;
    if (!gfx::snapshotScreen(path, t, 2, &report)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    // A text a person would see cut fails the scene, so the next cut label is caught
    // without anyone looking.
    for (const auto& cut : ui::findCutTexts(ui::Application::shared().windows())) {
        std::fprintf(stderr, "%s: cut text \"%s\": %s\n", path.c_str(), cut.text.c_str(), cut.problem.c_str());
        ok = false;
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
    std::fflush(stdout);
    // Let running animations end before the UI goes.
    fnd::Clock::advance(5);
    fnd::RunLoop::main().drain();
    ui::resetForTesting();
    return ok;
}

// A fresh home for one scene, gone when the scene is done.
struct SceneHome {
    std::string dir;
    SceneHome() {
        char path[] = "/tmp/vs-app-gallery-home-XXXXXX";
        if (::mkdtemp(path)) dir = path;
    }
    ~SceneHome() { remove(); }
    void remove() {
        if (dir.empty()) return;
        std::error_code e;
        std::filesystem::remove_all(dir, e);
        dir.clear();
    }
};

// Draws one scene on one phone in this process, in a fresh home; the exit status to give.
int renderAlone(const appgallery::Scene& scene, const ui::DeviceProfile& profile, const std::string& out) {
    SceneHome home;
    if (home.dir.empty()) {
        std::fprintf(stderr, "app-gallery: cannot make a home folder in /tmp\n");
        return 1;
    }
    fnd::AppHome::setRoot(home.dir);
    fnd::UserDefaults::standard().reload();
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useVirtual();
    return renderScene(scene, profile, out) ? 0 : 1;
}

// Loads once what every scene needs and nothing of a scene keeps: the fonts of the three
// languages and the line breaking of Thai. Starts no thread, so the process may fork.
void warmUp() {
    for (const auto& font : {gfx::Font::systemFont(15), gfx::Font::boldSystemFont(15)}) {
        gfx::TextAttributes a;
        a.font = font;
        gfx::TextLayout layout(gfx::AttributedString("中文 English ภาษาไทย", a), gfx::TextLayoutOptions{});
        (void)layout.size();
    }
}

// ThreadSanitizer's runtime starts a thread of its own with the program's first thread. It
// is handled by the runtime across a fork and never ends, so it is not counted: main makes
// the runtime start it at once and notes it here.
std::set<std::string>& sanitizerThreads() {
    static std::set<std::string> ids;
    return ids;
}

// The threads of this process other than the main one, by name.
std::vector<std::string> otherThreads() {
    std::vector<std::string> names;
    std::error_code e;
    const std::string self = std::to_string(::getpid());
    for (std::filesystem::directory_iterator it("/proc/self/task", e), end; !e && it != end; it.increment(e)) {
        const std::string id = it->path().filename().string();
        if (id == self || sanitizerThreads().count(id)) continue;
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// Whether the process may fork: no thread but the main one (a thread that ends by itself
// is given a moment).
bool onlyThread() {
    for (int i = 0; i < 100; ++i) {
        if (otherThreads().empty()) return true;
        ::usleep(10000);
    }
    for (const auto& name : otherThreads()) std::fprintf(stderr, "app-gallery: a thread runs: %s\n", name.c_str());
    return false;
}

// Draws one scene on one phone in a child process, so that nothing it leaves behind (app
// home, account, language, singletons) reaches the next; false when it fails or dies.
bool renderInChild(const appgallery::Scene& scene, const ui::DeviceProfile& profile, const std::string& out) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "app-gallery: cannot start a process for %s\n", scene.name.c_str());
        return false;
    }
    if (pid == 0) {
        const int status = renderAlone(scene, profile, out);
        std::fflush(stdout);
        std::fflush(stderr);
        // The scene's threads and objects go with the process: nothing of it is torn down.
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "app-gallery: scene %s on %s died (signal %d)\n", scene.name.c_str(),
                     profile.name.c_str(), WTERMSIG(status));
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The phone a --profile value names ("812"/"tall", "667"/"classic").
std::optional<ui::DeviceProfile> profileNamed(const std::string& name) {
    for (const auto& p : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic()}) {
        if (name == p.name) return p;
        if (name == std::to_string(static_cast<int>(p.size.height))) return p;
    }
    return std::nullopt;
}

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
#if defined(__SANITIZE_THREAD__)
    {
        std::thread([] {}).join();
        std::error_code e;
        const std::string self = std::to_string(::getpid());
        for (std::filesystem::directory_iterator it("/proc/self/task", e), end; !e && it != end; it.increment(e))
            if (it->path().filename() != self) sanitizerThreads().insert(it->path().filename().string());
    }
#endif
    std::string out, only, profileName;
    // CI splits the scenes over several test processes, so no one of them runs for minutes.
    int shard = 0, shards = 1;
    bool badOption = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) profileName = argv[++i];
        else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            gLanguage = argv[++i];
            badOption |= gLanguage != "zh" && gLanguage != "en" && gLanguage != "th";
        }
        else if (std::strcmp(argv[i], "--shard") == 0 && i + 1 < argc)
            badOption |= std::sscanf(argv[++i], "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 || shard >= shards;
        else badOption = true;
    }
    std::vector<ui::DeviceProfile> profiles{ui::DeviceProfile::tall(), ui::DeviceProfile::classic()};
    if (!profileName.empty()) {
        auto p = profileNamed(profileName);
        if (p) profiles = {*p};
        else badOption = true;
    }
    if (out.empty() || badOption) {
        std::fputs(kUsage, stderr);
        std::fputs("app-gallery --help describes the options\n", stderr);
        return 2;
    }
    if (std::string missing = missingResources(); !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    struct Job {
        const appgallery::Scene* scene;
        ui::DeviceProfile profile;
    };
    std::vector<Job> jobs;
    for (const auto& profile : profiles) {
        const auto& all = appgallery::scenes();
        for (size_t index = 0; index < all.size(); ++index) {
            if (!only.empty() && all[index].name != only) continue;
            if (static_cast<int>(index % shards) != shard) continue;
            jobs.push_back({&all[index], profile});
        }
    }
    if (jobs.empty()) {
        std::fprintf(stderr, only.empty() ? "no scenes\n" : "no scene named %s\n", only.c_str());
        return 1;
    }
    if (jobs.size() == 1) return renderAlone(*jobs.front().scene, jobs.front().profile, out);
    warmUp();
    if (!onlyThread()) {
        // A process with threads cannot fork safely.
        std::fprintf(stderr, "app-gallery: threads started before the scenes; cannot run them apart\n");
        return 1;
    }
    bool ok = true;
    for (const auto& job : jobs) ok &= renderInChild(*job.scene, job.profile, out);
    return ok ? 0 : 1;
}
