/*
 * Builds the shared frame of every template notice card, and the helpers the cards use to read
 * template data and bind it to labels. The constructor lays out the time pill, the card container
 * and its stretchable background once. configMessageTypeItem then opens or collapses the pill for
 * each notice, and each card subclass calls it before binding its own labels. Labels made by
 * makeLabel carry their creation colour, which valueColor falls back to whenever data is missing
 * or malformed. makeExpendRow builds the link row, pinExpendRow pins it, and bindExpendRow opens
 * or closes it per notice through the height constraint the card keeps.
 */
#include "KLBaseMessageCell.h"

#include "UIColor+Theme.h"
#include "UIFont+CustomFont.h"

gfx::Font KLTemplateRegularFont(double size) {
    // A custom face that is absent gives an empty optional, so value_or supplies the system font.
    return UIFont::kzRegularOfSize(size).value_or(gfx::Font::systemFont(size));
}

namespace {

// Cap insets of the card pictures: their rounded corners stay, the middle stretches.
constexpr gfx::EdgeInsets kCardCaps{12, 12, 12, 12};

gfx::ImagePtr cardImage(const char* name) {
    auto img = gfx::Image::named(name);
    // A missing picture yields null, which is handed to the image views as is.
    return img ? img->resizable(kCardCaps) : nullptr;
}

}  // namespace

KLBaseMessageCell::KLBaseMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(gfx::Color::white());
    // Selection draws nothing: the card's pressed picture is the only feedback.
    setSelectedBackgroundView(std::make_shared<ui::View>());
    setupViews();
}

gfx::Color KLBaseMessageCell::timeContainerColor() { return UIColor::colorWithHexString("#f1f2f7"); }

void KLBaseMessageCell::setupViews() {
    const auto& content = contentView();

    timeContainer_ = std::make_shared<ui::View>();
    timeContainer_->setBackgroundColor(timeContainerColor());
    timeContainer_->setCornerRadius(12);
    timeContainer_->setClipsToBounds(true);
    content->addSubview(timeContainer_);

    timeLabel_ = std::make_shared<ui::Label>();
    timeLabel_->setFont(gfx::Font::systemFont(12));
    // The theme's readable grey: the light grey is 1.4:1 on the pill.
    timeLabel_->setTextColor(UIColor::textDarkGrayColor());
    timeContainer_->addSubview(timeLabel_);

    container_ = std::make_shared<ui::View>();
    content->addSubview(container_);

    backgroundImageView_ = std::make_shared<ui::ImageView>(cardImage("bg_notice_cell_white_normal"));
    backgroundImageView_->setHighlightedImage(cardImage("bg_notice_cell_white_pre"));
    container_->addSubview(backgroundImageView_);

    ui::Layout::make(timeContainer_, [&](ui::ConstraintMaker& m) {
        m.centerX().equalTo(content, ui::LayoutAttribute::CenterX);
        // Both constraints are kept so configMessageTypeItem can set them to 0 and collapse the
        // pill without removing it.
        timeTopContraint_ = m.top().equalTo(16).constraint();
        timeHeightContraint_ = m.height().equalTo(24).priorityHigh().constraint();
    });
    ui::Layout::make(timeLabel_, [&](ui::ConstraintMaker& m) {
        m.center().equalTo(timeContainer_);
        // The label is centred in the pill and sits 10 in from its leading edge, so the pill is as
        // wide as the text plus 10 on each side.
        m.leading().equalTo(10);
    });
    ui::Layout::make(container_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(15);
        m.trailing().equalTo(-15);
        // Pinning the card to the pill's bottom and to the content's bottom makes the card, and
        // with it the row, as tall as the card's own content.
        m.top().equalTo(timeContainer_, ui::LayoutAttribute::Bottom).offset(12);
        m.bottom().equalTo(content, ui::LayoutAttribute::Bottom);
    });
    ui::Layout::make(backgroundImageView_, [&](ui::ConstraintMaker& m) { m.edges().equalTo(container_); });
}

void KLBaseMessageCell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    messageItem_ = item;
    // A null item, or one that hides its time, collapses the pill: its top and height go to 0,
    // leaving only the 12 gap above the card.
    bool shows = item && item->timeDisplayStatus();
    timeTopContraint_->setConstant(shows ? 16 : 0);
    timeHeightContraint_->setConstant(shows ? 24 : 0);
    timeLabel_->setText(item ? item->displayTime() : std::string());
    setNeedsLayout();
}

void KLBaseMessageCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    // Reapplied after the base call, so the pill ends every highlight or selection change in its
    // fixed colour.
    timeContainer_->setBackgroundColor(timeContainerColor());
}

void KLBaseMessageCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    timeContainer_->setBackgroundColor(timeContainerColor());
}

namespace {
constexpr const char* kCreationColorKey = "KLBaseMessageCell.creationColor";
}  // namespace

std::shared_ptr<ui::Label> KLBaseMessageCell::makeLabel(const gfx::Font& font, gfx::Color color, int lines) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    // Kept on the label itself: a card that makes labels at every binding (the link rows of
    // card 6) must not leave an entry behind for each, nor find a dead label's colour at a
    // reused address.
    label->setAttached(kCreationColorKey, color);
    return label;
}

gfx::Color KLBaseMessageCell::creationColor(const ui::Label& label) const {
    const auto* color = label.attached<gfx::Color>(kCreationColorKey);
    // A label not made by makeLabel has no stored colour and falls back to its current text
    // colour.
    return color ? *color : label.textColor();
}

std::string KLBaseMessageCell::valueText(const fnd::Json& values) {
    if (!values.is_object()) return {};
    auto it = values.find("text");
    return it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

gfx::Color KLBaseMessageCell::valueColor(const fnd::Json& values, const ui::Label& label) const {
    if (values.is_object()) {
        auto it = values.find("color");
        if (it != values.end() && it->is_string()) {
            // A text that is not six hex digits comes back clear: keep the label's own colour.
            gfx::Color c = UIColor::colorWithHexString(it->get<std::string>());
            if (c.a > 0) return c;
        }
    }
    return creationColor(label);
}

void KLBaseMessageCell::bindValues(const fnd::Json& values, ui::Label& label) const {
    // Attributed text left by an earlier bindValuesLineSpace is cleared first, so the plain text
    // and colour set next are what show.
    label.setAttributedText(std::nullopt);
    label.setText(valueText(values));
    label.setTextColor(valueColor(values, label));
}

void KLBaseMessageCell::bindValuesLineSpace(const fnd::Json& values, ui::Label& label, double lineSpace) const {
    label.setTextColor(valueColor(values, label));
    std::string text = valueText(values);
    // Only a positive spacing with some text builds attributed text: "Hi" with 3 gets the style,
    // while 0 or an empty text falls back to plain text with any attributed text cleared.
    if (lineSpace > 0 && !text.empty()) {
        gfx::ParagraphStyle style;
        style.lineSpacing = lineSpace;
        gfx::TextAttributes attrs;
        attrs.paragraphStyle = style;
        label.setAttributedText(gfx::AttributedString(text, attrs));
    } else {
        label.setAttributedText(std::nullopt);
        label.setText(text);
    }
}

KLBaseMessageCell::ExpendRow KLBaseMessageCell::makeExpendRow() {
    ExpendRow row;
    row.view = std::make_shared<ui::View>();
    // Clipping lets a 0 height from bindExpendRow hide the separator, title and arrow instead of
    // letting them spill out.
    row.view->setClipsToBounds(true);
    container_->addSubview(row.view);

    row.separator = std::make_shared<ui::View>();
    row.separator->setBackgroundColor(UIColor::colorWithHexString("e9e9e9"));
    row.view->addSubview(row.separator);

    // The theme's readable grey: the light grey is 1.5:1 on the white card.
    row.label = makeLabel(gfx::Font::systemFont(14), UIColor::textDarkGrayColor());
    row.view->addSubview(row.label);

    row.arrow = std::make_shared<ui::ImageView>(gfx::Image::named("btn_notice_cell_right_normal"));
    row.view->addSubview(row.arrow);

    ui::Layout::make(row.separator, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.trailing().equalTo(-14);
        m.top().equalTo(0);
        m.height().equalTo(0.5);
    });
    ui::Layout::make(row.label, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        // Centred 2 above the row's middle; the arrow follows the label's centre, not the row's.
        m.centerY().equalTo(row.view, ui::LayoutAttribute::CenterY).offset(-2);
    });
    ui::Layout::make(row.arrow, [&](ui::ConstraintMaker& m) {
        m.trailing().equalTo(-14);
        m.centerY().equalTo(row.label, ui::LayoutAttribute::CenterY);
    });
    return row;
}

bool KLBaseMessageCell::hasLinkData(const KLNoticeMessageItem& item) {
    const auto& link = item.linkParamer();
    // An empty dictionary, or link data that is not a dictionary at all, counts as no link.
    return link.is_object() && !link.empty();
}

void KLBaseMessageCell::pinCardTitle(const std::shared_ptr<ui::Label>& title) {
    ui::Layout::make(title, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(15);
        m.height().equalTo(23);
        m.trailing().lessThanOrEqualTo(-14);
    });
}

void KLBaseMessageCell::pinFullWidthBelow(const std::shared_ptr<ui::View>& row, const std::shared_ptr<ui::View>& above,
                                          double gap) {
    ui::Layout::make(row, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(above, ui::LayoutAttribute::Bottom).offset(gap);
        m.trailing().equalTo(-14);
    });
}

ui::ConstraintPtr KLBaseMessageCell::pinExpendRow(const ExpendRow& row, const std::shared_ptr<ui::View>& below) {
    ui::ConstraintPtr height;
    ui::Layout::make(row.view, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(0);
        m.trailing().equalTo(0);
        m.top().equalTo(below, ui::LayoutAttribute::Bottom).offset(15);
        // Tying the row to the card's bottom makes it the last item, so its height of 0 or 48 adds
        // straight to the card's height.
        m.bottom().equalTo(container_, ui::LayoutAttribute::Bottom);
        // The height constraint is returned for the card to keep and hand to bindExpendRow at each
        // binding.
        height = m.height().equalTo(0).constraint();
    });
    return height;
}

void KLBaseMessageCell::bindExpendRow(const KLNoticeMessageItem& item, const ExpendRow& row,
                                      ui::Constraint& height) const {
    if (hasLinkData(item)) {
        height.setConstant(kExpendRowHeight);
        auto it = item.linkParamer().find("link_title");
        // A missing "link_title" binds a null value, which shows as an empty label in its creation
        // colour.
        bindValues(it != item.linkParamer().end() ? *it : fnd::Json(), *row.label);
    } else {
        height.setConstant(0);
        // Clearing the title keeps a reused cell from holding the previous notice's link text in
        // its hidden row.
        row.label->setAttributedText(std::nullopt);
        row.label->setText("");
    }
}

const fnd::Json& KLBaseMessageCell::templateValue(const KLNoticeMessageItem& item, const char* key) {
    // A static null gives a lasting object to return by reference when the key or the dictionary
    // is absent.
    static const fnd::Json kNull;
    const auto& tpl = item.tplParamer();
    if (!tpl.is_object()) return kNull;
    auto it = tpl.find(key);
    return it != tpl.end() ? *it : kNull;
}

bool KLBaseMessageCell::hasTemplateKey(const KLNoticeMessageItem& item, const char* key) {
    const auto& tpl = item.tplParamer();
    // True even when the key's value is null, which a templateValue lookup cannot tell apart from
    // an absent key.
    return tpl.is_object() && tpl.contains(key);
}
