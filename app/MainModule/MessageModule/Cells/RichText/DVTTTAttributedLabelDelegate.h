/*
 * Declares how an attributed label hands a tapped or long-pressed link to its owner: one tap
 * operation and one long-press operation per payload kind of DVTextCheckingResult, plus a pair
 * that takes the whole result. The parameters mirror the result's fields for each kind, and the
 * long-press forms also get a point. The bool result lets the caller tell a handled call from the
 * default.
 */
#pragma once
// Receives link taps and long presses of an attributed label. Every operation is
// optional: the default returns false, which tells the label it is not implemented (the
// label then offers the result to the next, more general operation).
#include <map>
#include <string>

#include "graphics/Geometry.h"
#include "DVTextCheckingResult.h"

// A forward declaration is enough because the operations only take the label by reference, and the
// label's header includes this one, so including it back would loop.
class DVTTTAttributedLabel;

class DVTTTAttributedLabelDelegate {
public:
    // The label keeps its delegate as a weak_ptr to this base, so derived delegates must be
    // destroyed through it correctly.
    virtual ~DVTTTAttributedLabelDelegate() = default;
    using Components = std::map<std::string, std::string>;

    virtual bool attributedLabelDidSelectLinkWithURL(DVTTTAttributedLabel&, const std::string&) { return false; }
    // An address arrives as its components map, not as one string; transit information uses the
    // same map.
    virtual bool attributedLabelDidSelectLinkWithAddress(DVTTTAttributedLabel&, const Components&) { return false; }
    virtual bool attributedLabelDidSelectLinkWithPhoneNumber(DVTTTAttributedLabel&, const std::string&) { return false; }
    // A bare double, the unwrapped type of the result's optional date (Unix seconds).
    virtual bool attributedLabelDidSelectLinkWithDate(DVTTTAttributedLabel&, double) { return false; }
    // Takes the date, time zone and duration fields of the result together; the time zone comes
    // unwrapped as a string.
    virtual bool attributedLabelDidSelectLinkWithDateTimeZoneDuration(DVTTTAttributedLabel&, double, const std::string&,
                                                                      double) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithTransitInformation(DVTTTAttributedLabel&, const Components&) {
        return false;
    }
    // The only operation that sees kinds with no operation of their own, such as correction
    // results.
    virtual bool attributedLabelDidSelectLinkWithTextCheckingResult(DVTTTAttributedLabel&, const DVTextCheckingResult&) {
        return false;
    }

    // Same kinds as the tap operations, each with the point of the press added.
    virtual bool attributedLabelDidLongPressLinkWithURLAtPoint(DVTTTAttributedLabel&, const std::string&, gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithAddressAtPoint(DVTTTAttributedLabel&, const Components&, gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithPhoneNumberAtPoint(DVTTTAttributedLabel&, const std::string&,
                                                                       gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithDateAtPoint(DVTTTAttributedLabel&, double, gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithDateTimeZoneDurationAtPoint(DVTTTAttributedLabel&, double,
                                                                                const std::string&, double, gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithTransitInformationAtPoint(DVTTTAttributedLabel&, const Components&,
                                                                              gfx::Point) {
        return false;
    }
    virtual bool attributedLabelDidLongPressLinkWithTextCheckingResultAtPoint(DVTTTAttributedLabel&,
                                                                              const DVTextCheckingResult&, gfx::Point) {
        return false;
    }
};
