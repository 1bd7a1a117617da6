#include "ui/ShapeView.h"

#include <algorithm>

#include "ui/Animation.h"

namespace ui {

ShapeView::ShapeView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ShapeView::setLineWidth(double w) {
    if (w == lineWidth_) return;
    willChangeAnimatable("lineWidth");
    lineWidth_ = w;
    setNeedsDisplay();
}

void ShapeView::setStrokeStart(double s) {
    s = std::clamp(s, 0.0, 1.0);
    if (s == strokeStart_) return;
    willChangeAnimatable("strokeStart");
    strokeStart_ = s;
    setNeedsDisplay();
}

void ShapeView::setStrokeEnd(double e) {
    e = std::clamp(e, 0.0, 1.0);
    if (e == strokeEnd_) return;
    willChangeAnimatable("strokeEnd");
    strokeEnd_ = e;
    setNeedsDisplay();
}

std::optional<AnimValue> ShapeView::modelValue(const std::string& k) const {
    if (k == "strokeStart") return AnimValue(strokeStart_);
    if (k == "strokeEnd") return AnimValue(strokeEnd_);
    if (k == "lineWidth") return AnimValue(lineWidth_);
    if (k == "fillColor") return AnimValue(fill_.value_or(gfx::Color::clear()));
    if (k == "strokeColor") return AnimValue(stroke_.value_or(gfx::Color::clear()));
    return View::modelValue(k);
}

void ShapeView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    if (path_.empty()) return;
    double t = drawingTime();
    auto num = [&](const char* k, double d) {
        auto v = presentationValue(k, t);
        return v && v->is<double>() ? v->number() : d;
    };
    auto col = [&](const char* k, std::optional<gfx::Color> d) -> std::optional<gfx::Color> {
        if (!d) return d;
        auto v = presentationValue(k, t);
        return v && v->is<gfx::Color>() ? v->as<gfx::Color>() : *d;
    };
    if (auto f = col("fillColor", fill_); f && !f->isClear()) canvas.fillPath(path_, *f, rule_);
    auto s = col("strokeColor", stroke_);
    double w = num("lineWidth", lineWidth_);
    if (s && !s->isClear() && w > 0) {
        gfx::StrokeStyle st;
        st.color = *s;
        st.width = w;
        st.cap = cap_;
        st.join = join_;
        st.dash = dash_;
        st.strokeStart = num("strokeStart", strokeStart_);
        st.strokeEnd = num("strokeEnd", strokeEnd_);
        canvas.strokePath(path_, st);
    }
}

GradientView::GradientView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void GradientView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    if (colors_.empty()) return;
    gfx::Rect b = bounds();
    std::vector<gfx::GradientStop> stops;
    size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
        double loc = i < locations_.size() ? locations_[i] : (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
        stops.push_back({loc, colors_[i]});
    }
    gfx::Point s{b.x() + start_.x * b.width(), b.y() + start_.y * b.height()};
    gfx::Point e{b.x() + end_.x * b.width(), b.y() + end_.y * b.height()};
    canvas.drawLinearGradient(b, stops, s, e);
}

}  // namespace ui
