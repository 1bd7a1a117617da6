#pragma once
// The chat's rich-text label: face tokens ("[name]") shown as animated faces, and web
// addresses, e-mail addresses and phone numbers (on request @-mentions and #topics#)
// made links reported with their kind.
//
// A face is the placeholder U+FFFC with a box 1.15 L wide, 0.92 L above and 0.23 L below
// the baseline (L the font's line height when the text was converted); its picture is an
// image view placed over the box after each drawing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "DVTTTAttributedLabel.h"
#include "MLEmojiLabelRegexPlistManager.h"

inline constexpr const char* kCustomGlyphAttributeImageName = "CustomGlyphAttributeImageName";

enum MLEmojiLinkKind : uint64_t {
    MLEmojiLinkKindURL = 0,
    MLEmojiLinkKindEmail = 1,
    MLEmojiLinkKindPhoneNumber = 2,
    MLEmojiLinkKindAt = 3,
    MLEmojiLinkKindPoundSign = 4,
};

class MLEmojiLabel;

class MLEmojiLabelDelegate : public DVTTTAttributedLabelDelegate {
public:
    // The link as shown in the label and its kind; false: not implemented.
    virtual bool mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel&, const std::string&, MLEmojiLinkKind) { return false; }
};

class MLEmojiLabel : public DVTTTAttributedLabel {
public:
    // nil, a plain text or an attributed text.
    using EmojiText = std::variant<std::monostate, std::string, gfx::AttributedString>;

    explicit MLEmojiLabel(gfx::Rect frame = {});
    static std::shared_ptr<MLEmojiLabel> make(gfx::Rect frame = {}) { return create<MLEmojiLabel>(frame); }

    void setText(const std::string& text) override;
    void setText(const std::optional<gfx::AttributedString>& text) override;
    void setEmojiText(const EmojiText& text);
    const EmojiText& emojiText() const { return emojiText_; }

    // Settings that show the text again.
    void setFont(const gfx::Font& font);
    void setLineBreakMode(gfx::LineBreakMode mode);
    bool isNeedAtAndPoundSign() const { return isNeedAtAndPoundSign_; }
    void setIsNeedAtAndPoundSign(bool v);
    bool disableEmoji() const { return disableEmoji_; }
    void setDisableEmoji(bool v);
    bool disableThreeCommon() const { return disableThreeCommon_; }
    void setDisableThreeCommon(bool v);
    const std::optional<std::string>& customEmojiRegex() const { return customEmojiRegex_; }
    void setCustomEmojiRegex(const std::optional<std::string>& regex);
    const std::optional<std::string>& customEmojiPlistName() const { return customEmojiPlistName_; }
    void setCustomEmojiPlistName(const std::optional<std::string>& name);
    bool hasCustomEmojiRegularExpression() const { return customEmojiRegularExpression_ != nullptr; }
    const std::shared_ptr<const MLEmojiFaceTable>& customEmojiDictionary() const { return customEmojiDictionary_; }

    // Take effect at the next setText.
    std::optional<gfx::Color> linkColor;
    bool useCutomLinkAttriConfig = false;
    int64_t origin_y = 0;

    // The width less the text insets, unbounded height; +1 point in height.
    gfx::Size preferredSizeWithMaxWidth(double width) const;
    gfx::Size sizeThatFits(gfx::Size size) const override;

    // The process's face table: token -> face name, from the bundle's "FaceList.plist".
    static const MLEmojiFaceTable& emojiDictionary();
    gfx::AttributedString mutableAttributeStringWithEmojiText(const gfx::AttributedString& text) const;

    void drawOtherForEndWithFrameInRect(const gfx::TextLayout& frame, const gfx::Rect& rect,
                                        gfx::Canvas& context) override;
    bool didSelectLinkWithTextCheckingResult(const DVTextCheckingResult& result) override;
    void copy() override;

    // The kind prefixes stored in front of a link's text, in kind order.
    static const char* linkPrefix(MLEmojiLinkKind kind);
    // The pattern of link `kind` (matched case-insensitively).
    static const char* linkPattern(MLEmojiLinkKind kind);
    // Every match of the phone-number pattern in `text`, as its search finds them (UTF-16
    // ranges, in text order), in time linear in the text's length.
    static std::vector<gfx::TextRange> phoneNumberMatches(const std::u16string& text);
    // The same for the e-mail pattern.
    static std::vector<gfx::TextRange> emailMatches(const std::u16string& text);

private:
    void reapplyText() { setEmojiText(EmojiText(emojiText_)); }
    void detectLinks();

    EmojiText emojiText_;
    bool ignoreSetText_ = false;
    bool isNeedAtAndPoundSign_ = false;
    bool disableEmoji_ = false;
    bool disableThreeCommon_ = false;
    std::optional<std::string> customEmojiRegex_;
    std::optional<std::string> customEmojiPlistName_;
    std::shared_ptr<const fnd::Regex> customEmojiRegularExpression_;
    std::shared_ptr<const MLEmojiFaceTable> customEmojiDictionary_;
};
