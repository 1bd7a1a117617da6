/*
 * Lays out and draws one table row and the section header/footer view. The cell owns a content
 * view that holds its labels and image, each made on first use. Behind the content sits an
 * optional background view. While the cell is selected or highlighted, a selected background is
 * inserted just below the content. An accessory sits at the right edge, and a one-pixel separator
 * lies along the bottom. Setters only change state and call setNeedsLayout; layoutSubviews then
 * places every piece from the current bounds.
 */
#include "ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "graphics/Canvas.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Screen.h"

namespace ui {

namespace {

const gfx::Color kSelectedGrey = gfx::Color::rgb(217, 217, 217);
const gfx::Color kAccessoryGrey = gfx::Color::rgb(199, 199, 204);
const gfx::Color kCheckBlue = gfx::Color::rgb(0, 122, 255);
// Used as the left text inset, the gap after the image, the accessory's right inset and the header
// label's side insets.
constexpr double kMargin = 15;

// The chevron and the check mark of the built-in accessories.
class AccessoryGlyph : public View {
public:
    // The fixed 20-point frame is the width accessoryWidth reserves for a built-in glyph.
    explicit AccessoryGlyph(TableViewCellAccessoryType type) : View(gfx::Rect{0, 0, 20, 20}), type_(type) {}
    void drawContent(gfx::Canvas& canvas, const gfx::Rect&) override {
        gfx::Path p;
        gfx::StrokeStyle s;
        s.width = 2;
        s.cap = gfx::LineCap::Round;
        s.join = gfx::LineJoin::Round;
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            p.moveTo({4, 10});
            p.lineTo({8, 14});
            p.lineTo({16, 5});
            s.color = kCheckBlue;
        } else {
            p.moveTo({8, 5});
            p.lineTo({13, 10});
            p.lineTo({8, 15});
            s.color = kAccessoryGrey;
        }
        canvas.strokePath(p, s);
    }
private:
    TableViewCellAccessoryType type_;
};

// Labels and image views show their highlighted look with the cell's.
void setHighlightedTree(View& v, bool on) {
    // Recurses through the whole subtree, so labels nested inside custom content subviews switch
    // too.
    if (auto* l = dynamic_cast<Label*>(&v)) l->setHighlighted(on);
    if (auto* iv = dynamic_cast<ImageView*>(&v)) iv->setHighlighted(on);
    for (auto& s : v.subviews()) setHighlightedTree(*s, on);
}

}  // namespace

// The cell starts 320 wide and kDefaultHeight tall; the separator stays hidden until the table
// calls setTableSeparator.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 320, kDefaultHeight}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
    separator_ = std::make_shared<View>();
    separator_->setHidden(true);
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

TableViewCell::~TableViewCell() = default;

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(gfx::Font::systemFont(17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // The Default style never gets a detail label, so callers must handle null.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailLabel_) {
        detailLabel_ = std::make_shared<Label>();
        bool subtitle = style_ == TableViewCellStyle::Subtitle;
        // Subtitle gives a small black line under the title; Value1 and Value2 give a 17-point
        // grey value, right-aligned for Value1.
        detailLabel_->setFont(gfx::Font::systemFont(subtitle ? 12 : 17));
        detailLabel_->setTextColor(subtitle ? gfx::Color::black() : gfx::Color::rgb(142, 142, 147));
        if (style_ == TableViewCellStyle::Value1) detailLabel_->setTextAlignment(gfx::TextAlignment::Right);
        contentView_->addSubview(detailLabel_);
        setNeedsLayout();
    }
    return detailLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        // Index 0 keeps the image painted beneath the labels.
        contentView_->insertSubviewAt(imageView_, 0);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts the background under the content view, the separator and the accessory.
    if (backgroundView_) insertSubviewAt(backgroundView_, 0);
    setNeedsLayout();
}

std::shared_ptr<View> TableViewCell::selectedBackgroundView() {
    // With selection style None and no view set, this returns null. A made view is not attached
    // here; refreshSelectionLook inserts it.
    if (!selectedBackgroundView_ && selectionStyle_ != TableViewCellSelectionStyle::None) {
        selectedBackgroundView_ = std::make_shared<View>();
        selectedBackgroundView_->setBackgroundColor(kSelectedGrey);
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    refreshSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    // Each call replaces the glyph. Types other than DisclosureIndicator and Checkmark show
    // nothing, and a custom accessoryView wins in layout and width.
    builtInAccessory_.reset();
    if (type == TableViewCellAccessoryType::DisclosureIndicator || type == TableViewCellAccessoryType::Checkmark) {
        builtInAccessory_ = std::make_shared<AccessoryGlyph>(type);
        addSubview(builtInAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    // Repeating the current value does nothing; the animated flag is ignored.
    if (selected_ == selected) return;
    selected_ = selected;
    refreshSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    refreshSelectionLook();
}

void TableViewCell::refreshSelectionLook() {
    // Selection style None suppresses the look even while selected.
    bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (on) {
        if (auto sb = selectedBackgroundView()) {
            // Going just below the content view keeps it above a background view at index 0.
            if (sb->superviewPointer() != this) insertSubviewBelow(sb, contentView_.get());
            sb->setFrame(bounds());
            sb->setHidden(false);
        }
    } else if (selectedBackgroundView_) {
        // When off, the view is detached but kept, so the next selection reinserts the same view.
        selectedBackgroundView_->removeFromSuperview();
    }
    setHighlightedTree(*contentView_, on);
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse() {
    // Goes through the virtual setters so subclass overrides see the reset.
    setHighlighted(false, false);
    setSelected(false, false);
}

double TableViewCell::accessoryWidth() const {
    // A custom view reserves its own width plus 15; the built-in glyph reserves 20 + 15 = 35.
    if (accessoryView_) return accessoryView_->frame().width() + kMargin;
    if (builtInAccessory_) return 20 + kMargin;
    return 0;
}

double TableViewCell::heightForWidth(double width) {
    // For example, a 320-wide cell with a chevron gives 285 for the content.
    double contentWidth = std::max(0.0, width - accessoryWidth());
    gfx::Size fit = Layout::fittingSizeForWidth(*contentView_, contentWidth);
    // A height from the content view's constraints wins; it is rounded up.
    if (fit.height != kNoIntrinsicMetric && fit.height > 0) return std::ceil(fit.height);
    if (textLabel_ || detailLabel_) {
        double inner = std::max(0.0, contentWidth - 2 * kMargin);
        double h = 0;
        if (textLabel_) h += textLabel_->intrinsicContentSizeForWidth(inner).height;
        // Only Subtitle stacks the detail under the title, so it is the only style whose detail
        // adds height. Titles of 20.3 and 14.3 give ceil(34.6 + 22) = 57.
        if (detailLabel_ && style_ == TableViewCellStyle::Subtitle) h += detailLabel_->intrinsicContentSizeForWidth(inner).height;
        return std::max(kDefaultHeight, std::ceil(h + 22));
    }
    return kDefaultHeight;
}

void TableViewCell::setTableSeparator(bool shown, gfx::Color color, gfx::EdgeInsets defaultInset) {
    separatorShown_ = shown;
    separator_->setHidden(!shown);
    separator_->setBackgroundColor(color);
    // The table's default inset applies only until setSeparatorInset has been called.
    if (!separatorInsetSet_) separatorInset_ = defaultInset;
    setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    gfx::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    // Only resized while attached, that is while the selection look is on.
    if (selectedBackgroundView_ && selectedBackgroundView_->superviewPointer() == this) selectedBackgroundView_->setFrame(b);
    double acc = accessoryWidth();
    View* accessory = accessoryView_ ? accessoryView_.get() : builtInAccessory_.get();
    if (accessory) {
        gfx::Size s = accessory->frame().size;
        // The accessory keeps its own size, 15 from the right edge and centred vertically.
        accessory->setFrame({b.width() - kMargin - s.width, (b.height() - s.height) / 2, s.width, s.height});
    }
    contentView_->setFrame({0, 0, std::max(0.0, b.width() - acc), b.height()});

    // The built-in styles' labels and image.
    gfx::Rect c = contentView_->bounds();
    double x = kMargin;
    // Only an image that is set moves the text: a 40-wide image starts the text at 15 + 40 + 15 =
    // 70.
    if (imageView_ && imageView_->image()) {
        gfx::Size s = imageView_->image()->size();
        imageView_->setFrame({kMargin, (c.height() - s.height) / 2, s.width, s.height});
        x = kMargin + s.width + kMargin;
    }
    double w = std::max(0.0, c.width() - x - kMargin);
    // The stacked layout needs both labels and a non-empty detail; otherwise the row falls to the
    // last branch.
    if (style_ == TableViewCellStyle::Subtitle && detailLabel_ && !detailLabel_->text().empty() && textLabel_) {
        double h1 = textLabel_->intrinsicContentSize().height, h2 = detailLabel_->intrinsicContentSize().height;
        double top = (c.height() - h1 - h2) / 2;
        textLabel_->setFrame({x, top, w, h1});
        detailLabel_->setFrame({x, top + h1, w, h2});
    } else if (style_ == TableViewCellStyle::Value1 && detailLabel_ && !detailLabel_->text().empty()) {
        // The value keeps its width on the right; the title is cut short before it.
        double dw = std::min(w, std::ceil(detailLabel_->intrinsicContentSize().width));
        // With w = 290 and a 60-wide value, the value starts at x + 230 and the title gets 290 -
        // 60 - 15 = 215.
        detailLabel_->setFrame({x + w - dw, 0, dw, c.height()});
        if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, w - dw - kMargin), c.height()});
    } else {
        // Default and Value2 rows, or an empty detail, give both labels the full row, overlapping.
        if (textLabel_) textLabel_->setFrame({x, 0, w, c.height()});
        if (detailLabel_) detailLabel_->setFrame({x, 0, w, c.height()});
    }

    // One device pixel: on a scale-2 screen it is 0.5 points, along the bottom edge.
    double px = 1.0 / Screen::main().scale();
    separator_->setFrame({separatorInset_.left, b.height() - px,
                          std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), px});
    // Raised each pass so accessories or backgrounds added later never paint over it.
    bringSubviewToFront(separator_.get());
}

// ---------------------------------------------------------------- header/footer

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
    // No frame is set here; layoutSubviews sizes the content view to the bounds.
    contentView_ = std::make_shared<View>();
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewHeaderFooterView::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(gfx::Font::systemFont(13));
        textLabel_->setTextColor(gfx::Color::rgb(109, 109, 114));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

void TableViewHeaderFooterView::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame(bounds());
    // The title is inset 15 on both sides and takes the full height.
    if (textLabel_) textLabel_->setFrame({kMargin, 0, std::max(0.0, bounds().width() - 2 * kMargin), bounds().height()});
}

}  // namespace ui
