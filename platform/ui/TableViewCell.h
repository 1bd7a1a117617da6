#pragma once
// Table rows: the cell (content view, built-in labels and image of the four styles,
// background and selected background, accessory, selection and highlight, reuse) and the
// reusable section header/footer view.
#include <memory>
#include <string>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/View.h"

namespace ui {

class Label;
class ImageView;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };

class TableViewCell : public View {
public:
    // Height of a row that says nothing about its height.
    static constexpr double kDefaultHeight = 44;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle cellStyle() const { return style_; }

    // Subviews of a cell go here: it is sized to the cell less the accessory.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // The style's labels and image, made on first use. The detail label exists for the
    // styles that show one (null for the default style).
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown behind the content while selected or highlighted; a light grey view is made
    // for it when none is set and the selection style is not None.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; setNeedsLayout(); }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }

    // Called as the table hands the cell out again. The default clears selection and
    // highlight; subclasses reset their own state and call it.
    virtual void prepareForReuse();

    // The height the row needs when the cell is `width` wide (self-sizing rows): what the
    // content view's constraints ask for, or the built-in labels', else kDefaultHeight.
    virtual double heightForWidth(double width);

    // The table's separator line for this row (left and right inset).
    gfx::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(gfx::EdgeInsets inset) {
        separatorInset_ = inset;
        separatorInsetSet_ = true;
        setNeedsLayout();
    }
    bool showsSeparator() const { return separatorShown_; }

    void layoutSubviews() override;

private:
    friend class TableView;
    void setTableSeparator(bool shown, gfx::Color color, gfx::EdgeInsets defaultInset);
    void refreshSelectionLook();
    double accessoryWidth() const;

    std::string reuseIdentifier_;
    TableViewCellStyle style_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_, selectedBackgroundView_, accessoryView_, builtInAccessory_;
    std::shared_ptr<View> separator_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    bool selected_ = false, highlighted_ = false;
    bool separatorShown_ = false;
    bool separatorInsetSet_ = false;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// A reusable section header or footer: a content view and a title label.
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
};

}  // namespace ui
