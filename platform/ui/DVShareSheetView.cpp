/*
 * Builds a bottom share sheet and slides it in and out. The factory stores the two item lists and
 * the title, then build() creates a dim layer, a panel with a background view, a title label, and
 * a button and label for each item, share items first. Buttons and labels go into two parallel
 * vectors in build() order, and layoutSubviews walks the same two rows in that order, so one
 * running index fits both. Layout puts the panel at the bottom edge or just below it, depending on
 * showing_, so show() and hide() only flip that flag and re-run layout inside an animation.
 */
#include "ui/DVShareSheetView.h"

#include "graphics/Font.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/VisualEffectView.h"
#include "ui/Window.h"

namespace {
// Items sit in fixed 80-wide columns from the left margin, each with a 60-square icon centred in
// it, (80 - 60) / 2 = 10 in from the column's edge.
constexpr double kItemWidth = 80;
constexpr double kIconSize = 60;
constexpr double kSideMargin = 8;
}  // namespace

// build() runs only after make_shared, because it calls shared_from_this, which needs an owning
// pointer, and because it reads the lists and title set just above.
std::shared_ptr<DVShareSheetView> DVShareSheetView::shareViewWithShareItemsFunctionItemsTitleS(
    std::vector<DVShareSheetItemPtr> shareItems, std::vector<DVShareSheetItemPtr> functionItems, std::string title) {
    auto sheet = std::make_shared<DVShareSheetView>();
    sheet->shareItems_ = std::move(shareItems);
    sheet->functionItems_ = std::move(functionItems);
    sheet->title_ = std::move(title);
    sheet->build();
    return sheet;
}

DVShareSheetView::DVShareSheetView() {}

// Before build() there is no background view and only the flag is stored; build() ends by calling
// this again. The blur is set only when the background really is a VisualEffectView, and the
// colour drops to 0.6 alpha when translucent.
void DVShareSheetView::setTranslucentEnable(bool enable) {
    translucent_ = enable;
    if (panelBackground_) {
        if (auto blur = std::dynamic_pointer_cast<ui::VisualEffectView>(panelBackground_))
            blur->setEffect(enable ? std::optional<ui::BlurEffect>(ui::BlurEffect{}) : std::nullopt);
        panelBackground_->setBackgroundColor(enable ? gfx::Color::rgb(247, 247, 247, 0.6) : gfx::Color::rgb(247, 247, 247));
    }
}

void DVShareSheetView::build() {
    dim_ = std::make_shared<ui::View>();
    dim_->setBackgroundColor(gfx::Color::black().withAlpha(0.4));
    // The gesture and button closures hold the sheet only weakly, so they do not keep alive the
    // sheet that owns them.
    std::weak_ptr<DVShareSheetView> weak = std::static_pointer_cast<DVShareSheetView>(shared_from_this());
    dim_->addGestureRecognizer(ui::makeGesture<ui::TapGestureRecognizer>([weak](ui::TapGestureRecognizer& g) {
        // Only a finished tap hides the sheet; earlier recognizer states pass through.
        if (g.state() != ui::GestureState::Ended) return;
        if (auto self = weak.lock()) self->hide();
    }));
    addSubview(dim_);

    panel_ = std::make_shared<ui::View>();
    panelBackground_ = std::make_shared<ui::VisualEffectView>();
    panel_->addSubview(panelBackground_);
    titleLabel_ = ui::Label::withText(title_, gfx::Font::systemFont(14), gfx::Color::rgb(102, 102, 102));
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    panel_->addSubview(titleLabel_);
    // Share items come first, then function items; layoutSubviews must keep this order, since it
    // indexes buttons_ and itemLabels_ by position.
    for (const auto* row : {&shareItems_, &functionItems_}) {
        for (const auto& item : *row) {
            auto button = ui::Button::create();
            button->setImage(gfx::Image::named(item->icon()));
            if (!item->iconHigh().empty()) button->setImage(gfx::Image::named(item->iconHigh()), ui::ControlStateHighlighted);
            button->addTarget(
                [weak, item](ui::Control&) {
                    if (auto self = weak.lock()) self->itemTapped(item);
                },
                ui::TouchUpInside);
            panel_->addSubview(button);
            buttons_.push_back(button);
            auto label = ui::Label::withText(item->title(), gfx::Font::systemFont(12), gfx::Color::rgb(51, 51, 51));
            // Two lines, so a title split by "\n" fits the 34-high label frame given in layout.
            label->setNumberOfLines(2);
            label->setTextAlignment(gfx::TextAlignment::Center);
            panel_->addSubview(label);
            itemLabels_.push_back(label);
        }
    }
    addSubview(panel_);
    setTranslucentEnable(translucent_);
}

// The height is the title strip plus 112 per non-empty row plus the window's bottom safe inset, or
// 0 without a window. Example: both rows and an inset of 34 give 44 + 224 + 34 = 302.
double DVShareSheetView::panelHeight() const {
    int rows = (shareItems_.empty() ? 0 : 1) + (functionItems_.empty() ? 0 : 1);
    double bottom = 0;
    if (auto w = windowPointer()) bottom = w->windowSafeAreaInsets().bottom;
    return kTitleHeight + rows * kRowHeight + bottom;
}

void DVShareSheetView::layoutSubviews() {
    View::layoutSubviews();
    gfx::Rect b = bounds();
    dim_->setFrame(b);
    const double h = panelHeight();
    // Hidden below the bottom edge until shown.
    panel_->setFrame({0, showing_ ? b.height() - h : b.height(), b.width(), h});
    panelBackground_->setFrame(panel_->bounds());
    titleLabel_->setFrame({0, 0, b.width(), kTitleHeight});
    // i runs on across both rows to index the flat vectors. An empty row is skipped without moving
    // y, so a lone function row sits right under the title.
    size_t i = 0;
    double y = kTitleHeight;
    for (const auto* row : {&shareItems_, &functionItems_}) {
        if (row->empty()) continue;
        for (size_t col = 0; col < row->size(); ++col, ++i) {
            // Example: column 2 gives x = 8 + 160 = 168, the icon at 178, y + 8, and the label at
            // y + 72.
            double x = kSideMargin + double(col) * kItemWidth;
            buttons_[i]->setFrame({x + (kItemWidth - kIconSize) / 2, y + 8, kIconSize, kIconSize});
            itemLabels_[i]->setFrame({x, y + 8 + kIconSize + 4, kItemWidth, 34});
        }
        y += kRowHeight;
    }
}

// Layout runs once while showing_ is still false, so the panel starts below the edge. Setting the
// flag and laying out inside the animation then slides it up while the dim fades in.
void DVShareSheetView::show() {
    if (showing_) return;
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    setFrame(window->bounds());
    window->addSubview(sharedAs<View>());
    layoutIfNeeded();
    showing_ = true;
    dim_->setAlpha(0);
    ui::animate(kAnimationDuration, [this] {
        dim_->setAlpha(1);
        layoutSubviews();
    });
}

void DVShareSheetView::hide() {
    if (!showing_) return;
    // Clearing the flag first makes a second hide, or an item tap during the slide-out, do
    // nothing. keep holds the sheet until the completion has removed it and run the disappear
    // block.
    showing_ = false;
    auto keep = sharedAs<DVShareSheetView>();
    ui::animate(
        kAnimationDuration,
        [this] {
            dim_->setAlpha(0);
            layoutSubviews();
        },
        [keep](bool) {
            keep->removeFromSuperview();
            if (auto block = keep->disappear_) block();
        });
}

// The sheet hides before the handler runs, so the handler already sees isShowing() false.
void DVShareSheetView::itemTapped(const DVShareSheetItemPtr& item) {
    if (!showing_) return;
    hide();
    if (item->handler()) item->handler()();
}
