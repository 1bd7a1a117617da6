#include "service/SampleMedia.h"

#include <algorithm>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Surface.h"

namespace svc {

std::string landscapePng(int w, int h, gfx::Color sky, gfx::Color hill) {
    gfx::Surface s(w, h);
    auto& c = s.canvas();
    c.fillRect({0, 0, double(w), double(h)}, sky);
    c.fillEllipse({w * 0.66, h * 0.12, w * 0.18, w * 0.18}, gfx::Color::rgb(255, 214, 90));
    c.fillEllipse({-w * 0.3, h * 0.55, w * 1.0, h * 0.9}, hill);
    c.fillEllipse({w * 0.35, h * 0.62, w * 0.95, h * 0.8}, gfx::Color::rgb(60, 140, 80));
    const auto png = s.pngData();
    return std::string(png.begin(), png.end());
}

std::string fourColourGif(int size, const std::array<uint8_t, 12>& palette, int frames, int delayCs,
                          const std::function<int(int frame, int x, int y)>& pixel, int transparent) {
    std::string g = "GIF89a";
    auto u16 = [&](int v) { g += char(v & 0xFF); g += char(v >> 8); };
    u16(size); u16(size);
    g += char(0x81); g += char(0); g += char(0);  // a global table of four colours
    g.append(reinterpret_cast<const char*>(palette.data()), palette.size());
    // Loop for ever.
    const unsigned char loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    g.append(reinterpret_cast<const char*>(loop), sizeof loop);
    for (int f = 0; f < frames; ++f) {
        // Disposal 2 (back to the ground) with the transparency flag.
        const unsigned char flags = transparent >= 0 ? 0x09 : 0;
        const unsigned char gce[] = {0x21, 0xF9, 4, flags, static_cast<unsigned char>(delayCs), 0,
                                     static_cast<unsigned char>(std::max(transparent, 0)), 0};
        g.append(reinterpret_cast<const char*>(gce), sizeof gce);
        g += char(0x2C); u16(0); u16(0); u16(size); u16(size); g += char(0);
        // Each pixel code 3 bits wide after a clear code, so the LZW code width never grows.
        std::vector<int> codes;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                codes.push_back(4);
                codes.push_back(pixel(f, x, y));
            }
        codes.push_back(5);
        std::string data;
        uint32_t acc = 0;
        int bits = 0;
        for (int code : codes) {
            acc |= uint32_t(code) << bits;
            bits += 3;
            while (bits >= 8) { data += char(acc & 0xFF); acc >>= 8; bits -= 8; }
        }
        if (bits > 0) data += char(acc & 0xFF);
        g += char(2);
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            g += char(n);
            g.append(data, i, n);
        }
        g += char(0);
    }
    g += char(0x3B);
    return g;
}

std::string spinnerGif() {
    // 0 the clear ground, 1 the green dot, 2 its darker edge, 3 the grey dots.
    const std::array<uint8_t, 12> palette = {0xFF, 0xFF, 0xFF, 0x66, 0xDC, 0x79, 0x43, 0xBF, 0x59, 0xC8, 0xCB, 0xC9};
    constexpr int kSize = 96, kDots = 4;
    return fourColourGif(kSize, palette, kDots, 15, [](int f, int x, int y) {
        // Dots at the top, right, bottom and left of a ring round the middle; the green one
        // moves on a quarter each frame.
        static constexpr int dx[kDots] = {0, 1, 0, -1}, dy[kDots] = {-1, 0, 1, 0};
        for (int i = 0; i < kDots; ++i) {
            const int cx = kSize / 2 + dx[i] * 28, cy = kSize / 2 + dy[i] * 28;
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (i == f) {
                if (d <= 12 * 12) return d <= 10 * 10 ? 1 : 2;
            } else if (d <= 9 * 9) {
                return 3;
            }
        }
        return 0;
    }, 0);
}

}  // namespace svc
