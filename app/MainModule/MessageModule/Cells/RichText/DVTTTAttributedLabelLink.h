#pragma once
// One link of an attributed label: its checking result, the attributes it is drawn with
// (normal, pressed, dimmed) and optional tap and long-press blocks.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "DVTextCheckingResult.h"

class DVTTTAttributedLabel;

class DVTTTAttributedLabelLink {
public:
    using Block = std::function<void(DVTTTAttributedLabel&, DVTTTAttributedLabelLink&)>;

    DVTTTAttributedLabelLink(std::optional<gfx::TextAttributes> attributes,
                             std::optional<gfx::TextAttributes> activeAttributes,
                             std::optional<gfx::TextAttributes> inactiveAttributes, DVTextCheckingResult result);
    static std::shared_ptr<DVTTTAttributedLabelLink> initWithAttributesFromLabel(const DVTTTAttributedLabel& label,
                                                                                 DVTextCheckingResult result);

    const DVTextCheckingResult& result() const { return result_; }
    const std::optional<gfx::TextAttributes>& attributes() const { return attributes_; }
    const std::optional<gfx::TextAttributes>& activeAttributes() const { return activeAttributes_; }
    const std::optional<gfx::TextAttributes>& inactiveAttributes() const { return inactiveAttributes_; }

    // Derived once from the result when never set: the number for a phone number, the
    // address for a URL, the date and time for a date.
    std::string accessibilityValue();
    void setAccessibilityValue(std::string value) { accessibilityValue_ = std::move(value); }

    Block linkTapBlock;
    Block linkLongPressBlock;

private:
    DVTextCheckingResult result_;
    std::optional<gfx::TextAttributes> attributes_, activeAttributes_, inactiveAttributes_;
    std::optional<std::string> accessibilityValue_;
};

using DVTTTAttributedLabelLinkPtr = std::shared_ptr<DVTTTAttributedLabelLink>;
