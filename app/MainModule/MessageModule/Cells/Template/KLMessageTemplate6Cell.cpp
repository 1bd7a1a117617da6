/*
 * Builds the variable-height template-6 card. Setup gives every label and the link row starting
 * constraints. configMessageTypeItem then removes the previous notice's link-list rows, binds the
 * labels whose keys are present, and remakes each shown label below the last shown view. It then
 * appends one row per link-list entry, and finally remakes the link row below whatever came last,
 * pinned to the container's bottom, so the chain sets the card's height. Rows come from
 * factoryLinkViewWithValuesIndex, and their taps return through tapLinkView to the block the owner
 * set.
 */
#include "KLMessageTemplate6Cell.h"

#include <vector>

#include "UIColor+Theme.h"

using ui::LayoutAttribute;

namespace {
constexpr double kLinkListRowHeight = 44;

// A link-list row keeps its touches to itself: its tap recogniser reports the row, and the
// table under it must not also take the touch as a tap on the whole card (the platform's
// tap recogniser, recognising on touch-up, lets the touch end reach the table).
class LinkListRowView : public ui::View {
public:
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override {}
    void touchesMoved(const ui::TouchSet&, const ui::Event&) override {}
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override {}
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override {}
};
}

KLMessageTemplate6Cell::KLMessageTemplate6Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

void KLMessageTemplate6Cell::setupContainerViews() {
    const auto& c = container();
    titleLabel_ = makeLabel(gfx::Font::boldSystemFont(17), UIColor::textBlackColor());
    subTitleLabel_ = makeLabel(gfx::Font::boldSystemFont(15), UIColor::textBlackColor(), 0);
    infoLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textDarkGrayColor(), 0);
    reasonLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textBlackColor(), 0);
    for (auto& l : {titleLabel_, subTitleLabel_, infoLabel_, reasonLabel_}) c->addSubview(l);
    expend_ = makeExpendRow();

    pinCardTitle(titleLabel_);
    ui::Layout::make(subTitleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(titleLabel_, LayoutAttribute::Bottom).offset(12);
        // High priority lets the fixed 18 give way to the chain when they conflict; trailing is
        // only a maximum, so short text keeps its own width.
        m.height().equalTo(18).priorityHigh();
        m.trailing().lessThanOrEqualTo(-14);
    });
    // First constraints of the shape configuration gives them.
    ui::Layout::make(infoLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(subTitleLabel_, LayoutAttribute::Bottom).offset(7);
        m.height().greaterThanOrEqualTo(17);
        m.trailing().lessThanOrEqualTo(-14);
    });
    ui::Layout::make(reasonLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(infoLabel_, LayoutAttribute::Bottom).offset(17);
        m.height().greaterThanOrEqualTo(17);
        m.trailing().lessThanOrEqualTo(-14);
    });
    ui::Layout::make(expend_.view, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(0);
        m.trailing().equalTo(0);
        m.top().equalTo(reasonLabel_, LayoutAttribute::Bottom).offset(17);
        m.height().equalTo(kLinkListRowHeight).priorityHigh();
    });
}

void KLMessageTemplate6Cell::configLineSpacingWithValuesForLabel(const fnd::Json& values, ui::Label& label) const {
    gfx::TextAttributes attrs;
    attrs.font = gfx::Font::systemFont(14);
    // The colour still comes from the value through valueColor, but the font is fixed at system 14
    // whatever font the label was made with.
    attrs.foregroundColor = valueColor(values, label);
    gfx::ParagraphStyle style;
    style.lineSpacing = 8;
    attrs.paragraphStyle = style;
    label.setAttributedText(gfx::AttributedString(valueText(values), attrs));
}

std::shared_ptr<ui::View> KLMessageTemplate6Cell::factoryLinkViewWithValuesIndex(const fnd::Json& values,
                                                                                 int64_t index) {
    // The tag is index + 1, so even the first row has a tag of at least 1 and is caught by the
    // sweep in configMessageTypeItem; tapLinkView subtracts the 1 again. For example, the third
    // entry, index 2, is tagged 3 and reports 2.
    std::shared_ptr<ui::View> row = std::make_shared<LinkListRowView>();
    row->setTag(index + 1);

    auto separator = std::make_shared<ui::View>();
    separator->setBackgroundColor(UIColor::colorWithHexString("e9e9e9"));
    row->addSubview(separator);

    auto title = makeLabel(gfx::Font::systemFont(14), UIColor::textBlackColor());
    // The row's title is the entry's link_title; an entry that is not an object, or lacks that
    // key, gets a null Json bound instead.
    const fnd::Json* linkTitle = nullptr;
    if (values.is_object()) {
        auto it = values.find("link_title");
        if (it != values.end()) linkTitle = &*it;
    }
    bindValues(linkTitle ? *linkTitle : fnd::Json(), *title);
    row->addSubview(title);

    auto arrow = std::make_shared<ui::ImageView>(gfx::Image::named("btn_notice_cell_right_normal"));
    row->addSubview(arrow);

    ui::Layout::make(separator, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.trailing().equalTo(-14);
        m.top().equalTo(0);
        m.height().equalTo(0.5);
    });
    ui::Layout::make(title, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.centerY().equalTo(row, LayoutAttribute::CenterY);
    });
    ui::Layout::make(arrow, [&](ui::ConstraintMaker& m) {
        m.trailing().equalTo(-14);
        m.centerY().equalTo(title, LayoutAttribute::CenterY);
    });

    // Captured weakly because the row holds the recogniser and the container holds the row, so a
    // strong capture would keep the cell alive through its own views.
    std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
    row->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
        if (r.state() != ui::GestureRecognized) return;
        if (auto self = weakSelf.lock()) static_cast<KLMessageTemplate6Cell&>(*self).tapLinkView(r);
    }));
    return row;
}

void KLMessageTemplate6Cell::tapLinkView(ui::GestureRecognizer& recognizer) {
    // Nothing happens until the owner sets a block; the notice reported is whatever messageItem
    // returns at tap time.
    if (!tapLinkListViewBlock_) return;
    auto row = recognizer.view();
    if (!row) return;
    tapLinkListViewBlock_(messageItem(), row->tag() - 1);
}

void KLMessageTemplate6Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    const auto& c = container();

    // Old rows are gathered first and removed afterwards, so the subview list is not changed while
    // it is walked. This runs before the null check, so a reused cell never keeps stale rows.
    std::vector<std::shared_ptr<ui::View>> previousRows;
    for (auto& v : c->subviews())
        if (v->tag() >= 1) previousRows.push_back(v);
    for (auto& v : previousRows) v->removeFromSuperview();
    if (!item) return;

    configValuesForLabel(templateValue(*item, "key_1"), *titleLabel_);
    // last is the bottom of the chain so far; each shown view attaches below it and becomes the
    // new last.
    std::shared_ptr<ui::View> last = titleLabel_;

    bool showsSubtitle = hasTemplateKey(*item, "key_2");
    subTitleLabel_->setHidden(!showsSubtitle);
    if (showsSubtitle) {
        configValuesForLabel(templateValue(*item, "key_2"), *subTitleLabel_);
        last = subTitleLabel_;
    }

    bool showsInfo = hasTemplateKey(*item, "key_3");
    infoLabel_->setHidden(!showsInfo);
    if (showsInfo) {
        configLineSpacingWithValuesForLabel(templateValue(*item, "key_3"), *infoLabel_);
        ui::Layout::remake(infoLabel_, [&](ui::ConstraintMaker& m) {
            m.leading().equalTo(14);
            // The info sits 7 below a shown subtitle, or 12 when it attaches straight to the
            // title: with no key_2, it sits 12 below the title.
            m.top().equalTo(last, LayoutAttribute::Bottom).offset(showsSubtitle ? 7 : 12);
            m.height().greaterThanOrEqualTo(17);
            m.trailing().lessThanOrEqualTo(-14);
        });
        last = infoLabel_;
    }

    bool showsReason = hasTemplateKey(*item, "key_4");
    reasonLabel_->setHidden(!showsReason);
    if (showsReason) {
        configValuesForLabel(templateValue(*item, "key_4"), *reasonLabel_);
        ui::Layout::remake(reasonLabel_, [&](ui::ConstraintMaker& m) {
            m.leading().equalTo(14);
            m.top().equalTo(last, LayoutAttribute::Bottom).offset(17);
            m.height().greaterThanOrEqualTo(17);
            m.trailing().lessThanOrEqualTo(-14);
        });
        last = reasonLabel_;
    }

    const auto& links = item->tplLinkList();
    int64_t rows = 0;
    // A link list that is not an array makes no rows; each array entry, object or not, makes one.
    if (links.is_array()) {
        for (const auto& entry : links) {
            auto row = factoryLinkViewWithValuesIndex(entry, rows);
            c->addSubview(row);
            bool first = rows == 0;
            ui::Layout::make(row, [&](ui::ConstraintMaker& m) {
                m.left().equalTo(c, LayoutAttribute::Left);
                m.right().equalTo(c, LayoutAttribute::Right);
                m.height().equalTo(kLinkListRowHeight);
                // The first row leaves 17 points below the text, and later rows stack flush,
                // divided by their separators. With two entries, the rows start at last + 17 and
                // last + 17 + 44.
                m.top().equalTo(last, LayoutAttribute::Bottom).offset(first ? 17 : 0);
            });
            last = row;
            ++rows;
        }
    }

    ui::ConstraintPtr height;
    ui::Layout::remake(expend_.view, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(0);
        m.trailing().equalTo(0);
        m.bottom().equalTo(c, LayoutAttribute::Bottom);
        // With no rows, the link row takes the 17-point gap itself; after rows, it sits flush
        // under the last one. Pinning its bottom to the container closes the chain.
        m.top().equalTo(last, LayoutAttribute::Bottom).offset(rows == 0 ? 17 : 0);
        // Each remake makes a fresh height constraint starting at 0, which replaces the one from
        // setup and is handed to bindExpendRow.
        height = m.height().equalTo(0).constraint();
    });
    bindExpendRow(*item, expend_, *height);
    setNeedsLayout();
}
