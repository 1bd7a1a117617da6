/*
 * A single process-wide keyboard tracks whether it is up, which responder its keys go to, and its
 * height. show, hide and height changes each take the frame before and after and hand both to
 * move. move posts the will-notifications at once and the did-notifications one animation duration
 * later. ResponderSwitch holds hides back while the first responder moves between inputs.
 * KeyboardTracker turns each will-change-frame notification into a frame in one view's
 * coordinates. The drawing half paints either the letter keyboard or a digit pad, reading keyboard
 * type, return key type and marked text from the active input.
 */
#include "ui/Keyboard.h"

#include <algorithm>

#include "foundation/Queue.h"
#include "graphics/TextLayout.h"
#include "ui/Snapshot.h"
#include "ui/Responder.h"
#include "ui/TextInput.h"
#include "ui/View.h"

namespace ui {

// A function-local static, so it is built on the first call and shared by every caller after that.
Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

// The bottom inset is checked first, so width only matters without one. For example, an inset of
// 34 gives 302 + 34 = 336; with no inset, a width of 320 gives 253 and a width of 375 or more
// gives 260.
double Keyboard::heightForProfile(const DeviceProfile& p) {
    if (p.safeAreaInsets.bottom > 0) return 302 + p.safeAreaInsets.bottom;
    if (p.size.width < 375) return 253;
    return 260;
}

double Keyboard::height() const {
    // The override wins when set. value_or still evaluates heightForProfile, because its argument
    // is computed before the call.
    return heightOverride_.value_or(heightForProfile(Screen::main().profile()));
}

gfx::Rect Keyboard::frame() const {
    gfx::Rect s = Screen::main().bounds();
    double h = height();
    // While hidden, y is the screen's height, so the frame sits just below the bottom edge. While
    // visible it rests on that edge. For example, a screen height of 812 and a keyboard height of
    // 336 give y = 476.
    return {0, visible_ ? s.height() - h : s.height(), s.width(), h};
}

void Keyboard::setHeightOverride(std::optional<double> h) {
    // The frame is read before the override changes so move gets both ends. Nothing is posted
    // while hidden or when the frame is unchanged, and only frame-change notifications are sent,
    // not show or hide.
    gfx::Rect before = frame();
    heightOverride_ = h;
    if (visible_ && frame() != before) move(true, before, frame(), false);
}

TextInput* Keyboard::activeInput() const {
    // Null while hidden even if active_ still names a responder, and null when that responder has
    // gone or is not a TextInput.
    if (!visible_) return nullptr;
    auto r = active_.lock();
    return r ? dynamic_cast<TextInput*>(r.get()) : nullptr;
}

// Each key method forwards to the active input and returns false when there is none or the input
// declines the key.
bool Keyboard::type(const std::string& text) {
    auto* in = activeInput();
    return in && in->type(text);
}
bool Keyboard::setMarked(const std::string& text) {
    auto* in = activeInput();
    return in && in->setMarked(text);
}
bool Keyboard::commit(std::optional<std::string> finalText) {
    auto* in = activeInput();
    return in && in->commit(std::move(finalText));
}
bool Keyboard::paste() {
    auto* in = activeInput();
    return in && in->paste();
}
bool Keyboard::deleteBackward() {
    auto* in = activeInput();
    return in && in->deleteBackward();
}
bool Keyboard::pressReturn() {
    auto* in = activeInput();
    return in && in->pressReturn();
}

// Uses the same field names that frameFromUserInfo reads back.
fnd::Json Keyboard::rectJson(const gfx::Rect& r) {
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

gfx::Rect Keyboard::frameFromUserInfo(const fnd::Json& info, const char* key) {
    // A missing or non-object user info or entry yields an empty rect. Inside the entry, a missing
    // or non-numeric field reads as 0.
    if (!info.is_object() || !info.contains(key) || !info[key].is_object()) return {};
    const auto& f = info[key];
    auto num = [&](const char* k) { return f.contains(k) && f[k].is_number() ? f[k].get<double>() : 0.0; };
    return {num("x"), num("y"), num("width"), num("height")};
}

void Keyboard::move(bool visible, gfx::Rect begin, gfx::Rect end, bool announceShowHide) {
    fnd::Json info{{kKeyboardFrameBeginUserInfoKey, rectJson(begin)},
                   {kKeyboardFrameEndUserInfoKey, rectJson(end)},
                   {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                   {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve}};
    auto& nc = fnd::NotificationCenter::defaultCenter();
    // Every move takes a new generation, and the delayed block below compares against it.
    uint64_t gen = ++generation_;
    // will-change-frame is always posted before will-show or will-hide, and the same info goes
    // with all four notifications of a move.
    nc.post(kKeyboardWillChangeFrameNotification, nullptr, info);
    if (announceShowHide) nc.post(visible ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
    // A later move supersedes the end of this one.
    fnd::after(kAnimationDuration, [gen, visible, announceShowHide, info] {
        auto& kb = Keyboard::shared();
        // For example, a show takes generation 1 and a hide 0.1 s later takes generation 2. When
        // the show's block runs at 0.25 s it sees 2 and posts nothing, so only the hide's
        // did-notifications arrive. resetForTesting also bumps the generation, which drops pending
        // blocks.
        if (kb.generation_ != gen) return;
        auto& nc = fnd::NotificationCenter::defaultCenter();
        nc.post(kKeyboardDidChangeFrameNotification, nullptr, info);
        if (announceShowHide) nc.post(visible ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
    });
}

void Keyboard::show(const std::shared_ptr<Responder>& input) {
    // Showing clears any deferred hide, so a switch that ends with a show keeps the keyboard up.
    // The begin frame is taken before visible_ flips, so a hidden keyboard moves from below the
    // screen. An already visible one still posts will-show, with equal begin and end frames.
    hideDeferred_ = false;
    active_ = input;
    gfx::Rect begin = frame();
    visible_ = true;
    move(true, begin, frame(), true);
}

void Keyboard::hide(const Responder* input) {
    auto cur = active_.lock();
    // A hide from a responder that is not the current one is ignored, so an input resigning after
    // another has shown the keyboard cannot take it down. When active_ is empty or expired, any
    // caller can hide.
    if (cur && cur.get() != input) return;
    // Inside a ResponderSwitch, only the wish to hide is recorded; the last switch's destructor
    // acts on it.
    if (switchDepth_ > 0) {
        hideDeferred_ = true;
        return;
    }
    doHide();
}

void Keyboard::doHide() {
    hideDeferred_ = false;
    // The active input is dropped even when already hidden; in that case no notifications are
    // posted.
    active_.reset();
    if (!visible_) return;
    gfx::Rect begin = frame();
    visible_ = false;
    move(false, begin, frame(), true);
}

// Switches nest by counting, so only the outermost one's end can run the deferred hide.
Keyboard::ResponderSwitch::ResponderSwitch() { ++Keyboard::shared().switchDepth_; }

// A deferred hide runs when the count falls back to 0, unless a show in between cleared
// hideDeferred_.
Keyboard::ResponderSwitch::~ResponderSwitch() {
    auto& kb = Keyboard::shared();
    if (--kb.switchDepth_ == 0 && kb.hideDeferred_) kb.doHide();
}

// Bumping the generation makes every pending did-notification block return without posting.
void Keyboard::resetForTesting() {
    visible_ = false;
    heightOverride_.reset();
    active_.reset();
    switchDepth_ = 0;
    hideDeferred_ = false;
    ++generation_;
}

// ---------------------------------------------------------------- tracker

KeyboardTracker::KeyboardTracker(const std::shared_ptr<View>& view, Handler handler)
    : view_(view), handler_(std::move(handler)) {
    // The end frame's origin is converted into the view while its size is kept. If the view is
    // gone, the frame stays in screen coordinates. opening is whether the end frame meets the
    // screen bounds, and closing is always its opposite.
    token_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kKeyboardWillChangeFrameNotification, [this](const fnd::Notification& n) {
            gfx::Rect end = Keyboard::frameFromUserInfo(n.userInfo, kKeyboardFrameEndUserInfoKey);
            bool onScreen = end.intersects(Screen::main().bounds());
            gfx::Rect inView = end;
            if (auto v = view_.lock()) {
                gfx::Point o = v->convertPointFromScreen(end.origin);
                inView = {o, end.size};
            }
            if (handler_) handler_(inView, onScreen, !onScreen);
        });
}

// ---------------------------------------------------------------- drawing

namespace {

const gfx::Color kBoard = gfx::Color::rgb(209, 212, 217);
const gfx::Color kKey = gfx::Color::white();
const gfx::Color kFunctionKey = gfx::Color::rgb(171, 177, 186);
const gfx::Color kKeyShadow = gfx::Color::rgb(136, 138, 142);
const gfx::Color kReturnBlue = gfx::Color::rgb(0, 122, 255);

// Centres the label in the key using the layout's measured size, and reports the drawn text with
// its missing-glyph flag to noteTextDrawn.
void keyLabel(gfx::Canvas& canvas, const gfx::Rect& key, const std::string& text, double size, gfx::Color color) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(size);
    a.foregroundColor = color;
    gfx::TextLayout layout(gfx::AttributedString(text, a));
    gfx::Size s = layout.size();
    canvas.drawTextLayout(layout, {key.midX() - s.width / 2, key.midY() - s.height / 2});
    noteTextDrawn(text, layout.hasMissingGlyphs());
}

void key(gfx::Canvas& canvas, const gfx::Rect& r, gfx::Color fill) {
    // The shadow is the same rounded rect one point lower, painted first so the key covers all but
    // its bottom edge.
    canvas.fillRoundedRect(r.offset(0, 1), 5, kKeyShadow);
    canvas.fillRoundedRect(r, 5, fill);
}

// Google, Yahoo and Search share one title; Default and any type not listed fall to the last one.
const char* returnTitle(ReturnKeyType t) {
    switch (t) {
        case ReturnKeyType::Go: return "前往";
        case ReturnKeyType::Google:
        case ReturnKeyType::Yahoo:
        case ReturnKeyType::Search: return "搜索";
        case ReturnKeyType::Join: return "加入";
        case ReturnKeyType::Next: return "下一项";
        case ReturnKeyType::Route: return "路线";
        case ReturnKeyType::Send: return "发送";
        case ReturnKeyType::Done: return "完成";
        case ReturnKeyType::EmergencyCall: return "紧急呼叫";
        case ReturnKeyType::Continue: return "继续";
        default: return "换行";
    }
}

// The keyboards of digits: no suggestion bar, four rows of three keys, the bottom row's
// left key what the type adds to the digits.
bool isPad(KeyboardType t) {
    switch (t) {
        case KeyboardType::NumberPad:
        case KeyboardType::ASCIICapableNumberPad:
        case KeyboardType::PhonePad:
        case KeyboardType::DecimalPad: return true;
        default: return false;
    }
}

// For example, a width of 375 gives keyW = (375 − 12 − 12) / 3 = 117. With keysBottom = y0 + 260,
// keyH = (260 − 6 − 18 − 4) / 4 = 58.
void drawPad(gfx::Canvas& canvas, const gfx::Rect& frame, KeyboardType type, double keysBottom) {
    const double gap = 6, side = 6, top = 6;
    const double x0 = frame.x(), y0 = frame.y(), w = frame.width();
    const double keyW = (w - 2 * side - 2 * gap) / 3;
    const double keyH = (keysBottom - (y0 + top) - 3 * gap - 4) / 4;
    auto at = [&](int row, int col) {
        return gfx::Rect{x0 + side + col * (keyW + gap), y0 + top + row * (keyH + gap), keyW, keyH};
    };
    for (int d = 1; d <= 9; ++d) {
        // Digit d goes to row (d − 1) / 3 and column (d − 1) % 3, so 5 lands in the middle and 9
        // at row 2, column 2.
        gfx::Rect r = at((d - 1) / 3, (d - 1) % 3);
        key(canvas, r, kKey);
        keyLabel(canvas, r, std::to_string(d), 25, gfx::Color::black());
    }
    gfx::Rect zero = at(3, 1);
    key(canvas, zero, kKey);
    keyLabel(canvas, zero, "0", 25, gfx::Color::black());
    // Left of the zero: symbols on the phone pad, the decimal point on the decimal pad,
    // nothing on the number pad.
    const char* extra = type == KeyboardType::PhonePad ? "+*#" : type == KeyboardType::DecimalPad ? "." : nullptr;
    if (extra) keyLabel(canvas, at(3, 0), extra, 22, gfx::Color::black());
    // Delete sits right of the zero and is drawn as a label only.
    keyLabel(canvas, at(3, 2), "⌫", 22, gfx::Color::black());
}

}  // namespace

void Keyboard::draw(gfx::Canvas& canvas, const gfx::Rect& frame) const {
    // The clip is undone by restore on both return paths, so nothing drawn here spills past the
    // frame.
    canvas.save();
    canvas.clipToRect(frame);
    canvas.fillRect(frame, kBoard);
    double w = frame.width(), x0 = frame.x(), y0 = frame.y();
    TextInput* input = activeInput();
    const double home = Screen::main().profile().safeAreaInsets.bottom;
    // Pads return early, with no bar, no letter rows and no globe strip.
    if (input && isPad(input->keyboardType())) {
        // The pad's keys fill the height of the bar and the letter rows together.
        const double keysBottom = y0 + kBarHeight + std::min(216.0, frame.height() - kBarHeight);
        drawPad(canvas, frame, input->keyboardType(), keysBottom);
        // The home indicator is 134 × 5, centred, with its bottom 8 points above the frame's
        // bottom.
        if (home > 0)
            canvas.fillRoundedRect({x0 + w / 2 - 67, frame.maxY() - 8 - 5, 134, 5}, 2.5, gfx::Color::black());
        canvas.restore();
        return;
    }
    // The bar: the composing text of the input method, else empty suggestions.
    if (input && input->markedRange()) {
        // The marked range indexes the input's text storage, so the bar shows exactly the
        // composing part of the text.
        std::string marked = input->textStorage().substringUtf8(*input->markedRange());
        gfx::TextAttributes a;
        a.font = gfx::Font::systemFont(17);
        a.foregroundColor = gfx::Color::black();
        gfx::TextLayout layout(gfx::AttributedString(marked, a));
        canvas.drawTextLayout(layout, {x0 + 12, y0 + (kBarHeight - layout.size().height) / 2});
        noteTextDrawn(marked, layout.hasMissingGlyphs());
    }
    // A half-point line at the bottom of the bar, at half the shadow colour's opacity.
    canvas.fillRect({x0, y0 + kBarHeight - 0.5, w, 0.5}, kKeyShadow.withAlpha(0.5));

    // Four rows of keys in the 216 points (less on small phones) under the bar.
    double keysTop = y0 + kBarHeight;
    double keysHeight = std::min(216.0, frame.height() - kBarHeight);
    const double gap = 6, rowGap = 12, sidePad = 3;
    // For example, with 216 points, keyH = (216 − 8 − 36 − 4) / 4 = 42. A width of 375 gives keyW
    // = (375 − 6 − 54) / 10 = 31.5.
    double keyH = (keysHeight - 8 - 3 * rowGap - 4) / 4;
    double keyW = (w - 2 * sidePad - 9 * gap) / 10;
    auto rowY = [&](int r) { return keysTop + 8 + r * (keyH + rowGap); };
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    for (int r = 0; r < 3; ++r) {
        std::string keys = rows[r];
        // Shorter rows are centred. A 9-key row at width 375 is 9 × 31.5 + 8 × 6 = 331.5 wide,
        // which leaves 21.75 on each side.
        double rowW = keys.size() * keyW + (keys.size() - 1) * gap;
        double left = x0 + (w - rowW) / 2;
        for (size_t k = 0; k < keys.size(); ++k) {
            gfx::Rect kr{left + k * (keyW + gap), rowY(r), keyW, keyH};
            key(canvas, kr, kKey);
            keyLabel(canvas, kr, std::string(1, keys[k]), 22, gfx::Color::black());
        }
        if (r == 2) {
            // Shift and delete either side of the last row.
            double fw = (w - rowW) / 2 - sidePad - gap * 2;
            gfx::Rect shift{x0 + sidePad, rowY(r), fw, keyH};
            gfx::Rect del{x0 + w - sidePad - fw, rowY(r), fw, keyH};
            key(canvas, shift, kFunctionKey);
            key(canvas, del, kFunctionKey);
            keyLabel(canvas, shift, "⇧", 20, gfx::Color::black());
            keyLabel(canvas, del, "⌫", 20, gfx::Color::black());
        }
    }
    // The bottom row: numbers, space, return.
    double y = rowY(3);
    // With keyW 31.5, each small key is 40.875 wide and return is 87.75. The space bar takes
    // whatever lies between emoji and return.
    double smallW = keyW * 1.25 + gap * 0.25;
    double returnW = keyW * 2.5 + gap * 1.5;
    gfx::Rect numbers{x0 + sidePad, y, smallW, keyH};
    gfx::Rect emoji{numbers.maxX() + gap, y, smallW, keyH};
    gfx::Rect ret{x0 + w - sidePad - returnW, y, returnW, keyH};
    gfx::Rect space{emoji.maxX() + gap, y, ret.x() - gap - emoji.maxX() - gap, keyH};
    key(canvas, numbers, kFunctionKey);
    keyLabel(canvas, numbers, "123", 16, gfx::Color::black());
    key(canvas, emoji, kFunctionKey);
    keyLabel(canvas, emoji, "☺", 20, gfx::Color::black());
    key(canvas, space, kKey);
    keyLabel(canvas, space, "空格", 16, gfx::Color::black());
    ReturnKeyType type = input ? input->returnKeyType() : ReturnKeyType::Default;
    // Only a non-default return key type turns the key blue with a white label; without an input
    // the default is used.
    bool blue = type != ReturnKeyType::Default;
    key(canvas, ret, blue ? kReturnBlue : kFunctionKey);
    keyLabel(canvas, ret, returnTitle(type), 16, blue ? gfx::Color::white() : gfx::Color::black());
    // Phones with a home indicator: the strip with the globe and the microphone.
    double strip = frame.maxY() - (keysTop + keysHeight);
    if (strip - home > 20) {
        double cy = keysTop + keysHeight + (strip - home) / 2;
        keyLabel(canvas, {x0 + 12, cy - 14, 40, 28}, "🌐", 22, gfx::Color::rgb(80, 80, 85));
        keyLabel(canvas, {x0 + w - 52, cy - 14, 40, 28}, "🎙", 20, gfx::Color::rgb(80, 80, 85));
    }
    if (home > 0) canvas.fillRoundedRect({x0 + w / 2 - 67, frame.maxY() - 8 - 5, 134, 5}, 2.5, gfx::Color::black());
    canvas.restore();
}

}  // namespace ui
