/*
 * Builds link objects and derives their accessibility value. initWithAttributesFromLabel copies
 * the label's three current link attribute sets into the link, so later changes to the label's
 * attributes do not restyle links already made.
 */
#include "DVTTTAttributedLabelLink.h"

#include <cstdio>

#include "kits/KLDateHelper.h"
#include "DVTTTAttributedLabel.h"

DVTTTAttributedLabelLink::DVTTTAttributedLabelLink(std::optional<gfx::TextAttributes> attributes,
                                                   std::optional<gfx::TextAttributes> activeAttributes,
                                                   std::optional<gfx::TextAttributes> inactiveAttributes,
                                                   DVTextCheckingResult result)
    : result_(std::move(result)),
      attributes_(std::move(attributes)),
      activeAttributes_(std::move(activeAttributes)),
      inactiveAttributes_(std::move(inactiveAttributes)) {}

std::shared_ptr<DVTTTAttributedLabelLink> DVTTTAttributedLabelLink::initWithAttributesFromLabel(
    const DVTTTAttributedLabel& label, DVTextCheckingResult result) {
    return std::make_shared<DVTTTAttributedLabelLink>(label.linkAttributes(), label.activeLinkAttributes(),
                                                      label.inactiveLinkAttributes(), std::move(result));
}

// Computed once, then cached: kinds other than phone number, link and date cache an empty string,
// and setAccessibilityValue replaces the cache.
std::string DVTTTAttributedLabelLink::accessibilityValue() {
    if (accessibilityValue_) return *accessibilityValue_;
    std::string value;
    switch (result_.resultType) {
        case DVTextCheckingTypePhoneNumber: value = result_.phoneNumber; break;
        case DVTextCheckingTypeLink: value = result_.URL; break;
        case DVTextCheckingTypeDate:
            if (result_.date) {
                char buf[32];
                // The date is formatted as whole seconds, rounded: 1700000000.6 becomes
                // "1700000001".
                std::snprintf(buf, sizeof buf, "%.0f", *result_.date);
                value = KLDateHelper::dateWithTimestampType(buf, 0);
            }
            break;
        default: break;
    }
    // Stored even when empty, so a date result without a date is never formatted again.
    accessibilityValue_ = value;
    return value;
}
