#include "graphics/Font.h"

#include "foundation/Bundle.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/TextEngine.h"
#include "graphics/TextLayout.h"

namespace gfx {
namespace {

// The phone's system font: 1950/2048 above and 494/2048 below the baseline, no line gap.
constexpr double kSystemAscentEm = 1950.0 / 2048.0;
constexpr double kSystemDescentEm = 494.0 / 2048.0;
constexpr double kSystemUnderlineEm = 0.05;
// As the phone's system font: Latin letters, digits and punctuation from a Latin face, Han
// (and the full-width forms) from the CJK face; Thai and emoji come through fallback.
constexpr const char* kSystemFamilies = "Inter,Noto Sans CJK SC";

double sanitizedSize(double size) {
    if (std::isnan(size)) return 0;
    return std::clamp(size, 0.0, Font::kMaxSize);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FcConfig* pinnedConfig() {
    static FcConfig* config = [] {
        std::string path = fontConfigPath();
        FcConfig* cfg = nullptr;
        if (!path.empty()) {
            cfg = FcConfigCreate();
            if (!FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
                !FcConfigBuildFonts(cfg)) {
                FcConfigDestroy(cfg);
                cfg = nullptr;
            }
        }
        if (!cfg) cfg = FcInitLoadConfigAndFonts();
        // Process-wide: Pango's font maps take the current configuration when they start.
        if (cfg) FcConfigSetCurrent(cfg);
        return cfg;
    }();
    return config;
}

int pangoWeight(FontWeight w) {
    switch (w) {
        case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
        case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

FontWeight weightFromFc(int fcWeight) {
    if (fcWeight >= FC_WEIGHT_BOLD) return FontWeight::Bold;
    if (fcWeight >= FC_WEIGHT_DEMIBOLD) return FontWeight::Semibold;
    if (fcWeight >= FC_WEIGHT_MEDIUM) return FontWeight::Medium;
    return FontWeight::Regular;
}

struct FaceInfo {
    std::string family;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;
    double ascentEm = 0, descentEm = 0, underlineEm = 0;
};

std::mutex gFacesMutex;
std::map<std::string, std::optional<FaceInfo>> gFaces;  // by lower-cased name

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool sameName(FcPattern* p, const char* object, const std::string& name) {
    FcChar8* v = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &v) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(v), name.c_str()) == 0) return true;
    return false;
}

std::optional<FaceInfo> findFace(const std::string& name) {
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(pinnedConfig(), pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::optional<FaceInfo> found;
    if (set) {
        // A family name picks the family's regular face; a full or PostScript name its own face.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            for (int i = 0; i < set->nfont && !found; ++i) {
                FcPattern* p = set->fonts[i];
                bool hit = pass == 0 ? (sameName(p, FC_POSTSCRIPT_NAME, name) || sameName(p, FC_FULLNAME, name))
                                     : sameName(p, FC_FAMILY, name);
                if (!hit) continue;
                FaceInfo info;
                FcChar8* fam = nullptr;
                if (FcPatternGetString(p, FC_FAMILY, 0, &fam) != FcResultMatch) continue;
                info.family = reinterpret_cast<const char*>(fam);
                if (pass == 0) {
                    int w = FC_WEIGHT_REGULAR, s = FC_SLANT_ROMAN;
                    FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
                    FcPatternGetInteger(p, FC_SLANT, 0, &s);
                    info.weight = weightFromFc(w);
                    info.italic = s != FC_SLANT_ROMAN;
                }
                found = info;
            }
        }
        FcFontSetDestroy(set);
    }
    if (!found) return found;

    // Vertical metrics of the face, per em, measured once at a large size.
    constexpr double kProbe = 100;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, found->family.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(found->weight)));
    pango_font_description_set_style(d, found->italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, kProbe * PANGO_SCALE);
    PangoContext* ctx = detail::pangoContext();
    PangoFont* font = pango_context_load_font(ctx, d);
    if (font) {
        PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
        found->ascentEm = detail::fromPango(pango_font_metrics_get_ascent(m)) / kProbe;
        found->descentEm = detail::fromPango(pango_font_metrics_get_descent(m)) / kProbe;
        found->underlineEm = detail::fromPango(pango_font_metrics_get_underline_thickness(m)) / kProbe;
        pango_font_metrics_unref(m);
        g_object_unref(font);
    }
    pango_font_description_free(d);
    return found;
}

}  // namespace

std::string fontConfigPath() {
    if (const char* env = std::getenv("FONTCONFIG_FILE"); env && *env) return env;
    std::string bundled = fnd::Bundle::main().resourceRoot() + "/fonts/fonts.conf";
    if (fileExists(bundled)) return bundled;
    return {};
}

namespace detail {

namespace {

struct ThreadEngine {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    ThreadEngine() {
        pinnedConfig();
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!map) map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        context = pango_font_map_create_context(map);
        pango_context_set_language(context, pango_language_from_string("zh-cn"));
        pango_context_set_round_glyph_positions(context, FALSE);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, fo);
        cairo_font_options_destroy(fo);
    }
    ~ThreadEngine() {
        g_object_unref(context);
        g_object_unref(map);
    }
    ThreadEngine(const ThreadEngine&) = delete;
    ThreadEngine& operator=(const ThreadEngine&) = delete;
};

// Engines made for one thread on another, one per font of the samples, each warmed with the
// samples in its font: one per font, so that the receiver takes each as soon as it is made,
// not when all are. The maker owns an engine until it is Ready; from then on only the
// receiver touches it (Pango's font maps are not thread-safe). A font the receiver needs
// before the maker has begun it is loaded by the receiver itself (Skipped).
struct PreparedEngines {
    enum class State { Waiting, Making, Ready, Taken, Skipped };
    struct Entry {
        Font font;
        std::vector<const AttributedString*> samples;
        State state = State::Waiting;
        std::unique_ptr<ThreadEngine> engine;
    };
    std::thread::id receiver;
    std::mutex mutex;
    std::condition_variable progressed;
    std::vector<AttributedString> texts;
    std::vector<Entry> entries;  // in the order of the samples
    bool listed = false;         // entries are known
    bool finished = false;       // the maker is done
};

// The one pending start. Never destroyed: a maker may still run when the program ends.
std::mutex& pendingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<PreparedEngines>& pending() {
    static auto* p = new std::shared_ptr<PreparedEngines>;
    return *p;
}

struct OwnEngines {
    std::unique_ptr<ThreadEngine> engine;  // for every text no prepared engine is for
    std::vector<std::pair<Font, std::unique_ptr<ThreadEngine>>> byFont;  // taken from the maker
    std::shared_ptr<PreparedEngines> prepared;                           // being made for this thread
    bool claimed = false;
    bool any() const { return engine || !byFont.empty() || prepared; }
    // A thread that ends without having taken the engines made for it frees the way for another.
    ~OwnEngines() {
        std::lock_guard lock(pendingMutex());
        if (pending() && pending()->receiver == std::this_thread::get_id()) pending() = nullptr;
    }
};
thread_local OwnEngines tOwn;
// On a maker thread: the engine it is warming, which its layouts use.
thread_local ThreadEngine* tWarming = nullptr;

void makeEngines(const std::shared_ptr<PreparedEngines>& prepared,
                 const std::function<std::vector<AttributedString>()>& samples) {
    pinnedConfig();
    std::vector<AttributedString> texts;
    try {
        texts = samples();
    } catch (const std::exception&) {
        // Only a head start: the fonts load on first use.
    }
    {
        std::lock_guard lock(prepared->mutex);
        prepared->texts = std::move(texts);
        for (const auto& text : prepared->texts) {
            if (text.empty()) continue;
            const Font font = text.attributesAt(0).effectiveFont();
            auto it = std::find_if(prepared->entries.begin(), prepared->entries.end(),
                                   [&](const PreparedEngines::Entry& e) { return e.font == font; });
            if (it == prepared->entries.end()) {
                it = prepared->entries.emplace(prepared->entries.end());
                it->font = font;
            }
            it->samples.push_back(&text);
        }
        prepared->listed = true;
    }
    prepared->progressed.notify_all();
    // From the last font needed: the receiver loads the first ones itself while this thread
    // makes those it needs later, and they meet between, neither waiting for the other but
    // for the font in hand there.
    for (auto it = prepared->entries.rbegin(); it != prepared->entries.rend(); ++it) {
        auto& entry = *it;
        {
            std::lock_guard lock(prepared->mutex);
            if (entry.state != PreparedEngines::State::Waiting) continue;
            entry.state = PreparedEngines::State::Making;
        }
        auto engine = std::make_unique<ThreadEngine>();
        tWarming = engine.get();
        try {
            for (const AttributedString* text : entry.samples) (void)TextLayout(*text).size();
        } catch (const std::exception&) {
            // A font not warmed loads on first use.
        }
        tWarming = nullptr;
        {
            std::lock_guard lock(prepared->mutex);
            entry.engine = std::move(engine);
            entry.state = PreparedEngines::State::Ready;
        }
        prepared->progressed.notify_all();
    }
    {
        std::lock_guard lock(prepared->mutex);
        prepared->finished = true;
    }
    prepared->progressed.notify_all();
}

// The one font all of `text` is in (null: none, or several). Read in place: this is asked at
// every layout.
const Font* singleFont(const AttributedString& text) {
    static const Font kDefaultFont = TextAttributes{}.effectiveFont();
    const Font* font = nullptr;
    for (const auto& run : text.runs()) {
        const Font* f = run.attributes.font ? &*run.attributes.font : &kDefaultFont;
        if (font && !(*font == *f)) return nullptr;
        font = f;
    }
    return font;
}

// The engine made for `font` on another thread, taken over: at once when it is ready, after
// waiting for it when it is being made; null when it is not (yet) made, and then it never is.
std::unique_ptr<ThreadEngine> takePrepared(OwnEngines& own, const Font& font) {
    if (!own.claimed) {
        own.claimed = true;
        std::lock_guard lock(pendingMutex());
        if (pending() && pending()->receiver == std::this_thread::get_id()) own.prepared = std::exchange(pending(), nullptr);
    }
    if (!own.prepared) return nullptr;
    PreparedEngines& p = *own.prepared;
    std::unique_lock lock(p.mutex);
    p.progressed.wait(lock, [&] { return p.listed; });
    std::unique_ptr<ThreadEngine> engine;
    for (auto& entry : p.entries) {
        if (!(entry.font == font)) continue;
        using State = PreparedEngines::State;
        if (entry.state == State::Waiting) entry.state = State::Skipped;
        p.progressed.wait(lock, [&] { return entry.state != State::Making; });
        if (entry.state == State::Ready) {
            engine = std::move(entry.engine);
            entry.state = State::Taken;
        }
        break;
    }
    const bool done = p.finished && std::none_of(p.entries.begin(), p.entries.end(), [](const auto& e) {
        return e.state == PreparedEngines::State::Ready;
    });
    lock.unlock();
    if (done) own.prepared.reset();
    return engine;
}

}  // namespace

PangoContext* pangoContext() {
    if (tWarming) return tWarming->context;
    OwnEngines& own = tOwn;
    if (!own.engine) own.engine = std::make_unique<ThreadEngine>();
    return own.engine->context;
}

PangoContext* pangoContextFor(const AttributedString& text) {
    if (tWarming) return tWarming->context;
    OwnEngines& own = tOwn;
    if (own.byFont.empty() && !own.prepared && own.claimed) return pangoContext();
    if (const Font* font = singleFont(text)) {
        for (const auto& [f, engine] : own.byFont)
            if (f == *font) return engine->context;
        if (auto engine = takePrepared(own, *font)) {
            own.byFont.emplace_back(*font, std::move(engine));
            return own.byFont.back().second->context;
        }
    }
    return pangoContext();
}

bool preparedEnginesReady() {
    std::shared_ptr<PreparedEngines> p = tOwn.prepared;
    if (!p) {
        std::lock_guard lock(pendingMutex());
        if (pending() && pending()->receiver == std::this_thread::get_id()) p = pending();
    }
    if (!p) return false;
    std::lock_guard lock(p->mutex);
    return p->finished;
}

size_t preparedEnginesTaken() { return tOwn.byFont.size(); }

}  // namespace detail

void prepareTextEngine(std::function<std::vector<AttributedString>()> samples) {
    if (detail::tOwn.any() || detail::tWarming) return;
    auto prepared = std::make_shared<detail::PreparedEngines>();
    prepared->receiver = std::this_thread::get_id();
    {
        std::lock_guard lock(detail::pendingMutex());
        if (detail::pending()) return;
        detail::pending() = prepared;
    }
    detail::tOwn.claimed = false;
    try {
        // Detached: the receiver waits on `progressed`, not on the thread, and a program that
        // ends before its first layout does not wait for fonts it never shows.
        std::thread([prepared, samples = std::move(samples)] {
            pthread_setname_np(pthread_self(), "gfx.fonts");
            detail::makeEngines(prepared, samples);
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(detail::pendingMutex());
        if (detail::pending() == prepared) detail::pending() = nullptr;
    }
}

Font::Font() = default;

Font Font::systemFont(double size, FontWeight weight) {
    Font f;
    f.size_ = sanitizedSize(size);
    f.weight_ = weight;
    return f;
}

Font Font::italicSystemFont(double size) {
    Font f = systemFont(size);
    f.italic_ = true;
    return f;
}

namespace {

std::optional<FaceInfo> installedFace(const std::string& name) {
    std::lock_guard lock(gFacesMutex);
    auto key = lower(name);
    auto it = gFaces.find(key);
    if (it == gFaces.end()) it = gFaces.emplace(key, findFace(name)).first;
    return it->second;
}

}  // namespace

std::optional<Font> Font::named(const std::string& name, double size) {
    if (name.empty()) return std::nullopt;
    std::optional<FaceInfo> info = installedFace(name);
    if (!info) {
        // Faces the app bundle ships: on the phone they are registered from the bundle at
        // launch; here the bundle's info names the installed face that carries each one.
        if (auto standIn = fnd::Bundle::main().infoValue("UIAppFonts." + name); standIn && !standIn->empty())
            info = installedFace(*standIn);
    }
    if (!info) return std::nullopt;
    Font f;
    f.system_ = false;
    f.family_ = info->family;
    f.name_ = name;
    f.size_ = sanitizedSize(size);
    f.weight_ = info->weight;
    f.italic_ = info->italic;
    f.ascentEm_ = info->ascentEm;
    f.descentEm_ = info->descentEm;
    f.underlineEm_ = info->underlineEm;
    return f;
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = sanitizedSize(size);
    return f;
}

double Font::ascent() const { return size_ * (system_ ? kSystemAscentEm : ascentEm_); }
double Font::descent() const { return size_ * (system_ ? kSystemDescentEm : descentEm_); }
double Font::underlineThickness() const {
    double em = system_ ? kSystemUnderlineEm : underlineEm_;
    return std::max(size_ * em, 0.5);
}

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, system_ ? kSystemFamilies : family_.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(weight_)));
    pango_font_description_set_style(d, italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, size_ * PANGO_SCALE);
    return d;
}

}  // namespace gfx
