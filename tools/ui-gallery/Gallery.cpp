/*
 * Builds a fixed list of named screens and renders each one as a PNG for every device profile.
 * Each screen is a set-up function that puts a navigation, tab or alert stack into a fresh window.
 * The page builders (buildText, buildControls, buildImages, buildScripts) stack cards down from
 * top(), and their sizes follow width(), so they depend on the profile being set first. renderAll
 * runs each profile × screen pair: reset, set the profile, make the window, run set-up, drain,
 * snapshot. screenNames reads the names from the same list.
 */
#include "Gallery.h"

#include "GalleryPage.h"

#include <filesystem>
#include <functional>

#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Hud.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/ProgressView.h"
#include "ui/ShapeView.h"
#include "ui/Snapshot.h"
#include "ui/StepSlider.h"
#include "ui/TabBarController.h"
#include "ui/Testing.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

namespace ui::gallery {

namespace {

// Read on every call, so it reflects the profile that renderAll set before the screen's set-up
// ran.
double width() { return Screen::main().bounds().width(); }

// A line count of 0 lets the label wrap to any number of lines; callers measure the height with
// sizeThatFits.
std::shared_ptr<Label> wrapped(const std::string& text, double size, gfx::Color color) {
    auto l = Label::withText(text, gfx::Font::systemFont(size), color);
    l->setNumberOfLines(0);
    return l;
}

// A white card with a caption, the samples stacked inside.
std::shared_ptr<View> card(View& parent, double y, double height, const std::string& caption) {
    // The card is inset 12 on each side. Its caption sits 14 in from the sides, 8 down and 18
    // tall, which is why content starts at about y 30–34. The card is already added to parent when
    // it is returned.
    auto c = View::make(gfx::Rect{12, y, width() - 24, height});
    c->setBackgroundColor(gfx::Color::white());
    c->setCornerRadius(10);
    c->setClipsToBounds(true);
    auto cap = Label::withText(caption, gfx::Font::systemFont(13, gfx::FontWeight::Semibold), kGrey);
    cap->setFrame({14, 8, c->bounds().width() - 28, 18});
    c->addSubview(cap);
    parent.addSubview(c);
    return c;
}

void buildText(Page&, View& v) {
    double y = top() + 12;
    struct Sample {
        const char* caption;
        const char* text;
    };
    std::vector<Sample> samples{
        {"中文", "欢迎使用远程口译服务！您可以在首页开启接单，客户的语音与视频通话请求会实时推送给您。🎉"},
        {"English", "Remote interpreting for Chinese, English and Thai: accept calls, chat with customers and "
                    "follow your income on the dashboard. 👍🏻"},
        {"ไทย", "สวัสดีครับ ยินดีต้อนรับสู่บริการล่ามทางไกล คุณสามารถรับสายวิดีโอจากลูกค้าได้ทันที 😀🙏"},
        {"Mixed", "会议 meeting การประชุม · 12:30 · ¥88.00 ✅"},
    };
    // Label width: card width (screen − 24) minus 14 padding on each side.
    double w = width() - 24 - 28;
    for (auto& s : samples) {
        auto label = wrapped(s.text, 16, kText);
        // The card is h + 44 tall: 32 above the label and 12 below. The next card starts 10 lower,
        // so h = 40 gives an 84-point card and moves y by 94.
        double h = label->sizeThatFits({w, 0}).height;
        auto c = card(v, y, h + 44, s.caption);
        label->setFrame({14, 32, w, h});
        c->addSubview(label);
        y += h + 44 + 10;
    }
    // A one-line label that truncates and one that shrinks.
    auto c = card(v, y, 80, "Truncation · shrink");
    // Keeps the default line count in a fixed 20-point frame, so the long line is cut. The label
    // below shrinks its font instead, down to half size.
    auto cut = Label::withText("一行放不下的很长很长的标题文字会在末尾被截断 The end is cut", gfx::Font::systemFont(16), kText);
    cut->setFrame({14, 30, w, 20});
    auto shrink = Label::withText("Shrinks to fit the width of its label 缩小以适应", gfx::Font::systemFont(16), kText);
    shrink->setAdjustsFontSizeToFitWidth(true);
    shrink->setMinimumScaleFactor(0.5);
    shrink->setFrame({14, 52, w, 20});
    c->addSubview(cut);
    c->addSubview(shrink);
}

// The normal background is a horizontal gradient with stops at 0.5 and 1.0; highlighted uses its
// own green pair, and disabled uses a flat grey with a grey title. The radius of 22 is half the
// 44-point height, and clipping keeps the background image inside the pill.
std::shared_ptr<Button> gradientButton(const std::string& title) {
    auto b = Button::create(ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(gfx::Color::white());
    b->setTitleColor(gfx::Color::rgb(170, 170, 170), ControlStateDisabled);
    b->titleLabel()->setFont(gfx::Font::systemFont(16));
    b->setBackgroundImage(gfx::Image::linearGradient({200, 44}, {{0.5, kGreen}, {1.0, kDarkGreen}}, {0, 0.5}, {1, 0.5}));
    b->setBackgroundImage(gfx::Image::linearGradient({200, 44}, {{0.5, gfx::Color::rgb(79, 199, 98)},
                                                                {1.0, gfx::Color::rgb(60, 177, 81)}}, {0, 0.5}, {1, 0.5}),
                          ControlStateHighlighted);
    b->setBackgroundImage(gfx::Image::solidColor(gfx::Color::rgb(224, 224, 224)), ControlStateDisabled);
    b->setCornerRadius(22);
    b->setClipsToBounds(true);
    return b;
}

void buildControls(Page&, View& v) {
    double y = top() + 12;
    double w = width() - 24;
    auto c = card(v, y, 262, "Buttons · 按钮状态");
    struct State {
        const char* title;
        bool highlighted, selected, enabled;
    };
    // Each row forces one state onto a gradient button and, beside it, a system button. Rows are
    // 56 apart from y 34, so the fourth ends at 34 + 3*56 + 44 = 246, inside the 262-point card.
    std::vector<State> states{{"立即体验", false, false, true}, {"按下 Highlighted", true, false, true},
                              {"已选 Selected", false, true, true}, {"不可用 Disabled", false, false, false}};
    double by = 34;
    for (auto& s : states) {
        auto b = gradientButton(s.title);
        // Only the selected state shows the check-mark prefix.
        b->setTitle(std::string("✓ ") + s.title, ControlStateSelected);
        b->setFrame({14, by, w / 2 - 20, 44});
        b->setHighlighted(s.highlighted);
        b->setSelected(s.selected);
        b->setEnabled(s.enabled);
        c->addSubview(b);
        auto sys = Button::create(ButtonType::System);
        sys->setTitle(s.title);
        sys->setHighlighted(s.highlighted);
        sys->setSelected(s.selected);
        sys->setEnabled(s.enabled);
        sys->setFrame({w / 2 + 6, by, w / 2 - 20, 44});
        sys->setBorderWidth(1);
        sys->setBorderColor(gfx::Color::rgb(234, 234, 234));
        sys->setCornerRadius(20);
        c->addSubview(sys);
        by += 56;
    }
    // The second card starts 10 below the first.
    y += 262 + 10;
    auto d = card(v, y, 190, "Progress · pages · steps");
    auto progress = std::make_shared<ProgressView>(gfx::Rect{14, 40, w - 28, 3});
    progress->setProgressTintColor(kGreen);
    progress->setProgress(0.62);
    d->addSubview(progress);
    // Centred in the card: x = (w − 200) / 2.
    auto pages = std::make_shared<PageControl>(gfx::Rect{(w - 200) / 2, 50, 200, 30});
    pages->setNumberOfPages(3);
    pages->setCurrentPage(1);
    pages->setPageIndicatorTintColor(gfx::Color::rgb(204, 204, 204));
    pages->setCurrentPageIndicatorTintColor(kText);
    d->addSubview(pages);
    auto slider = std::make_shared<StepSlider>(gfx::Rect{20, 90, w - 40, 60});
    slider->setNumberOfSteps(4);
    slider->setLabels({"小", "标准", "大", "超大"});
    slider->setTrackHeight(1);
    slider->setTrackColor(gfx::Color::rgb(229, 229, 229));
    // The selected and unselected track colours are the same, so only the knob shows the index.
    slider->setSelectedTrackColor(gfx::Color::rgb(229, 229, 229));
    slider->setKnobColor(kGreen);
    slider->setKnobRadius(8);
    slider->setLabelFont(gfx::Font::systemFont(16));
    slider->setIndex(1);
    d->addSubview(slider);
    // A circle of radius 17.5 centred in a 40-point box. A line width of 5 takes the stroke's
    // outer edge to the box edge. With no fill and strokeEnd 0.7, only 70% of the ring is drawn.
    auto ring = std::make_shared<ShapeView>(gfx::Rect{w - 60, 140, 40, 40});
    gfx::Path path;
    path.arc({20, 20}, 17.5, 0, 2 * M_PI);
    ring->setPath(path);
    ring->setFillColor(std::nullopt);
    ring->setStrokeColor(gfx::Color::rgb(255, 149, 0));
    ring->setLineWidth(5);
    ring->setStrokeEnd(0.7);
    ring->setLineCap(gfx::LineCap::Round);
    d->addSubview(ring);
    // Started before capture so the indicator draws in its animating state.
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::Medium);
    spinner->setFrame({20, 150, 20, 20});
    spinner->startAnimating();
    d->addSubview(spinner);
}

void buildImages(Page&, View& v) {
    double y = top() + 12;
    double w = width() - 24;
    auto c = card(v, y, w + 40, "Images · 图片");
    // Three columns: card width minus 14 on each side and two 8-point gaps, divided by 3. For
    // example, w = 351 gives (351 − 28 − 16) / 3 ≈ 102.3. The card height w + 40 leaves room for
    // the third row.
    double cell = (w - 14 * 2 - 8 * 2) / 3;
    std::vector<gfx::ImagePtr> images{
        gfx::Image::named("vs_sample_swatch"),
        gfx::Image::linearGradient({60, 60}, {{0, gfx::Color::rgb(255, 204, 0)}, {1, gfx::Color::rgb(255, 59, 48)}}),
        gfx::Image::named("ui_sample_ring"),
        gfx::Image::solidColor(kGreen, {40, 20}),
        gfx::Image::linearGradient({60, 60}, {{0, gfx::Color::rgb(90, 200, 250)}, {1, gfx::Color::rgb(0, 122, 255)}},
                                   {0, 0}, {1, 1}),
        gfx::Image::named("ui_sample_ring"),
    };
    // Indexed in step with images (six each); i % 3 picks the column and i / 3 the row.
    std::vector<ContentMode> modes{ContentMode::ScaleAspectFill, ContentMode::ScaleToFill, ContentMode::ScaleAspectFit,
                                   ContentMode::Center, ContentMode::ScaleAspectFit, ContentMode::Center};
    for (size_t i = 0; i < images.size(); ++i) {
        double x = 14 + (cell + 8) * static_cast<double>(i % 3);
        double yy = 34 + (cell + 8) * static_cast<double>(i / 3);
        auto iv = std::make_shared<ImageView>(images[i]);
        iv->setFrame({x, yy, cell, cell});
        iv->setContentMode(modes[i]);
        iv->setBackgroundColor(gfx::Color::rgb(238, 238, 238));
        // Even cells get 6-point corners and odd cells a radius of cell/2, which makes them round.
        iv->setCornerRadius(i % 2 == 0 ? 6 : cell / 2);
        iv->setClipsToBounds(true);
        c->addSubview(iv);
    }
    // Rounded chosen corners, a border and a shape mask.
    double yy = 34 + (cell + 8) * 2;
    auto bubble = View::make(gfx::Rect{14, yy, w / 2 - 20, 60});
    bubble->setBackgroundColor(kGreen);
    bubble->setCornerRadius(16);
    // Every corner except the top-right is rounded.
    bubble->setMaskedCorners(CornerTopLeft | CornerBottomLeft | CornerBottomRight);
    bubble->setClipsToBounds(true);
    auto text = Label::withText("你好 Hello 👋", gfx::Font::systemFont(16), gfx::Color::white());
    text->setFrame({12, 20, w / 2 - 44, 20});
    bubble->addSubview(text);
    c->addSubview(bubble);
    auto masked = std::make_shared<ImageView>(images[1]);
    masked->setFrame({w / 2 + 6, yy, 60, 60});
    auto mask = std::make_shared<ShapeView>(gfx::Rect{0, 0, 60, 60});
    gfx::Path star;
    // Ten points alternate between radius 30 and 13, stepping π/5 from the top (−π/2) around (30,
    // 30) in the 60-point box. The first point starts the path and the others extend it.
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 == 0 ? 30 : 13, a = -M_PI / 2 + i * M_PI / 5;
        gfx::Point p{30 + r * std::cos(a), 30 + r * std::sin(a)};
        if (i == 0) star.moveTo(p); else star.lineTo(p);
    }
    star.close();
    mask->setPath(star);
    // The image draws only where the star path covers it.
    masked->setMaskView(mask);
    c->addSubview(masked);
    auto bordered = View::make(gfx::Rect{w / 2 + 80, yy, 60, 60});
    bordered->setBorderWidth(2);
    bordered->setBorderColor(kDarkGreen);
    bordered->setCornerRadius(12);
    // π/12 is a 15° tilt.
    bordered->setTransform(Transform::rotation(M_PI / 12));
    c->addSubview(bordered);
}

std::shared_ptr<AlertController> sampleAlert() {
    // The app's common alert: a header with a 30-point padded label, two actions.
    auto header = View::make();
    // The constraints below place the label 30 points inside each header edge and fix its width at
    // the screen width minus 160.
    auto label = wrapped("定位服务未开启，请在系统设置中允许“Vesparin”使用您的位置。Location access is off.", 16, kText);
    label->setTextAlignment(gfx::TextAlignment::Center);
    header->addSubview(label);
    Layout::make(label, [&](ConstraintMaker& m) {
        m.top().left().equalTo(header).offset(30);
        m.right().bottom().equalTo(header).offset(-30);
        m.width().equalTo(width() - 160);
    });
    auto alert = AlertController::withCustomHeader(header, AlertStyle::Alert, 5);
    alert->setMinDistanceToEdges(50);
    alert->setNeedDialogBlur(true);
    alert->addAction(AlertAction::create("取消", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::create("去设置", AlertActionStyle::Default));
    return alert;
}

// A round face for text attachments: a yellow disc with eyes and a smile.
gfx::ImagePtr faceImage(gfx::Color color) {
    // The drawing coordinates are in a 20×20 box: a disc inset by 1, two eyes, and a curved smile
    // stroked with round caps.
    gfx::Surface surface(20, 20, 3);
    auto& c = surface.canvas();
    c.fillEllipse({1, 1, 18, 18}, color);
    c.fillEllipse({6, 6, 2.5, 3.5}, kText);
    c.fillEllipse({11.5, 6, 2.5, 3.5}, kText);
    gfx::Path smile;
    smile.moveTo({5.5, 11.5});
    smile.curveTo({8, 15.5}, {12, 15.5}, {14.5, 11.5});
    gfx::StrokeStyle st;
    st.color = kText;
    st.width = 1.4;
    st.cap = gfx::LineCap::Round;
    c.strokePath(smile, st);
    return surface.makeImage();
}

// A tab icon: a rounded outline, filled when selected.
gfx::ImagePtr tabIcon(int kind, bool selected) {
    gfx::Surface surface(25, 25, 3);
    auto& c = surface.canvas();
    gfx::Color col = selected ? kDarkGreen : kGrey;
    // Kind 0 is wide and kind 1 tall; any other kind is a 15×15 square whose 7.5 radius makes it a
    // circle. The outline is inset 1 with a 2-point stroke and its radius is reduced by 1, so the
    // stroke stays within r.
    gfx::Rect r = kind == 0 ? gfx::Rect{2, 4, 21, 16} : kind == 1 ? gfx::Rect{4, 2, 17, 21} : gfx::Rect{5, 3, 15, 15};
    if (selected) c.fillRoundedRect(r, kind == 2 ? 7.5 : 4, col);
    else c.strokeRoundedRect(r.inset({1, 1, 1, 1}), kind == 2 ? 6.5 : 3, col, 2);
    return surface.makeImage();
}

void buildScripts(Page&, View& v) {
    double y = top() + 12;
    auto lines = card(v, y, 150, "Scripts · 中文 ไทย Latin");
    const char* samples[] = {"中文和泰文 你好 สวัสดีครับ 再见", "Latin + Thai: hello สวัสดี การประชุม",
                             "ไทยกับจีน ขอบคุณ 谢谢 การประชุม 会议"};
    double ly = 34;
    for (const char* t : samples) {
        auto l = Label::withText(t, gfx::Font::systemFont(17), kText);
        l->setFrame({14, ly, lines->bounds().width() - 28, 32});
        lines->addSubview(l);
        ly += 36;
    }
    // The 150-point card plus a 12-point gap.
    y += 162;

    // A chat line with faces as attachments: images drawn in their boxes.
    auto faces = card(v, y, 96, "Attachments · 表情");
    gfx::TextAttributes base;
    base.font = gfx::Font::systemFont(17);
    base.foregroundColor = kText;
    gfx::AttributedString chat("好的", base);
    auto addFace = [&](gfx::Color col) {
        gfx::TextAttributes fa = base;
        // The attachment's three values are proportions of the font's line height, so the faces
        // scale with the font. Each face is a one-character run carrying those attributes.
        double L = base.font->lineHeight();
        fa.attachment = gfx::TextAttachment{0.92 * L, 0.23 * L, 1.15 * L, "face", faceImage(col)};
        chat.append(gfx::AttributedString("\xEF\xBF\xBC", fa));
    };
    addFace(gfx::Color::rgb(255, 204, 77));
    chat.append(gfx::AttributedString(" 明天见 see you พรุ่งนี้ ", base));
    addFace(gfx::Color::rgb(255, 170, 90));
    addFace(gfx::Color::rgb(255, 204, 77));
    auto chatLabel = std::make_shared<Label>();
    chatLabel->setAttributedText(chat);
    chatLabel->setNumberOfLines(0);
    chatLabel->setFrame({14, 34, faces->bounds().width() - 28, 50});
    faces->addSubview(chatLabel);
    // The 96-point card plus a 12-point gap.
    y += 108;

    // Shadows: a label's text shadow and a card's soft shadow.
    auto shadows = View::make(gfx::Rect{12, y, width() - 24, 110});
    v.addSubview(shadows);
    auto banner = View::make(gfx::Rect{0, 0, shadows->bounds().width() / 2 - 8, 100});
    banner->setBackgroundColor(kGreen);
    banner->setCornerRadius(12);
    View::Shadow sh;
    sh.opacity = 0.25;
    sh.offset = {0, 4};
    sh.radius = 12;
    banner->setShadow(sh);
    shadows->addSubview(banner);
    auto title = Label::withText("接单中 Online", gfx::Font::systemFont(17, gfx::FontWeight::Semibold), gfx::Color::white());
    title->setShadowColor(gfx::Color::white(0, 0.35));
    title->setShadowOffset({0, 1});
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setFrame({0, 38, banner->bounds().width(), 24});
    banner->addSubview(title);
    auto soft = View::make(gfx::Rect{shadows->bounds().width() / 2 + 8, 0, shadows->bounds().width() / 2 - 8, 100});
    soft->setBackgroundColor(gfx::Color::white());
    soft->setCornerRadius(12);
    // sh is reused: the offset and radius carry over and only the opacity is lowered.
    sh.opacity = 0.18;
    soft->setShadow(sh);
    auto softLabel = Label::withText("阴影 Shadow 12", gfx::Font::systemFont(15), kText);
    softLabel->setTextAlignment(gfx::TextAlignment::Center);
    softLabel->setFrame({0, 38, soft->bounds().width(), 24});
    soft->addSubview(softLabel);
    shadows->addSubview(soft);
}

// One captured screen: name, set-up on a fresh window, and the capture time offset.
struct Screenshot {
    std::string name;
    std::function<void(Window&)> setUp;
    double at = 0;  // seconds after the set-up at which the picture is taken
};

std::vector<Screenshot> screens() {
    // auto copies the shared appearance, so only this bar gets the white bar, kText title and
    // kText tint; the global appearance is left as it is.
    auto navWith = [](std::shared_ptr<ViewController> page) {
        auto nav = std::make_shared<NavigationController>(page);
        auto look = NavigationBar::appearance();
        look.barTintColor = gfx::Color::white();
        look.titleTextAttributes.color = kText;
        look.tintColor = kText;
        nav->navigationBar()->setLook(look);
        return nav;
    };
    return {
        {"text",
         [navWith](Window& w) {
             // The text page is pushed, without animation, onto an empty root page, so a back item
             // appears in the bar.
             auto page = std::make_shared<Page>("消息中心", buildText);
             page->navigationItem()->setRightBarButtonItem(BarButtonItem::withTitle("清空", nullptr));
             auto nav = navWith(std::make_shared<Page>("首页", [](Page&, View&) {}));
             w.setRootViewController(nav);
             nav->pushViewController(page, false);
         }},
        {"controls", [navWith](Window& w) { w.setRootViewController(navWith(std::make_shared<Page>("控件 Controls", buildControls))); }},
        {"images", [navWith](Window& w) { w.setRootViewController(navWith(std::make_shared<Page>("图片 Images", buildImages))); }},
        {"alert",
         [navWith](Window& w) {
             auto page = std::make_shared<Page>("设置", buildText);
             auto nav = navWith(page);
             w.setRootViewController(nav);
             // Presented without animation so the alert is already in place when renderAll drains
             // and captures.
             nav->present(sampleAlert(), false);
         }},
        {"hud",
         [navWith](Window& w) {
             auto page = std::make_shared<Page>("提交反馈", buildControls);
             auto nav = navWith(page);
             w.setRootViewController(nav);
             // at stays 0, well inside the HUD's 1.2 s duration.
             kl_showSuccessDuration(page->view(), "提交成功 Sent ✓", 1.2);
         }},
        {"scripts", [navWith](Window& w) { w.setRootViewController(navWith(std::make_shared<Page>("文字 Scripts", buildScripts))); }},
        {"tab-bar",
         [navWith](Window& w) {
             auto tabs = std::make_shared<TabBarController>();
             const char* titles[] = {"消息", "订单", "我的"};
             std::vector<std::shared_ptr<ViewController>> pages;
             for (int i = 0; i < 3; ++i) {
                 // The first tab uses buildText and the others buildControls. Icon kinds 0–2
                 // follow the tab index.
                 auto page = std::make_shared<Page>(titles[i], i == 0 ? buildText : buildControls);
                 auto nav = navWith(page);
                 nav->setTabBarItem(std::make_shared<TabBarItem>(titles[i], tabIcon(i, false), tabIcon(i, true)));
                 pages.push_back(nav);
             }
             // Badge on the first tab only.
             pages[0]->tabBarItem()->setBadgeValue(std::string("3"));
             tabs->setViewControllers(pages);
             auto look = tabs->tabBar();
             look->setTintColor(kDarkGreen);
             w.setRootViewController(tabs);
         }},
        {"action-sheet",
         [navWith](Window& w) {
             auto nav = navWith(std::make_shared<Page>("个人资料", buildImages));
             w.setRootViewController(nav);
             auto sheet = AlertController::create("更换头像", "", AlertStyle::ActionSheet);
             sheet->addAction(AlertAction::create("拍照 Take photo", AlertActionStyle::Default));
             sheet->addAction(AlertAction::create("从相册选择 ถ่ายรูป", AlertActionStyle::Default));
             sheet->addAction(AlertAction::create("删除头像", AlertActionStyle::Destructive));
             sheet->addAction(AlertAction::create("取消", AlertActionStyle::Cancel));
             sheet->setNeedDialogBlur(true);
             nav->present(sheet, false);
         }},
        {"push-halfway",
         [navWith](Window& w) {
             auto nav = navWith(std::make_shared<Page>("消息中心", buildText));
             w.setRootViewController(nav);
             // The run loop is drained and laid out first, so the root page is settled before the
             // animated push. at = half the transition duration catches the push mid-way.
             fnd::RunLoop::main().drain();
             w.runLayoutPass();
             nav->pushViewController(std::make_shared<Page>("控件 Controls", buildControls), true);
         },
         kNavigationTransitionDuration / 2},
        {"alert-view",
         [navWith](Window& w) {
             w.setRootViewController(navWith(std::make_shared<Page>("首页", buildImages)));
             // Shown with one button and an empty message.
             auto a = std::make_shared<AlertView>("您的账号已在其他设备登录", "", "重新登录", std::vector<std::string>{});
             a->show();
         }},
    };
}

}  // namespace

// Builds the screen list again and returns the names in list order.
std::vector<std::string> screenNames() {
    std::vector<std::string> out;
    for (auto& s : screens()) out.push_back(s.name);
    return out;
}

// A directory error is kept in ec and not reported; any write that then fails ends up in
// failedFiles. For each profile × screen, the steps run in order: reset, set the profile, make a
// new window, run set-up, drain, capture, drain. The profile must be set before set-up because the
// builders size everything from width().
Result renderAll(const std::string& outDir, const std::vector<DeviceProfile>& profiles) {
    Result result;
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    for (auto& profile : profiles) {
        for (auto& screen : screens()) {
            resetForTesting();
            Screen::main().setProfile(profile);
            auto window = std::make_shared<Window>();
            window->setBackgroundColor(gfx::Color::white());
            window->makeKeyAndVisible();
            screen.setUp(*window);
            fnd::RunLoop::main().drain();
            std::string path = outDir + "/" + profile.name + "-" + screen.name + ".png";
            gfx::SnapshotReport report;
            // For example, profile "p" and screen "text" give outDir/p-text.png. The capture time
            // is mediaTime() plus the screen's at offset.
            if (gfx::snapshotScreen(path, mediaTime() + screen.at, 2, &report)) result.files.push_back(path);
            else result.failedFiles.push_back(path);
            // Each missing-glyph text is prefixed with its profile name, so reports from different
            // profiles stay apart.
            for (auto& t : report.missingGlyphTexts) result.missingGlyphTexts.push_back(profile.name + ": " + t);
            fnd::RunLoop::main().drain();
        }
    }
    // Resets once more after the last screen, so no window or profile from the run is left behind.
    resetForTesting();
    return result;
}

}  // namespace ui::gallery
