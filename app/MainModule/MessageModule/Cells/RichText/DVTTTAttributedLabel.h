#pragma once
// A label that lays out and draws attributed text itself and turns ranges of it into
// links: drawn with their own attributes, highlighted under the finger, reported to the
// delegate when tapped or long-pressed.
//
// Touches (one tracked at a time):
//   began   on a link  -> it becomes active (text saved, active attributes drawn at once)
//   moved   off it     -> cleared; sliding back does not re-activate it
//   ended   active     -> its tap block runs, or the highlight is removed first and the
//                         delegate gets the link by its result type
//   anything without an active link goes to the label (and on to the cell).
//
// The label is a container for accessibility: one element per link, then one for itself.
// Keyed archiving of the label's settings is not provided: nothing archives a label.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "graphics/AttributedString.h"
#include "graphics/TextLayout.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "DVTTTAttributedLabelDelegate.h"
#include "DVTTTAttributedLabelLink.h"
#include "DVTextCheckingResult.h"
#include "TTTAccessibilityElement.h"

// Text attribute keys the drawing honours (custom keys of gfx::TextAttributes).
inline constexpr const char* kTTTBackgroundFillColorAttributeName = "TTTBackgroundFillColor";
inline constexpr const char* kTTTBackgroundStrokeColorAttributeName = "TTTBackgroundStrokeColor";
inline constexpr const char* kTTTBackgroundFillPaddingAttributeName = "TTTBackgroundFillPadding";
inline constexpr const char* kTTTBackgroundCornerRadiusAttributeName = "TTTBackgroundCornerRadius";
inline constexpr const char* kTTTBackgroundLineWidthAttributeName = "TTTBackgroundLineWidth";
inline constexpr const char* kTTTStrikeOutAttributeName = "TTTStrikeOutAttribute";

enum class TTTAttributedLabelVerticalAlignment { Center = 0, Top = 1, Bottom = 2 };

// The view's tint state: dimmed while an alert or a sheet is up.
enum class DVTintAdjustmentMode { Automatic, Normal, Dimmed };

class DVTTTAttributedLabel : public ui::Label, public ui::GestureRecognizerDelegate {
public:
    explicit DVTTTAttributedLabel(gfx::Rect frame = {});
    // Attaches the long-press recogniser (it needs the label owned by a shared_ptr).
    template <class T = DVTTTAttributedLabel, class... A>
    static std::shared_ptr<T> create(A&&... args) {
        auto label = std::make_shared<T>(std::forward<A>(args)...);
        label->didCreate();
        return label;
    }

    // --- Text.
    const std::optional<gfx::AttributedString>& attributedText() const { return attributedText_; }
    // Stores a copy when it differs from the current text; an equal text changes nothing.
    void setAttributedText(const std::optional<gfx::AttributedString>& text);
    // A plain string takes the label's attributes; an attributed string (or none) is set
    // as it is, the links reset and its link runs made links.
    virtual void setText(const std::string& text);
    virtual void setText(const std::optional<gfx::AttributedString>& text);
    using ConfigureBlock = std::function<gfx::AttributedString(gfx::AttributedString)>;
    void setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(const gfx::AttributedString& text,
                                                                       const ConfigureBlock& block);
    void setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(const std::string& text,
                                                                       const ConfigureBlock& block);
    // The attributes the label puts over a plain text.
    gfx::TextAttributes labelAttributes() const;

    // --- Settings.
    std::weak_ptr<DVTTTAttributedLabelDelegate> delegate;
    // A touch that hits no link takes the nearest link within 15 points of it.
    bool extendsLinkTouchArea = false;
    bool isNotLongPG = false;
    // What the label draws with: each setter marks the label for display.
    const std::optional<gfx::TextAttributes>& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(std::optional<gfx::TextAttributes> v) { linkAttributes_ = std::move(v); setNeedsDisplay(); }
    const std::optional<gfx::TextAttributes>& activeLinkAttributes() const { return activeLinkAttributes_; }
    void setActiveLinkAttributes(std::optional<gfx::TextAttributes> v) { activeLinkAttributes_ = std::move(v); setNeedsDisplay(); }
    const std::optional<gfx::TextAttributes>& inactiveLinkAttributes() const { return inactiveLinkAttributes_; }
    void setInactiveLinkAttributes(std::optional<gfx::TextAttributes> v) { inactiveLinkAttributes_ = std::move(v); setNeedsDisplay(); }
    const gfx::EdgeInsets& linkBackgroundEdgeInset() const { return linkBackgroundEdgeInset_; }
    void setLinkBackgroundEdgeInset(gfx::EdgeInsets v) { linkBackgroundEdgeInset_ = std::move(v); setNeedsDisplay(); }
    double kern() const { return kern_; }
    void setKern(double v) { kern_ = v; setNeedsDisplay(); }
    double firstLineIndent() const { return firstLineIndent_; }
    void setFirstLineIndent(double v) { firstLineIndent_ = v; setNeedsDisplay(); }
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double v) { lineSpacing_ = v; setNeedsDisplay(); }
    double minimumLineHeight() const { return minimumLineHeight_; }
    void setMinimumLineHeight(double v) { minimumLineHeight_ = v; setNeedsDisplay(); }
    double maximumLineHeight() const { return maximumLineHeight_; }
    void setMaximumLineHeight(double v) { maximumLineHeight_ = v; setNeedsDisplay(); }
    double lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(double v) { lineHeightMultiple_ = v; setNeedsDisplay(); }
    const gfx::EdgeInsets& textInsets() const { return textInsets_; }
    void setTextInsets(gfx::EdgeInsets v) { textInsets_ = std::move(v); setNeedsDisplay(); }
    TTTAttributedLabelVerticalAlignment verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(TTTAttributedLabelVerticalAlignment v) { verticalAlignment_ = v; setNeedsDisplay(); }
    const std::optional<std::string>& truncationTokenString() const { return truncationTokenString_; }
    void setTruncationTokenString(std::optional<std::string> v) { truncationTokenString_ = std::move(v); setNeedsDisplay(); }
    const std::optional<gfx::TextAttributes>& truncationTokenStringAttributes() const { return truncationTokenStringAttributes_; }
    void setTruncationTokenStringAttributes(std::optional<gfx::TextAttributes> v) { truncationTokenStringAttributes_ = std::move(v); setNeedsDisplay(); }
    const std::optional<gfx::AttributedString>& attributedTruncationToken() const { return attributedTruncationToken_; }
    void setAttributedTruncationToken(std::optional<gfx::AttributedString> v) { attributedTruncationToken_ = std::move(v); setNeedsDisplay(); }
    bool isMLELabel() const { return isMLELabel_; }
    void setIsMLELabel(bool v) { isMLELabel_ = v; setNeedsDisplay(); }
    int64_t mFontSize() const { return mFontSize_; }
    void setMFontSize(int64_t v) { mFontSize_ = v; setNeedsDisplay(); }

    double leading() const { return lineSpacing_; }
    void setLeading(double v) { setLineSpacing(v); }

    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const { return longPress_; }

    // --- Links.
    std::vector<DVTextCheckingResult> links() const;
    const std::vector<DVTTTAttributedLabelLinkPtr>& linkModels() const { return linkModels_; }
    std::vector<DVTTTAttributedLabelLinkPtr> addLinksWithTextCheckingResults(
        const std::vector<DVTextCheckingResult>& results, const std::optional<gfx::TextAttributes>& attributes);
    DVTTTAttributedLabelLinkPtr addLinkWithTextCheckingResult(const DVTextCheckingResult& result,
                                                              const std::optional<gfx::TextAttributes>& attributes);
    DVTTTAttributedLabelLinkPtr addLinkWithTextCheckingResult(const DVTextCheckingResult& result);
    DVTTTAttributedLabelLinkPtr addLinkToURL(const std::string& url, gfx::TextRange range);
    void addLink(const DVTTTAttributedLabelLinkPtr& link);
    void addLinks(const std::vector<DVTTTAttributedLabelLinkPtr>& links);
    const DVTTTAttributedLabelLinkPtr& activeLink() const { return activeLink_; }

    // --- Geometry and hit tests (label coordinates).
    DVTTTAttributedLabelLinkPtr linkAtPoint(gfx::Point p) const;
    bool containslinkAtPoint(gfx::Point p) const { return linkAtPoint(p) != nullptr; }
    DVTTTAttributedLabelLinkPtr linkAtCharacterIndex(size_t index) const;
    size_t characterIndexAtPoint(gfx::Point p) const;
    gfx::Rect textRectForBoundsLimitedToNumberOfLines(gfx::Rect bounds, int numberOfLines) const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    gfx::Size intrinsicContentSizeForWidth(double width) const override;
    std::shared_ptr<ui::View> hitTest(gfx::Point point, const ui::Event* event) override;

    // --- Drawing.
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Every change to what is drawn comes through the text, the links, the label's own
    // settings' setters or a touch on a link, and each marks the label for display.
    bool keepsDrawnContent() const override { return true; }
    gfx::Rect drawnContentRect() const override;
    void drawTextInRect(gfx::Canvas& canvas, const gfx::Rect& rect);
    // Runs after the text when isMLELabel: the layout of the text, the text rectangle.
    virtual void drawOtherForEndWithFrameInRect(const gfx::TextLayout& frame, const gfx::Rect& rect, gfx::Canvas& context);
    // The tap hook (isMLELabel): true when the subclass handled the link.
    virtual bool didSelectLinkWithTextCheckingResult(const DVTextCheckingResult& result);

    // The layout drawn in the text rectangle of the current bounds (tests, hooks).
    std::shared_ptr<const gfx::TextLayout> layoutForDrawing(const gfx::Rect& textRect) const;

    // --- Touches.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    // A label made without create() becomes its recogniser's delegate once it is on screen.
    void didMoveToWindow() override;

    // --- Copy.
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const { return action == "copy:"; }
    virtual void copy();

    // --- Tint. The platform stand-in has no tint adjustment mode of its own: the label
    // keeps it and calls tintColorDidChange when it changes. Automatic (the default) follows
    // the screen: dimmed while an alert or a sheet is up over the label's window, so its
    // links take their inactive attributes then, and their own again after.
    DVTintAdjustmentMode tintAdjustmentMode() const { return tintAdjustmentMode_; }
    void setTintAdjustmentMode(DVTintAdjustmentMode mode);
    // Whether the links show their dimmed (inactive) look now.
    bool isTintDimmed() const { return tintDimmed_; }
    virtual void tintColorDidChange();

    // --- Accessibility (the label is a container, not an element).
    std::string accessibilityLabel, accessibilityHint, accessibilityValue;
    uint64_t accessibilityTraits = TTTAccessibilityTraitStaticText;
    bool isAccessibilityElement() const { return false; }
    std::vector<TTTAccessibilityElement> accessibilityElements() const;

protected:
    virtual void didCreate();
    // Font used for the text attributes (mFontSize overrides the label's font).
    gfx::Font attributesFont() const;
    gfx::AttributedString renderedAttributedText() const;
    void setActiveLink(const DVTTTAttributedLabelLinkPtr& link);
    // The base's own setText for an attributed string: subclasses call it to bypass themselves.
    void baseSetAttributedTextResettingLinks(const std::optional<gfx::AttributedString>& text);

private:
    // Settings the drawing reads (set through their setters).
    std::optional<gfx::TextAttributes> linkAttributes_;
    std::optional<gfx::TextAttributes> activeLinkAttributes_;
    std::optional<gfx::TextAttributes> inactiveLinkAttributes_;
    gfx::EdgeInsets linkBackgroundEdgeInset_{0, -1, 0, -1};
    double kern_ = 0;
    double firstLineIndent_ = 0;
    double lineSpacing_ = 0;
    double minimumLineHeight_ = 0;
    double maximumLineHeight_ = 0;
    double lineHeightMultiple_ = 1.0;
    gfx::EdgeInsets textInsets_;
    TTTAttributedLabelVerticalAlignment verticalAlignment_ = TTTAttributedLabelVerticalAlignment::Center;
    std::optional<std::string> truncationTokenString_;
    std::optional<gfx::TextAttributes> truncationTokenStringAttributes_;
    std::optional<gfx::AttributedString> attributedTruncationToken_;
    bool isMLELabel_ = false;
    int64_t mFontSize_ = 0;
    void longPressGestureDidFire(ui::GestureRecognizer& recognizer);
    gfx::Truncation truncationForLayout() const;
    // Layouts are kept per label (the last few, by text and geometry): drawing, hit tests
    // and sizes ask for the same ones again and again.
    std::shared_ptr<const gfx::TextLayout> layoutIn(const gfx::AttributedString& text, double width, double height,
                                                    int maxLines, gfx::Truncation truncation) const;
    void drawBackgrounds(gfx::Canvas& canvas, const gfx::TextLayout& layout, gfx::Point origin) const;
    void drawStrikeOuts(gfx::Canvas& canvas, const gfx::TextLayout& layout, gfx::Point origin) const;
    void dispatchTap(const DVTTTAttributedLabelLinkPtr& link);
    void invalidateAccessibility();

    std::optional<gfx::AttributedString> attributedText_;
    std::optional<gfx::AttributedString> inactiveAttributedText_;
    std::vector<DVTTTAttributedLabelLinkPtr> linkModels_;
    DVTTTAttributedLabelLinkPtr activeLink_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    DVTintAdjustmentMode tintAdjustmentMode_ = DVTintAdjustmentMode::Automatic;
    bool tintDimmed_ = false;
    // Listens for alerts dimming the screen while the label is in a window.
    fnd::ObserverToken dimmingObserver_;
    bool effectiveTintDimmed() const;
    void refreshTint();
    DVTTTAttributedLabelLinkPtr nearestLinkAround(gfx::Point p) const;

    struct CachedLayout {
        gfx::AttributedString text;
        double width, height;
        int maxLines;
        gfx::Truncation truncation;
        gfx::AttributedString token;
        std::shared_ptr<const gfx::TextLayout> layout;
    };
    mutable std::vector<CachedLayout> layouts_;  // most recent last
    mutable std::recursive_mutex layoutLock_;

    mutable std::mutex lock_;  // accessibility elements are built under it
    mutable std::optional<std::vector<TTTAccessibilityElement>> accessibilityElements_;
};
