/*
 * Turns per-view constraints into subview frames and computes how much room a container's
 * constrained subviews need. Builders collect attributes and a target into Constraint objects, and
 * a maker installs them on its view in one of three modes: add, update matching ones in place, or
 * replace all. Any change marks the constrained view and all its ancestors for layout. The
 * superview's layout pass orders its constrained subviews so that siblings they refer to come
 * first. It then resolves each subview's x axis and then its y axis, passing the width so wrapping
 * content can give a height. The fitting-size code works the other way, from subview sizes and
 * pinned gaps out to a container size, caching each subview's width and height.
 */
#include "ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ui/View.h"

namespace ui {

namespace {

// Leading and Trailing are folded into Left and Right here, so every later switch only needs the
// four plain edges; nothing mirrors for right-to-left text.
LayoutAttribute normalize(LayoutAttribute a) {
    if (a == LayoutAttribute::Leading) return LayoutAttribute::Left;
    if (a == LayoutAttribute::Trailing) return LayoutAttribute::Right;
    return a;
}

// Anything that is not horizontal counts as vertical, None included, so the axis split in
// resolveAxis has no third case.
bool isX(LayoutAttribute a) {
    a = normalize(a);
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::CenterX ||
           a == LayoutAttribute::Width;
}

bool isSize(LayoutAttribute a) { return a == LayoutAttribute::Width || a == LayoutAttribute::Height; }

// Kinds on one axis: low edge, high edge, middle, size.
enum Kind { Lo, Hi, Mid, Sz };

// Picks the slot in resolveAxis's four-entry fact array; None and any unknown attribute land in
// the size slot.
Kind kindOf(LayoutAttribute a) {
    switch (normalize(a)) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Top: return Lo;
    case LayoutAttribute::Right:
    case LayoutAttribute::Bottom: return Hi;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY: return Mid;
    default: return Sz;
    }
}

// None and unrecognised attributes read as 0, which targetValue then scales and offsets like any
// other value.
double rectValue(const gfx::Rect& r, LayoutAttribute a) {
    switch (normalize(a)) {
    case LayoutAttribute::Left: return r.minX();
    case LayoutAttribute::Right: return r.maxX();
    case LayoutAttribute::Top: return r.minY();
    case LayoutAttribute::Bottom: return r.maxY();
    case LayoutAttribute::Width: return r.width();
    case LayoutAttribute::Height: return r.height();
    case LayoutAttribute::CenterX: return r.midX();
    case LayoutAttribute::CenterY: return r.midY();
    default: return 0;
    }
}

// The rectangle of `target` in `sup`'s bounds coordinates.
gfx::Rect rectIn(const View& sup, const View* target) {
    // A null target means the superview, measured in its bounds, so an edge constraint against it
    // is relative to the superview's own origin; a direct child uses its frame, and deeper views
    // are converted.
    if (!target || target == &sup) return sup.bounds();
    if (target->superview().get() == &sup) return target->frame();
    return sup.convertRectFrom(target->bounds(), target);
}

// The right side of a constraint, in `sup`'s coordinates.
double targetValue(const View& sup, const Constraint& c) {
    // With no second attribute the constant stands alone and the multiplier is ignored, so width
    // equalTo(40) gives 40 whatever multipliedBy says.
    if (c.secondAttribute() == LayoutAttribute::None) return c.constant();
    auto second = c.secondView();
    // Example: left equal to the superview's Right with multiplier 0.5 and constant 10, superview
    // bounds from 0 to 300, gives 300 * 0.5 + 10 = 160.
    return rectValue(rectIn(sup, second.get()), c.secondAttribute()) * c.multiplier() + c.constant();
}

std::vector<ConstraintPtr> activeConstraints(const View& v) {
    std::vector<ConstraintPtr> out;
    for (auto& c : v.constraints())
        if (c->isActive()) out.push_back(c);
    return out;
}

// origin is the low edge in the superview's coordinates; size is never negative once returned.
struct AxisResult {
    double origin, size;
};

// A negative reading counts as absent, and the next source is tried: intrinsic size, then what
// constrained subviews need, then the current bounds. Height is asked for at the width already
// resolved, so wrapping text can report its height; with no width, the unconstrained fitting size
// is used.
double naturalSize(const View& v, bool x, double widthForHeight) {
    if (x) {
        gfx::Size is = v.intrinsicContentSize();
        if (is.width >= 0) return is.width;
        gfx::Size fit = Layout::fittingSize(v);
        if (fit.width >= 0) return fit.width;
        return v.bounds().width();
    }
    gfx::Size is = v.intrinsicContentSizeForWidth(widthForHeight);
    if (is.height >= 0) return is.height;
    // A container of constrained views is as high as they need at the width it will have.
    gfx::Size fit = widthForHeight > 0 ? Layout::fittingSizeForWidth(v, widthForHeight) : Layout::fittingSize(v);
    if (fit.height >= 0) return fit.height;
    return v.bounds().height();
}

AxisResult resolveAxis(const View& sup, const View& v, bool x, double widthForHeight) {
    auto all = activeConstraints(v);
    std::vector<ConstraintPtr> eqs, ineqs;
    for (auto& c : all) {
        // Only constraints whose first attribute lies on this axis take part; the other axis is
        // resolved in its own call.
        if (isX(c->firstAttribute()) != x) continue;
        (c->relation() == LayoutRelation::Equal ? eqs : ineqs).push_back(c);
    }
    // Highest priority first, and the stable sort keeps installation order among equal priorities.
    // Priority therefore only decides which equalities win; inequalities ignore it.
    std::stable_sort(eqs.begin(), eqs.end(), [](auto& a, auto& b) { return a->priority() > b->priority(); });
    std::optional<double> facts[4];
    int count = 0;
    for (auto& c : eqs) {
        Kind k = kindOf(c->firstAttribute());
        // Two facts fix a position and a size on one axis, so once two are taken every further
        // equality is ignored. A second equality of an already-filled kind is also skipped, even
        // before two facts are taken.
        if (facts[k] || count >= 2) continue;
        facts[k] = targetValue(sup, *c);
        ++count;
    }
    // The current frame is consulted only when no equality fixes a position on this axis.
    gfx::Rect cur = v.frame();
    double size;
    bool sizeFromEdges = false;
    // Examples: Left 10 with Right 110 gives 100; Left 10 with CenterX 60 gives 2 * (60 - 10) =
    // 100. When the size comes from two edges, the size inequalities below are not applied.
    if (facts[Sz]) size = *facts[Sz];
    else if (facts[Lo] && facts[Hi]) { size = *facts[Hi] - *facts[Lo]; sizeFromEdges = true; }
    else if (facts[Lo] && facts[Mid]) { size = 2 * (*facts[Mid] - *facts[Lo]); sizeFromEdges = true; }
    else if (facts[Hi] && facts[Mid]) { size = 2 * (*facts[Hi] - *facts[Mid]); sizeFromEdges = true; }
    else size = naturalSize(v, x, widthForHeight);
    // Size clamps.
    if (!sizeFromEdges) {
        // At-least raises and at-most lowers, in stored order, so a later clamp overrides an
        // earlier conflicting one. Example: natural width 30 with width >= 44 gives 44.
        for (auto& c : ineqs) {
            if (kindOf(c->firstAttribute()) != Sz) continue;
            double t = targetValue(sup, *c);
            if (c->relation() == LayoutRelation::GreaterOrEqual && size < t) size = t;
            if (c->relation() == LayoutRelation::LessOrEqual && size > t) size = t;
        }
    }
    // When only the high edge or centre is known, the low edge is derived from the size. Example:
    // Right 200 with size 50 puts the low edge at 150.
    double lo;
    if (facts[Lo]) lo = *facts[Lo];
    else if (facts[Hi]) lo = *facts[Hi] - size;
    else if (facts[Mid]) lo = *facts[Mid] - size / 2;
    else lo = x ? cur.x() : cur.y();
    // Edge clamps: shrink when the opposite edge is fixed and the size is free, else shift.
    bool sizeFree = !facts[Sz];
    // Each edge clamp tests the low edge and size as left by the previous clamps, so their order
    // matters.
    for (auto& c : ineqs) {
        Kind k = kindOf(c->firstAttribute());
        if (k == Sz) continue;
        double t = targetValue(sup, *c);
        bool ge = c->relation() == LayoutRelation::GreaterOrEqual;
        if (k == Lo) {
            if ((ge && lo < t) || (!ge && lo > t)) {
                // High edge fixed, size free: the view shrinks from the left and keeps its right
                // edge. Example: lo 5, right fixed at 100, size 95, left >= 20 gives lo 20, size
                // 80. In any other case the whole view just moves.
                if (facts[Hi] && sizeFree && !facts[Lo]) size -= t - lo;
                lo = t;
            }
        } else if (k == Hi) {
            double hi = lo + size;
            if ((ge && hi < t) || (!ge && hi > t)) {
                // Low edge fixed, size free: the far edge is pulled in. Example: lo 10, natural
                // size 300, right <= 200 gives size 190. Otherwise the view shifts so its high
                // edge sits at the limit.
                if (facts[Lo] && sizeFree && !facts[Hi]) size = t - lo;
                else lo = t - size;
            }
        } else {
            double mid = lo + size / 2;
            // A centre clamp always moves the view and never resizes it.
            if ((ge && mid < t) || (!ge && mid > t)) lo = t - size / 2;
        }
    }
    // A size driven negative, for example by a right edge left of the left edge, is reported as 0;
    // the origin stays as computed.
    return {lo, std::max(0.0, size)};
}

}  // namespace

// ---------------------------------------------------------------- constraint

void Constraint::changed() {
    // An expired first view means the constraint belongs to nothing, so there is nothing to
    // invalidate.
    auto v = firstView();
    if (!v) return;
    v->setNeedsLayout();
    // A container may take its size from what its subviews need, so every ancestor lays out
    // again.
    for (auto s = v->superview(); s; s = s->superview()) s->setNeedsLayout();
}

// Setting the same constant again returns early without scheduling a layout.
void Constraint::setConstant(double c) {
    if (c == constant_) return;
    constant_ = c;
    changed();
}

// Unlike setConstant, this marks layout even when the priority is unchanged.
void Constraint::setPriority(double p) {
    priority_ = p;
    changed();
}

void Constraint::setActive(bool a) {
    if (a == active_) return;
    active_ = a;
    changed();
}

// Layout is marked while the constraint still names its view; it is then removed from the view's
// list by identity.
void Constraint::uninstall() {
    auto v = firstView();
    if (!v) return;
    changed();
    LayoutEngine::removeConstraint(*v, this);
}

// ---------------------------------------------------------------- builder

ConstraintBuilder& ConstraintBuilder::left() { attrs_.push_back(LayoutAttribute::Left); return *this; }
// Each call adds one more attribute to the same builder, so left().right() followed by one
// relation makes two constraints against one target.
ConstraintBuilder& ConstraintBuilder::right() { attrs_.push_back(LayoutAttribute::Right); return *this; }
ConstraintBuilder& ConstraintBuilder::top() { attrs_.push_back(LayoutAttribute::Top); return *this; }
ConstraintBuilder& ConstraintBuilder::bottom() { attrs_.push_back(LayoutAttribute::Bottom); return *this; }
// Leading and trailing are stored as Left and Right right away.
ConstraintBuilder& ConstraintBuilder::leading() { attrs_.push_back(LayoutAttribute::Left); return *this; }
ConstraintBuilder& ConstraintBuilder::trailing() { attrs_.push_back(LayoutAttribute::Right); return *this; }
ConstraintBuilder& ConstraintBuilder::width() { attrs_.push_back(LayoutAttribute::Width); return *this; }
ConstraintBuilder& ConstraintBuilder::height() { attrs_.push_back(LayoutAttribute::Height); return *this; }
ConstraintBuilder& ConstraintBuilder::centerX() { attrs_.push_back(LayoutAttribute::CenterX); return *this; }
ConstraintBuilder& ConstraintBuilder::centerY() { attrs_.push_back(LayoutAttribute::CenterY); return *this; }

// One constraint is made per collected attribute, all with the same relation and target. An empty
// target is left as an empty weak pointer, which the resolver reads as the superview. Nothing is
// installed here; that waits for ConstraintMaker::install.
ConstraintBuilder& ConstraintBuilder::relate(LayoutRelation r, const std::shared_ptr<View>& view, LayoutAttribute attr,
                                             bool sameAttr) {
    for (auto a : attrs_) {
        auto c = std::make_shared<Constraint>();
        c->first_ = maker_->view_;
        c->firstAttr_ = normalize(a);
        c->relation_ = r;
        c->second_ = view;
        c->secondAttr_ = sameAttr ? normalize(a) : normalize(attr);
        made_.push_back(c);
    }
    return *this;
}

// No second view is stored, so each constraint is against the superview. For example, left
// equalTo(20) means left = superview left + 20, while width equalTo(20) is simply 20.
ConstraintBuilder& ConstraintBuilder::relateConstant(LayoutRelation r, double value) {
    for (auto a : attrs_) {
        auto c = std::make_shared<Constraint>();
        c->first_ = maker_->view_;
        c->firstAttr_ = normalize(a);
        c->relation_ = r;
        // A size is a plain number; a position is measured from the superview's same edge.
        c->secondAttr_ = isSize(c->firstAttr_) ? LayoutAttribute::None : c->firstAttr_;
        c->constant_ = value;
        made_.push_back(c);
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::Equal, v, LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::greaterThanOrEqualTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::GreaterOrEqual, v, LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::lessThanOrEqualTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::LessOrEqual, v, LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::equalTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::Equal, v, a, false);
}
ConstraintBuilder& ConstraintBuilder::greaterThanOrEqualTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::GreaterOrEqual, v, a, false);
}
ConstraintBuilder& ConstraintBuilder::lessThanOrEqualTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::LessOrEqual, v, a, false);
}
// Naming the view's current superview yields null, so the constraint follows whatever superview
// exists at layout time. A View not yet owned by a shared_ptr also locks to null, with the same
// result.
std::shared_ptr<View> ConstraintBuilder::target(View& v) const {
    if (maker_->view_ && maker_->view_->superviewPointer() == &v) return nullptr;
    return std::static_pointer_cast<View>(v.weak_from_this().lock());
}

ConstraintBuilder& ConstraintBuilder::equalTo(View& v) {
    return relate(LayoutRelation::Equal, target(v), LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::greaterThanOrEqualTo(View& v) {
    return relate(LayoutRelation::GreaterOrEqual, target(v), LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::lessThanOrEqualTo(View& v) {
    return relate(LayoutRelation::LessOrEqual, target(v), LayoutAttribute::None, true);
}
ConstraintBuilder& ConstraintBuilder::equalTo(View& v, LayoutAttribute a) {
    return relate(LayoutRelation::Equal, target(v), a, false);
}

ConstraintBuilder& ConstraintBuilder::equalTo(double value) { return relateConstant(LayoutRelation::Equal, value); }
ConstraintBuilder& ConstraintBuilder::greaterThanOrEqualTo(double value) {
    return relateConstant(LayoutRelation::GreaterOrEqual, value);
}
ConstraintBuilder& ConstraintBuilder::lessThanOrEqualTo(double value) {
    return relateConstant(LayoutRelation::LessOrEqual, value);
}

// Height constraints take the height and every other attribute takes the width, so
// size().equalTo({40, 20}) gives width 40 and height 20.
ConstraintBuilder& ConstraintBuilder::equalTo(gfx::Size size) {
    relateConstant(LayoutRelation::Equal, 0);
    for (auto& c : made_) c->constant_ = c->firstAttr_ == LayoutAttribute::Height ? size.height : size.width;
    return *this;
}

// CenterY takes y and every other attribute takes x, as offsets from the superview's matching
// centre.
ConstraintBuilder& ConstraintBuilder::equalTo(gfx::Point off) {
    relateConstant(LayoutRelation::Equal, 0);
    for (auto& c : made_) c->constant_ = c->firstAttr_ == LayoutAttribute::CenterY ? off.y : off.x;
    return *this;
}

// Every constraint this builder has made gets the same constant, unlike insets, which varies by
// edge.
ConstraintBuilder& ConstraintBuilder::offset(double v) {
    for (auto& c : made_) c->constant_ = v;
    return *this;
}

// Right and bottom are negated because those constraints read edge = superview edge + constant; an
// inset of 5 on the right becomes -5. Width, height and centre constants are left alone.
ConstraintBuilder& ConstraintBuilder::insets(gfx::EdgeInsets i) {
    for (auto& c : made_) {
        switch (c->firstAttr_) {
        case LayoutAttribute::Left: c->constant_ = i.left; break;
        case LayoutAttribute::Top: c->constant_ = i.top; break;
        case LayoutAttribute::Right: c->constant_ = -i.right; break;
        case LayoutAttribute::Bottom: c->constant_ = -i.bottom; break;
        default: break;
        }
    }
    return *this;
}

// The multiplier only matters when the constraint has a second attribute; targetValue skips it for
// plain numbers.
ConstraintBuilder& ConstraintBuilder::multipliedBy(double m) {
    for (auto& c : made_) c->multiplier_ = m;
    return *this;
}

// Only equalities are ranked by priority in resolveAxis; an inequality's priority has no effect
// there.
ConstraintBuilder& ConstraintBuilder::priority(double p) {
    for (auto& c : made_) c->priority_ = p;
    return *this;
}

// ---------------------------------------------------------------- maker

ConstraintMaker::ConstraintMaker(const std::shared_ptr<View>& view, Mode mode) : view_(view), mode_(mode) {}

// Every maker call starts a fresh builder owned by the maker; the returned reference lives until
// install clears the list. Attributes are normalised later, in relate.
ConstraintBuilder& ConstraintMaker::start(std::initializer_list<LayoutAttribute> attrs) {
    builders_.push_back(std::unique_ptr<ConstraintBuilder>(new ConstraintBuilder(this)));
    auto& b = *builders_.back();
    for (auto a : attrs) b.attrs_.push_back(a);
    return b;
}

ConstraintBuilder& ConstraintMaker::left() { return start({LayoutAttribute::Left}); }
ConstraintBuilder& ConstraintMaker::right() { return start({LayoutAttribute::Right}); }
ConstraintBuilder& ConstraintMaker::top() { return start({LayoutAttribute::Top}); }
ConstraintBuilder& ConstraintMaker::bottom() { return start({LayoutAttribute::Bottom}); }
ConstraintBuilder& ConstraintMaker::leading() { return start({LayoutAttribute::Left}); }
ConstraintBuilder& ConstraintMaker::trailing() { return start({LayoutAttribute::Right}); }
ConstraintBuilder& ConstraintMaker::width() { return start({LayoutAttribute::Width}); }
ConstraintBuilder& ConstraintMaker::height() { return start({LayoutAttribute::Height}); }
ConstraintBuilder& ConstraintMaker::centerX() { return start({LayoutAttribute::CenterX}); }
ConstraintBuilder& ConstraintMaker::centerY() { return start({LayoutAttribute::CenterY}); }
ConstraintBuilder& ConstraintMaker::edges() {
    return start({LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right});
}
ConstraintBuilder& ConstraintMaker::size() { return start({LayoutAttribute::Width, LayoutAttribute::Height}); }
ConstraintBuilder& ConstraintMaker::center() { return start({LayoutAttribute::CenterX, LayoutAttribute::CenterY}); }

// With no view, nothing is installed and the builders are kept. Remake drops every existing
// constraint first, active or not.
std::vector<ConstraintPtr> ConstraintMaker::install() {
    std::vector<ConstraintPtr> out;
    if (!view_) return out;
    if (mode_ == Mode::Remake) Layout::removeAll(view_);
    for (auto& b : builders_) {
        for (auto& c : b->made_) {
            if (mode_ == Mode::Update) {
                ConstraintPtr match;
                // A match needs the same first attribute, relation, second attribute and second
                // view; two empty targets match as the superview. Constraints added earlier in
                // this same call are already in the list, so repeating a spec in one update block
                // changes the first copy instead of adding another.
                for (auto& e : view_->constraints()) {
                    if (e->firstAttr_ == c->firstAttr_ && e->relation_ == c->relation_ &&
                        e->secondAttr_ == c->secondAttr_ && e->second_.lock() == c->second_.lock()) {
                        match = e;
                        break;
                    }
                }
                if (match) {
                    match->multiplier_ = c->multiplier_;
                    match->priority_ = c->priority_;
                    match->setConstant(c->constant_);
                    // setConstant only marks layout when the constant changes, so this call makes
                    // a changed multiplier or priority take effect too.
                    match->changed();
                    // The builder now refers to the installed constraint, so what is returned is
                    // what the view holds.
                    c = match;
                    out.push_back(match);
                    continue;
                }
            }
            LayoutEngine::addConstraint(*view_, c);
            out.push_back(c);
        }
    }
    // Builder references handed out to the block are invalid after this point.
    builders_.clear();
    return out;
}

// ---------------------------------------------------------------- layout

std::vector<ConstraintPtr> Layout::make(const std::shared_ptr<View>& view,
                                        const std::function<void(ConstraintMaker&)>& block) {
    // The maker is local to this call, so builders obtained inside the block must not be kept
    // after it returns.
    ConstraintMaker m(view, ConstraintMaker::Mode::Make);
    block(m);
    return m.install();
}

std::vector<ConstraintPtr> Layout::update(const std::shared_ptr<View>& view,
                                          const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(view, ConstraintMaker::Mode::Update);
    block(m);
    return m.install();
}

std::vector<ConstraintPtr> Layout::remake(const std::shared_ptr<View>& view,
                                          const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(view, ConstraintMaker::Mode::Remake);
    block(m);
    return m.install();
}

void Layout::removeAll(const std::shared_ptr<View>& view) {
    if (!view) return;
    // Iterating over a copy matters: each uninstall erases from the view's own list, and the copy
    // also keeps every constraint alive until the loop ends.
    auto all = view->constraints();
    for (auto& c : all) c->uninstall();
}

// Duplicates are not checked here; the new constraint marks its view and all ancestors for layout.
void LayoutEngine::addConstraint(View& view, const ConstraintPtr& c) {
    view.constraints_.push_back(c);
    c->changed();
}

// Every entry with this identity is removed; the view's list may drop its reference to the
// constraint here.
void LayoutEngine::removeConstraint(View& view, const Constraint* c) {
    auto& v = view.constraints_;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& e) { return e.get() == c; }), v.end());
}

// Only subviews with an active constraint are positioned; all others keep the frames they have.
void LayoutEngine::layoutSubviewsOf(View& sup) {
    std::vector<View*> constrained;
    for (auto& s : sup.subviews())
        if (s->hasActiveConstraints()) constrained.push_back(s.get());
    if (constrained.empty()) return;
    // Holds references to all subviews for the rest of the pass, while the ordering below works on
    // raw pointers.
    auto keep = sup.subviews();
    // Dependency order: a view after the siblings its constraints refer to.
    std::set<View*> inSet(constrained.begin(), constrained.end()), done, visiting;
    std::vector<View*> order;
    // Depth-first ordering: a view that is already being visited is skipped, so in a reference
    // cycle one view is resolved before its partner, against the partner's current frame.
    std::function<void(View*)> visit = [&](View* v) {
        if (done.count(v) || visiting.count(v)) return;
        visiting.insert(v);
        for (auto& c : v->constraints()) {
            if (!c->isActive()) continue;
            auto t = c->secondView();
            // Constraints against the superview or with no target add no dependency.
            if (!t || t.get() == &sup) continue;
            // The sibling that is (or holds) the target.
            View* sib = t.get();
            while (sib && sib->superview().get() != &sup) sib = sib->superview().get();
            // A target nested inside a sibling is walked up to that sibling. A target outside the
            // superview's tree ends at null, and a view's own descendants are skipped, so neither
            // adds an edge.
            if (sib && sib != v && inSet.count(sib)) visit(sib);
        }
        visiting.erase(v);
        done.insert(v);
        order.push_back(v);
    };
    for (auto* v : constrained) visit(v);
    for (auto* v : order) {
        // x is resolved first because y needs the final width: a label resolved 200 wide is asked
        // for its height at 200.
        AxisResult xr = resolveAxis(sup, *v, true, 0);
        AxisResult yr = resolveAxis(sup, *v, false, xr.size);
        v->setFrame({xr.origin, yr.origin, xr.size, yr.size});
    }
}

// ---------------------------------------------------------------- fitting size

namespace {

// c is the container being measured; the maps cache each subview's width and height for one pass.
// fitWidth is the container width, used only when non-negative.
struct Fitter {
    const View& c;
    std::map<const View*, double> widthMemo, heightMemo;
    double fitWidth = kNoIntrinsicMetric;

    // Constraint of `s` on `attr` against the container's `target` attribute.
    const Constraint* toContainer(const View& s, LayoutAttribute attr, LayoutAttribute target, bool allowIneq) {
        // Counts as against the container either an empty target with the same attribute, meaning
        // the superview, or the container itself; the target attribute must also match.
        for (auto& k : s.constraints()) {
            if (!k->isActive() || k->firstAttribute() != attr) continue;
            if (!allowIneq && k->relation() != LayoutRelation::Equal) continue;
            auto sv = k->secondView();
            bool toC = (!sv && k->secondAttribute() == attr) || sv.get() == &c;
            if (toC && k->secondAttribute() == target) return k.get();
        }
        return nullptr;
    }
    // Only absolute sizes are recognised; a width equal to another view's width is not seen here.
    const Constraint* sizeConstant(const View& s, LayoutAttribute attr) {
        for (auto& k : s.constraints())
            if (k->isActive() && k->firstAttribute() == attr && k->relation() == LayoutRelation::Equal &&
                k->secondAttribute() == LayoutAttribute::None)
                return k.get();
        return nullptr;
    }

    double widthOf(const View& s) {
        if (auto it = widthMemo.find(&s); it != widthMemo.end()) return it->second;
        double w;
        auto l = toContainer(s, LayoutAttribute::Left, LayoutAttribute::Left, true);
        auto r = toContainer(s, LayoutAttribute::Right, LayoutAttribute::Right, true);
        // Example: both sides pinned by equalities with fitWidth 300, left 5 and right -5 gives
        // 300 - 5 - 5 = 290.
        if (auto k = sizeConstant(s, LayoutAttribute::Width)) w = k->constant();
        else if (l && r && fitWidth >= 0 && l->relation() == LayoutRelation::Equal &&
                 r->relation() == LayoutRelation::Equal)
            w = fitWidth - l->constant() + r->constant();
        else {
            // Example: natural width 400, left 16, right <= -16 and fitWidth 300 gives min(400,
            // 268) = 268.
            w = naturalSize(s, true, 0);
            // Pinned on the left with a right edge that may come no further: it wraps there.
            if (l && r && fitWidth >= 0 && l->relation() == LayoutRelation::Equal &&
                r->relation() == LayoutRelation::LessOrEqual)
                w = std::min(w, fitWidth - l->constant() + r->constant());
        }
        // Cached widths depend on fitWidth, which is why fittingSize clears this map before its
        // height pass.
        widthMemo[&s] = w;
        return w;
    }
    double heightOf(const View& s) {
        if (auto it = heightMemo.find(&s); it != heightMemo.end()) return it->second;
        double h;
        if (auto k = sizeConstant(s, LayoutAttribute::Height)) h = k->constant();
        else {
            // The width comes from widthOf, so the height is the one wrapping content needs at
            // that width. Absolute height inequalities then clamp in order: natural 80 with height
            // <= 60 gives 60.
            h = naturalSize(s, false, widthOf(s));
            for (auto& k : s.constraints()) {
                if (!k->isActive() || k->firstAttribute() != LayoutAttribute::Height ||
                    k->secondAttribute() != LayoutAttribute::None)
                    continue;
                if (k->relation() == LayoutRelation::GreaterOrEqual) h = std::max(h, k->constant());
                if (k->relation() == LayoutRelation::LessOrEqual) h = std::min(h, k->constant());
            }
        }
        heightMemo[&s] = h;
        return h;
    }
    // Low edge of `s` with the container's low edge at 0, following chains of siblings.
    std::optional<double> lowEdge(const View& s, bool x, int depth = 0) {
        // The depth cap ends sibling chains that loop back on themselves; past 32 hops the edge
        // counts as unknown.
        if (depth > 32) return std::nullopt;
        LayoutAttribute lo = x ? LayoutAttribute::Left : LayoutAttribute::Top;
        LayoutAttribute hi = x ? LayoutAttribute::Right : LayoutAttribute::Bottom;
        for (auto& k : s.constraints()) {
            // Only low-edge equalities are followed, and the first one that resolves wins. If a
            // chain fails, the loop moves on to the next constraint.
            if (!k->isActive() || k->firstAttribute() != lo || k->relation() != LayoutRelation::Equal) continue;
            auto sv = k->secondView();
            if (!sv || sv.get() == &c) {
                if (k->secondAttribute() == lo) return k->constant();
                continue;
            }
            // Targets that are not direct subviews of the container are skipped.
            if (sv->superview().get() != &c) continue;
            // Example: B.left = A.right + 8, A.left = 16 and A 100 wide gives 16 + 100 + 8 = 124.
            if (k->secondAttribute() == hi) {
                if (auto e = lowEdge(*sv, x, depth + 1)) return *e + (x ? widthOf(*sv) : heightOf(*sv)) + k->constant();
            } else if (k->secondAttribute() == lo) {
                if (auto e = lowEdge(*sv, x, depth + 1)) return *e + k->constant();
            }
        }
        return std::nullopt;
    }
    // The result is the largest far edge plus trailing gap over the visible constrained subviews;
    // subviews that settle nothing are left out, and with none the result stays
    // kNoIntrinsicMetric.
    double need(bool x) {
        LayoutAttribute lo = x ? LayoutAttribute::Left : LayoutAttribute::Top;
        LayoutAttribute hi = x ? LayoutAttribute::Right : LayoutAttribute::Bottom;
        LayoutAttribute mid = x ? LayoutAttribute::CenterX : LayoutAttribute::CenterY;
        double best = kNoIntrinsicMetric;
        for (auto& sp : c.subviews()) {
            const View& s = *sp;
            // A hidden view keeps its constraints but asks for no room.
            if (!s.hasActiveConstraints() || s.isHidden()) continue;
            double size = x ? widthOf(s) : heightOf(s);
            auto lc = toContainer(s, lo, lo, true);
            auto hc = toContainer(s, hi, hi, true);
            auto mc = toContainer(s, mid, mid, false);
            std::optional<double> n;
            // High-edge constants are negative for insets, so subtracting adds the gap: top 10,
            // height 40, bottom -10 gives 60.
            if (hc) {
                if (lc) n = lc->constant() + size - hc->constant();
                else if (auto e = lowEdge(s, x)) n = *e + size - hc->constant();
                else n = size - hc->constant();
            } else if (mc) {
                // A centred view needs its size plus twice its offset either way: 40 + 2 * 5 = 50.
                // A leading constraint can raise that to 2 * lead + size.
                n = size + 2 * std::fabs(mc->constant());
                if (lc) n = std::max(*n, 2 * lc->constant() + size);
            } else if (auto e = lowEdge(s, x)) {
                // With only a low edge, no trailing gap is added.
                n = *e + size;
            }
            if (n) best = std::max(best, *n);
        }
        return best;
    }
};

}  // namespace

// The given width is returned as is; only the height is measured, with both-side-pinned subviews
// sized to that width.
gfx::Size Layout::fittingSizeForWidth(const View& view, double width) {
    Fitter f{view, {}, {}};
    f.fitWidth = width;
    return {width, f.need(false)};
}

gfx::Size Layout::fittingSize(const View& view) {
    bool any = false;
    for (auto& s : view.subviews())
        if (s->hasActiveConstraints()) { any = true; break; }
    // With nothing constrained, both axes are open, and naturalSize falls back to the current
    // bounds.
    if (!any) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    Fitter f{view, {}, {}};
    // The width pass runs first; its result becomes the width at which pinned subviews wrap in the
    // height pass.
    double w = f.need(true);
    f.fitWidth = w;
    // heightMemo needs no clearing, since the width pass computes no heights in this Fitter.
    f.widthMemo.clear();
    double h = f.need(false);
    return {w, h};
}

}  // namespace ui
