#pragma once
// Fonts: the phone's system font (regular, medium, semibold, bold, italic) and named faces.
//
// Glyphs come from the project's pinned font set (resources/fonts/fonts.conf), as the phone's
// system font draws them: Latin letters, digits and punctuation from Inter, Chinese (and the
// full-width forms) from Noto Sans CJK SC, Thai from Loma and emoji from Noto Color Emoji,
// picked by Pango's fallback. Inter has every weight; the CJK face is installed in regular and
// bold only, so Chinese in medium draws regular and in semibold draws bold (the nearest).
// The system font keeps the phone's own vertical metrics (ascent 0.952 em, descent 0.241 em,
// no gap: 16 pt gives a line height of 19.09), whatever face draws its glyphs, because the
// screens' row heights are derived from them. Named faces use the metrics of the face.
#include <optional>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace gfx {

enum class FontWeight { Regular, Medium, Semibold, Bold };

class Font {
public:
    // Sizes are clamped to [0, kMaxSize] (not a number: 0) when a font is made, so metrics and
    // glyphs always agree and no size overflows the text engine.
    static constexpr double kMaxSize = 1000;

    Font();  // the regular system font of 17 pt, the label default
    static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
    static Font mediumSystemFont(double size) { return systemFont(size, FontWeight::Medium); }
    static Font semiboldSystemFont(double size) { return systemFont(size, FontWeight::Semibold); }
    static Font boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }
    static Font italicSystemFont(double size);
    // A face registered with fontconfig, by family, full or PostScript name (case-insensitive).
    // A face the app bundle ships is found through the bundle's info key "UIAppFonts.<name>",
    // which names the installed face that carries it. nullopt when neither exists: a missing
    // face is never replaced by a look-alike.
    static std::optional<Font> named(const std::string& name, double size);

    const std::string& family() const { return family_; }  // "System" for the system font
    const std::string& name() const { return name_; }      // as asked for; "System" for the system font
    double size() const { return size_; }
    FontWeight weight() const { return weight_; }
    bool italic() const { return italic_; }
    bool isSystem() const { return system_; }
    Font withSize(double size) const;

    // Vertical metrics in points. descent() is positive (below the baseline); descender() is
    // the platform's negative form of the same number.
    double ascent() const;
    double descent() const;
    double descender() const { return -descent(); }
    double lineHeight() const { return ascent() + descent(); }
    double underlineThickness() const;

    bool operator==(const Font& o) const {
        return system_ == o.system_ && family_ == o.family_ && size_ == o.size_ && weight_ == o.weight_ &&
               italic_ == o.italic_;
    }

    // A new Pango description of this font (caller frees with pango_font_description_free).
    PangoFontDescription* newPangoDescription() const;

private:
    std::string family_ = "System";
    std::string name_ = "System";
    double size_ = 17;
    FontWeight weight_ = FontWeight::Regular;
    bool italic_ = false;
    bool system_ = true;
    double ascentEm_ = 0, descentEm_ = 0, underlineEm_ = 0;  // named faces: measured once per face
};

// The font configuration every layout uses: FONTCONFIG_FILE when set, else the bundle's
// fonts/fonts.conf, else the machine's default. Loaded once, on first use.
std::string fontConfigPath();

}  // namespace gfx
