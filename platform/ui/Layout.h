#pragma once
// The layout helper: constraints between view edges, centres and sizes (equal, at least,
// at most; multiplier, constant, priority), made, updated in place or remade per view and
// resolved by the superview's layout in dependency order. Views without a size constraint
// take their intrinsic size (labels, images, buttons), or the size their own constrained
// subviews need. It is not a general solver: per axis a view takes its two strongest
// equalities, then its inequalities clamp the result.
//
//   ui::Layout::make(*label, [&](ui::ConstraintMaker& m) {
//       m.top().equalTo(icon, ui::LayoutAttribute::Bottom).offset(25);
//       m.left().right().equalTo(container).insets({0, 5, 0, 5});
//   });
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class View;

enum class LayoutAttribute { None, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { Equal, LessOrEqual, GreaterOrEqual };

namespace LayoutPriority {
inline constexpr double Required = 1000;
inline constexpr double High = 750;
inline constexpr double Medium = 500;
inline constexpr double Low = 250;
}  // namespace LayoutPriority

// first.attr (relation) second.attr * multiplier + constant
class Constraint : public std::enable_shared_from_this<Constraint> {
public:
    std::shared_ptr<View> firstView() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttr_; }
    LayoutRelation relation() const { return relation_; }
    // Null with no second view: a size constant, or a position against the superview.
    std::shared_ptr<View> secondView() const { return second_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttr_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    void setConstant(double c);
    double priority() const { return priority_; }
    void setPriority(double p);
    bool isActive() const { return active_; }
    void setActive(bool a);
    void activate() { setActive(true); }
    void deactivate() { setActive(false); }
    // Removes it from its view for good.
    void uninstall();

private:
    friend class ConstraintMaker;
    friend class ConstraintBuilder;
    friend struct LayoutEngine;
    void changed();
    std::weak_ptr<View> first_;
    LayoutAttribute firstAttr_ = LayoutAttribute::None;
    LayoutRelation relation_ = LayoutRelation::Equal;
    std::weak_ptr<View> second_;
    LayoutAttribute secondAttr_ = LayoutAttribute::None;
    double multiplier_ = 1, constant_ = 0, priority_ = LayoutPriority::Required;
    bool active_ = true;
};

using ConstraintPtr = std::shared_ptr<Constraint>;

// An edge or size of a view, for the right side of a constraint.
struct Anchor {
    std::shared_ptr<View> view;
    LayoutAttribute attribute = LayoutAttribute::None;
};
inline Anchor anchor(const std::shared_ptr<View>& v, LayoutAttribute a) { return {v, a}; }

class ConstraintMaker;

// Attributes picked on the maker, then related to a target.
class ConstraintBuilder {
public:
    ConstraintBuilder& left();
    ConstraintBuilder& right();
    ConstraintBuilder& top();
    ConstraintBuilder& bottom();
    ConstraintBuilder& leading();
    ConstraintBuilder& trailing();
    ConstraintBuilder& width();
    ConstraintBuilder& height();
    ConstraintBuilder& centerX();
    ConstraintBuilder& centerY();

    // Same attribute(s) of `view`.
    ConstraintBuilder& equalTo(const std::shared_ptr<View>& view);
    ConstraintBuilder& greaterThanOrEqualTo(const std::shared_ptr<View>& view);
    ConstraintBuilder& lessThanOrEqualTo(const std::shared_ptr<View>& view);
    // Another attribute of `view` (or of the superview with a view of null).
    ConstraintBuilder& equalTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
    ConstraintBuilder& greaterThanOrEqualTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
    ConstraintBuilder& lessThanOrEqualTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
    ConstraintBuilder& equalTo(const Anchor& a) { return equalTo(a.view, a.attribute); }
    // By reference, for views being built in their constructors: the superview given this
    // way means "the superview" (whichever it is when laid out).
    ConstraintBuilder& equalTo(View& view);
    ConstraintBuilder& greaterThanOrEqualTo(View& view);
    ConstraintBuilder& lessThanOrEqualTo(View& view);
    ConstraintBuilder& equalTo(View& view, LayoutAttribute attribute);
    ConstraintBuilder& equalToSuperview() { return equalTo(std::shared_ptr<View>()); }
    // A number: a size, or a position from the superview's same edge.
    ConstraintBuilder& equalTo(double value);
    ConstraintBuilder& greaterThanOrEqualTo(double value);
    ConstraintBuilder& lessThanOrEqualTo(double value);
    // Width and height together.
    ConstraintBuilder& equalTo(gfx::Size size);
    // Centre offset from the superview's centre.
    ConstraintBuilder& equalTo(gfx::Point centerOffset);

    // Modifiers of the constraints just made.
    ConstraintBuilder& offset(double c);
    // Edges inward: left + l, top + t, right - r, bottom - b.
    ConstraintBuilder& insets(gfx::EdgeInsets i);
    ConstraintBuilder& inset(double i) { return insets({i, i, i, i}); }
    ConstraintBuilder& multipliedBy(double m);
    ConstraintBuilder& dividedBy(double d) { return multipliedBy(d != 0 ? 1 / d : 1); }
    ConstraintBuilder& priority(double p);
    ConstraintBuilder& priorityHigh() { return priority(LayoutPriority::High); }
    ConstraintBuilder& priorityLow() { return priority(LayoutPriority::Low); }

    // The first (or only) constraint made, and all of them.
    ConstraintPtr constraint() const { return made_.empty() ? nullptr : made_.front(); }
    const std::vector<ConstraintPtr>& constraints() const { return made_; }

private:
    friend class ConstraintMaker;
    explicit ConstraintBuilder(ConstraintMaker* maker) : maker_(maker) {}
    ConstraintBuilder& relate(LayoutRelation r, const std::shared_ptr<View>& view, LayoutAttribute attr, bool sameAttr);
    ConstraintBuilder& relateConstant(LayoutRelation r, double value);
    std::shared_ptr<View> target(View& v) const;
    ConstraintMaker* maker_;
    std::vector<LayoutAttribute> attrs_;
    std::vector<ConstraintPtr> made_;
};

class ConstraintMaker {
public:
    enum class Mode { Make, Update, Remake };
    ConstraintMaker(const std::shared_ptr<View>& view, Mode mode);

    ConstraintBuilder& left();
    ConstraintBuilder& right();
    ConstraintBuilder& top();
    ConstraintBuilder& bottom();
    ConstraintBuilder& leading();
    ConstraintBuilder& trailing();
    ConstraintBuilder& width();
    ConstraintBuilder& height();
    ConstraintBuilder& centerX();
    ConstraintBuilder& centerY();
    // Top, left, bottom, right.
    ConstraintBuilder& edges();
    ConstraintBuilder& size();
    ConstraintBuilder& center();

    // Installs what the builders made (update: changes matching constraints in place).
    std::vector<ConstraintPtr> install();

private:
    friend class ConstraintBuilder;
    ConstraintBuilder& start(std::initializer_list<LayoutAttribute> attrs);
    std::shared_ptr<View> view_;
    Mode mode_;
    std::vector<std::unique_ptr<ConstraintBuilder>> builders_;
};

struct Layout {
    // Adds constraints to `view` (its superview lays it out).
    static std::vector<ConstraintPtr> make(const std::shared_ptr<View>& view,
                                           const std::function<void(ConstraintMaker&)>& block);
    // Changes the constant of each existing constraint with the same attribute, relation and
    // target; adds the others.
    static std::vector<ConstraintPtr> update(const std::shared_ptr<View>& view,
                                             const std::function<void(ConstraintMaker&)>& block);
    // Removes every constraint of `view`, then makes the new ones.
    static std::vector<ConstraintPtr> remake(const std::shared_ptr<View>& view,
                                             const std::function<void(ConstraintMaker&)>& block);
    static void removeAll(const std::shared_ptr<View>& view);
    // Size that the constrained subviews of `view` need (kNoIntrinsicMetric on an axis they
    // leave open).
    static gfx::Size fittingSize(const View& view);
    // The same with the view's width fixed (wrapping labels pinned to both sides).
    static gfx::Size fittingSizeForWidth(const View& view, double width);
};

// Internal: called by View::layoutSubviews.
struct LayoutEngine {
    static void layoutSubviewsOf(View& superview);
    static void addConstraint(View& view, const ConstraintPtr& c);
    static void removeConstraint(View& view, const Constraint* c);
};

}  // namespace ui
