// The view tree: subview order, hooks, tags, geometry with transforms, coordinate
// conversion, hit testing, layout passes and attached values.
#include <gtest/gtest.h>

#include <cmath>

#include "UiTest.h"
#include "ui/Screen.h"
#include "ui/View.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Subviews as raw pointers, from back to front, for comparing the order.
std::vector<View*> order(const View& v) {
    std::vector<View*> out;
    for (auto& s : v.subviews()) out.push_back(s.get());
    return out;
}

// Records the move hooks as "name.hook" in a shared log and counts layoutSubviews calls. It calls
// the base method first so the default layout still runs.
class HookView : public View {
public:
    HookView(std::string n, std::shared_ptr<std::vector<std::string>> log) : name(std::move(n)), log(std::move(log)) {}
    void willMoveToSuperview(View* s) override { log->push_back(name + (s ? ".willMoveToSuperview" : ".willMoveToNoSuperview")); }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override { log->push_back(name + (w ? ".willMoveToWindow" : ".willMoveToNoWindow")); }
    void didMoveToWindow() override { log->push_back(name + ".didMoveToWindow"); }
    void layoutSubviews() override {
        View::layoutSubviews();
        ++layouts;
    }
    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    int layouts = 0;
};

class WideHitView : public View {
public:
    using View::View;
    // Takes touches 20 points around its bounds.
    bool pointInside(gfx::Point p, const Event*) const override {
        // Negative insets grow the rect by 20 on each side. A 10 x 10 bounds becomes (-20, -20, 50
        // x 50).
        return bounds().inset({-20, -20, -20, -20}).contains(p);
    }
};

}  // namespace

using ViewTree = UiTest;

TEST_F(ViewTree, SubviewOrderOperations) {
    auto root = View::make(gfx::Rect{0, 0, 100, 100});
    auto a = View::make(), b = View::make(), c = View::make(), d = View::make();
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back, so c goes behind a and b.
    root->insertSubviewAt(c, 0);
    EXPECT_EQ(order(*root), (std::vector<View*>{c.get(), a.get(), b.get()}));
    root->insertSubviewBelow(d, b.get());
    EXPECT_EQ(order(*root), (std::vector<View*>{c.get(), a.get(), d.get(), b.get()}));
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(order(*root), (std::vector<View*>{b.get(), a.get(), d.get(), c.get()}));
    // Adding a subview again moves it to the front; adding it elsewhere moves it there.
    root->addSubview(a);
    EXPECT_EQ(order(*root).back(), a.get());
    // Adding a to d removes it from root, which leaves root with b, d and c.
    d->addSubview(a);
    EXPECT_EQ(a->superview(), d);
    EXPECT_EQ(root->subviews().size(), 3u);
    // An ancestor cannot become a subview of its descendant.
    a->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_TRUE(a->isDescendantOf(root.get()));
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_TRUE(d->subviews().empty());
}

TEST_F(ViewTree, MoveHooksRunInOrderForAWholeSubtree) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto window = std::make_shared<Window>();
    auto parent = std::make_shared<HookView>("P", log);
    auto child = std::make_shared<HookView>("C", log);
    parent->addSubview(child);
    // Clears the log so only the entries caused by adding to the window are compared.
    log->clear();
    window->addSubview(parent);
    // All "will" hooks run before any "did" hook. The window hooks go top-down through the
    // subtree, and the parent's superview hooks wrap everything.
    EXPECT_EQ(*log, (std::vector<std::string>{"P.willMoveToSuperview", "P.willMoveToWindow", "C.willMoveToWindow",
                                              "P.didMoveToWindow", "C.didMoveToWindow", "P.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);
    log->clear();
    parent->removeFromSuperview();
    // On removal the "did" hooks keep the same names, with the window now null.
    EXPECT_EQ(*log, (std::vector<std::string>{"P.willMoveToNoSuperview", "P.willMoveToNoWindow", "C.willMoveToNoWindow",
                                              "P.didMoveToWindow", "C.didMoveToWindow", "P.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTree, ViewWithTagSearchesDepthFirstFromItself) {
    auto root = View::make();
    auto a = View::make(), b = View::make(), deep = View::make();
    root->setTag(1);
    a->setTag(2);
    deep->setTag(3);
    b->setTag(3);
    root->addSubview(a);
    a->addSubview(deep);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(1), root);
    // Two views carry tag 3. The search checks the receiver first, then goes depth-first, so deep
    // (under a) is found before b, which is a later sibling.
    EXPECT_EQ(root->viewWithTag(3), deep);
    // The search covers only b and its subtree, so a's tag is not found.
    EXPECT_EQ(b->viewWithTag(2), nullptr);
}

TEST_F(ViewTree, FrameFollowsCentreBoundsAndTransform) {
    auto v = View::make(gfx::Rect{10, 20, 100, 50});
    EXPECT_EQ(v->center(), (gfx::Point{60, 45}));
    v->setTransform(Transform::scale(2, 2));
    // Scaling works around the centre (60, 45). The size doubles to 200 x 100, so x = 60 - 100 =
    // -40 and y = 45 - 50 = -5.
    EXPECT_EQ(v->frame(), (gfx::Rect{-40, -5, 200, 100}));
    EXPECT_EQ(v->bounds().size, (gfx::Size{100, 50}));
    v->setTransform(Transform::rotation(M_PI / 2));
    gfx::Rect f = v->frame();
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
    // A quarter turn swaps the frame's width and height and keeps the centre.
    EXPECT_NEAR(f.midX(), 60, 1e-9);
}

TEST_F(ViewTree, ConvertsPointsThroughOffsetsTransformsAndWindows) {
    auto w1 = std::make_shared<Window>(gfx::Rect{0, 0, 375, 812});
    auto w2 = std::make_shared<Window>(gfx::Rect{100, 200, 200, 200});
    auto outer = View::make(gfx::Rect{10, 20, 200, 200});
    auto scrolled = View::make(gfx::Rect{5, 5, 100, 100});
    // A bounds origin of (0, 30) shows content from y 30 upward. A point's frame position is its
    // bounds position minus 30.
    scrolled->setBounds({0, 30, 100, 100});  // content moved up by 30
    auto scaled = View::make(gfx::Rect{0, 40, 20, 20});
    scaled->setTransform(Transform::scale(2, 2));  // frame (-10, 30, 40, 40)
    w1->addSubview(outer);
    outer->addSubview(scrolled);
    scrolled->addSubview(scaled);
    auto other = View::make(gfx::Rect{10, 10, 50, 50});
    w2->addSubview(other);

    struct Case {
        gfx::Point p;
        const View* to;
        gfx::Point expected;
    };
    // Worked trace for the last case: (10, 10) in scaled is (25, 45) in w1. Since w1 sits at the
    // screen's origin, that is also its screen position. Subtracting w2's origin (100, 200) and
    // other's origin (10, 10) gives (-85, -165).
    std::vector<Case> cases{
        {{0, 0}, nullptr, {5, 25}},                  // (-10,30) in scrolled, -30 offset, +5, +10/+20
        {{10, 10}, nullptr, {25, 45}},               // its centre
        {{10, 10}, scrolled.get(), {10, 50}},        // centre in scrolled's bounds space
        {{0, 0}, outer.get(), {-5, 5}},
        {{10, 10}, other.get(), {-85, -165}},        // through the screen into the second window
    };
    for (auto& c : cases) {
        gfx::Point got = scaled->convertPointTo(c.p, c.to);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.p.x << "," << c.p.y;
        // And back.
        gfx::Point back = c.to ? scaled->convertPointFrom(got, c.to) : scaled->convertPointFrom(got, nullptr);
        EXPECT_NEAR(back.x, c.p.x, 1e-9);
        EXPECT_NEAR(back.y, c.p.y, 1e-9);
    }
    EXPECT_EQ(scaled->convertRectTo(scaled->bounds(), outer.get()), (gfx::Rect{-5, 5, 40, 40}));
    // other sits at (10, 10) inside w2 at (100, 200), so its origin is (110, 210) on the screen.
    EXPECT_EQ(other->convertPointToScreen({0, 0}), (gfx::Point{110, 210}));
}

TEST_F(ViewTree, HitTestingSkipsHiddenTransparentAndDisabledViews) {
    auto root = View::make(gfx::Rect{0, 0, 200, 200});
    auto box = View::make(gfx::Rect{0, 0, 100, 100});
    auto sticking = View::make(gfx::Rect{80, 80, 60, 60});  // half outside box
    auto top = View::make(gfx::Rect{0, 0, 50, 50});
    root->addSubview(box);
    box->addSubview(sticking);
    box->addSubview(top);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), top);
    // (90, 90) lies in both box and sticking. sticking is the later subview, so it is front-most
    // there.
    EXPECT_EQ(root->hitTest({90, 90}, nullptr), sticking);
    // Outside the parent's bounds a subview is not reached, drawn or not.
    EXPECT_EQ(root->hitTest({120, 120}, nullptr), root);
    top->setHidden(true);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), box);
    top->setHidden(false);
    top->setAlpha(0.005);
    // An alpha this low makes the view skip hit testing, as if it were hidden.
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), box);
    top->setAlpha(1);
    top->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), box);
    box->setUserInteractionEnabled(false);
    // A disabled box also blocks its subviews, so the hit falls back to root.
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), root);
    // An override of pointInside widens the target.
    auto wide = std::make_shared<WideHitView>(gfx::Rect{150, 150, 10, 10});
    root->addSubview(wide);
    // (145, 145) is 5 points above and left of wide's frame but inside its widened area, and still
    // inside root's 200 x 200 bounds.
    EXPECT_EQ(root->hitTest({145, 145}, nullptr), wide);
}

TEST_F(ViewTree, LayoutRunsOncePerPassAndTopDown) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto window = std::make_shared<Window>();
    auto parent = std::make_shared<HookView>("P", log);
    auto child = std::make_shared<HookView>("C", log);
    parent->setFrame({0, 0, 100, 100});
    parent->addSubview(child);
    window->addSubview(parent);
    window->makeKeyAndVisible();
    // Draining runs the pending layout passes from showing the window, so the counts below start
    // from a settled state.
    drain();
    int p0 = parent->layouts, c0 = child->layouts;
    parent->setNeedsLayout();
    // Marking twice before a pass still gives one layoutSubviews call.
    parent->setNeedsLayout();
    EXPECT_EQ(parent->layouts, p0);  // deferred to the pass
    drain();
    EXPECT_EQ(parent->layouts, p0 + 1);
    // The parent's pass does not lay out the unmarked child again.
    EXPECT_EQ(child->layouts, c0);
    // A size change marks the view; layoutIfNeeded runs it now.
    child->setFrame({0, 0, 20, 20});
    child->layoutIfNeeded();
    EXPECT_EQ(child->layouts, c0 + 1);
    parent->layoutIfNeeded();
    // The child was already laid out by its own layoutIfNeeded, so the parent's call runs nothing
    // more for it.
    EXPECT_EQ(child->layouts, c0 + 1);
}

TEST_F(ViewTree, AttachedValuesAreTypedAndCanHoldWeakReferences) {
    auto v = View::make();
    v->setAttached("count", 3);
    ASSERT_NE(v->attached<int>("count"), nullptr);
    EXPECT_EQ(*v->attached<int>("count"), 3);
    // Reading with a type other than the stored one gives null, not a conversion.
    EXPECT_EQ(v->attached<std::string>("count"), nullptr);
    auto other = View::make();
    v->setAttached("container", std::weak_ptr<View>(other));
    EXPECT_EQ(v->attached<std::weak_ptr<View>>("container")->lock(), other);
    other.reset();
    // The stored weak_ptr does not keep other alive. Once the test's shared_ptr is reset, it
    // expires.
    EXPECT_TRUE(v->attached<std::weak_ptr<View>>("container")->expired());
    v->removeAttached("count");
    EXPECT_FALSE(v->hasAttached("count"));
}

TEST_F(ViewTree, SafeAreaInsetsFollowTheProfileAndThePosition) {
    struct Case {
        DeviceProfile profile;
        gfx::Rect frame;
        gfx::EdgeInsets expected;
    };
    std::vector<Case> cases{
        {DeviceProfile::tall(), {0, 0, 375, 812}, {44, 0, 34, 0}},
        {DeviceProfile::tall(), {0, 30, 375, 700}, {14, 0, 0, 0}},
        {DeviceProfile::classic(), {0, 0, 375, 667}, {20, 0, 0, 0}},
        {DeviceProfile::compact(), {0, 100, 320, 100}, {0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        // The profile is set before the window is made, so each window takes that profile's
        // screen.
        Screen::main().setProfile(c.profile);
        auto w = std::make_shared<Window>();
        auto v = View::make(c.frame);
        w->addSubview(v);
        EXPECT_EQ(v->safeAreaInsets(), c.expected) << c.profile.name;
    }
}
