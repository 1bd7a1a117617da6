#pragma once
// RGBA colours in 0..1, and "colorWithHexString:" (six hex digits, with or without "#").
#include <optional>
#include <string_view>

namespace gfx {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;

    static Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }

    // Six hex digits, optional leading "#"; nullopt for anything else.
    static std::optional<Color> fromHex(std::string_view hex, double alpha = 1.0) {
        if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
        if (hex.size() != 6) return std::nullopt;
        int v[6];
        for (int i = 0; i < 6; ++i) {
            char c = hex[i];
            if (c >= '0' && c <= '9') v[i] = c - '0';
            else if (c >= 'a' && c <= 'f') v[i] = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v[i] = c - 'A' + 10;
            else return std::nullopt;
        }
        return rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], alpha);
    }
};

// The base kit's colorWithHexString: an unreadable text gives clear.
inline Color colorWithHexString(std::string_view hex, double alpha = 1.0) {
    return Color::fromHex(hex, alpha).value_or(Color::clear());
}

}  // namespace gfx
