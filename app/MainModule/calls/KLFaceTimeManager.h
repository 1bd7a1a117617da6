#pragma once
// The call manager: whether the call screen shows a call, and the incoming-call banner
// that offers to pick up or hang up a call signalled while no call is showing.
//
// Main thread only. The banner keeps what it shows (caller, call record, video or voice)
// so that the screen that draws it, and tests, can read it.
#include <memory>
#include <string>

class KLContactItem;
class KLFaceTimeConfig;

class KLFaceTimeManager {
public:
    static KLFaceTimeManager& sharedManager();

    // True while the call screen shows a call; the call screen sets it.
    bool isFacetimeDisplaying() const { return facetimeDisplaying_; }
    void setFacetimeDisplaying(bool displaying) { facetimeDisplaying_ = displaying; }

    // Shows the banner for the caller and call when none is showing; a banner already
    // showing stays as it is.
    void displayCallMiniViewWithUserIsVideoConfig(const std::shared_ptr<KLContactItem>& user, bool isVideo,
                                                  const std::shared_ptr<KLFaceTimeConfig>& config);
    // Dismisses the banner only when it shows this call record.
    void hideQuickEntryViewWithRecordId(const std::string& recordId);

    // ---- The banner's state.
    bool isQuickEntryShowing() const { return quickEntryShowing_; }
    std::shared_ptr<KLContactItem> quickEntryUser() const { return quickEntryUser_; }
    std::shared_ptr<KLFaceTimeConfig> quickEntryConfig() const { return quickEntryConfig_; }
    bool quickEntryIsVideo() const { return quickEntryIsVideo_; }
    // The record id the banner shows, "" when none is showing.
    std::string quickEntryRecordId() const;

    // Seconds the banner takes to pop in.
    static constexpr double kQuickEntryShowDuration = 0.25;

private:
    KLFaceTimeManager() = default;
    KLFaceTimeManager(const KLFaceTimeManager&) = delete;
    KLFaceTimeManager& operator=(const KLFaceTimeManager&) = delete;

    bool facetimeDisplaying_ = false;
    bool quickEntryShowing_ = false;
    std::shared_ptr<KLContactItem> quickEntryUser_;
    std::shared_ptr<KLFaceTimeConfig> quickEntryConfig_;
    bool quickEntryIsVideo_ = false;
};
