#pragma once
// Values that animations carry and interpolate.
#include <variant>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/Transform.h"

namespace ui {

struct AnimValue {
    std::variant<double, gfx::Point, gfx::Size, gfx::Rect, gfx::Color, Transform> value;

    AnimValue() : value(0.0) {}
    AnimValue(double d) : value(d) {}
    AnimValue(gfx::Point p) : value(p) {}
    AnimValue(gfx::Size s) : value(s) {}
    AnimValue(gfx::Rect r) : value(r) {}
    AnimValue(gfx::Color c) : value(c) {}
    AnimValue(Transform t) : value(t) {}
    bool operator==(const AnimValue&) const = default;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    template <class T> const T& as() const { return std::get<T>(value); }
    double number() const { return is<double>() ? as<double>() : 0.0; }

    // Linear mix of two values of the same kind (the first when kinds differ).
    static AnimValue mix(const AnimValue& a, const AnimValue& b, double t);
};

}  // namespace ui
