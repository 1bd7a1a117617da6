#include "media/Player.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "media/AssetImageGenerator.h"

namespace media {

namespace {
std::string pathOfURL(const std::string& url) {
    const std::string scheme = "file://";
    return url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : url;
}
// Pictures are looked up on a 30-a-second grid: a recording's own frame rate at most.
constexpr double kFrameGrid = 30;
}  // namespace

std::shared_ptr<PlayerItem> PlayerItem::make(std::shared_ptr<const UrlAsset> asset) {
    auto item = std::shared_ptr<PlayerItem>(new PlayerItem());
    item->asset_ = std::move(asset);
    if (item->asset_ && item->asset_->isPlayable()) {
        item->status_ = PlayerItemStatus::ReadyToPlay;
    } else {
        item->status_ = PlayerItemStatus::Failed;
        item->error_ = {kMediaErrorDomain, ErrorCode::SourceUnreadable, "The media file cannot be played."};
    }
    return item;
}

std::shared_ptr<PlayerItem> PlayerItem::makeWithURL(const std::string& url) {
    return make(UrlAsset::make(pathOfURL(url)));
}

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item) {
    auto player = std::shared_ptr<Player>(new Player());
    player->item_ = std::move(item);
    return player;
}

Player::~Player() {
    if (endTimer_) endTimer_->invalidate();
}

double Player::itemSeconds() const {
    return item_ && item_->status() == PlayerItemStatus::ReadyToPlay ? std::max(0.0, item_->duration().seconds()) : 0;
}

double Player::positionSeconds() const {
    double p = position_;
    if (rate_ > 0) p += (fnd::Clock::monotonic() - startedAt_) * rate_;
    return std::clamp(p, 0.0, itemSeconds());
}

MediaTime Player::currentTime() const { return MediaTime::fromSeconds(positionSeconds(), 600); }

void Player::setRate(double rate) {
    if (!(rate >= 0)) rate = 0;
    position_ = positionSeconds();
    startedAt_ = fnd::Clock::monotonic();
    bool changed = rate_ != rate;
    rate_ = rate;
    rescheduleEnd();
    if (changed) didChangeValueForKey("rate");
}

void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) return;
    item_ = std::move(item);
    position_ = 0;
    startedAt_ = fnd::Clock::monotonic();
    ++seekGeneration_;
    rescheduleEnd();
    didChangeValueForKey("currentItem");
}

void Player::seekToTimeToleranceBeforeAfter(MediaTime time, MediaTime, MediaTime,
                                            std::function<void(bool finished)> completion) {
    position_ = std::clamp(time.seconds(), 0.0, itemSeconds());
    startedAt_ = fnd::Clock::monotonic();
    uint64_t seek = ++seekGeneration_;
    rescheduleEnd();
    if (!completion) return;
    std::weak_ptr<Player> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, seek, completion] {
        auto self = weak.lock();
        completion(self && self->seekGeneration_ == seek);
    });
}

void Player::rescheduleEnd() {
    uint64_t generation = ++generation_;
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    double length = itemSeconds();
    if (rate_ <= 0 || !item_ || length <= 0) return;
    double left = length - positionSeconds();
    if (left <= 0) return;  // parked at the end (action None): nothing more to report
    std::weak_ptr<Player> weak = weak_from_this();
    endTimer_ = fnd::Timer::schedule(left / rate_, false, [weak, generation] {
        if (auto self = weak.lock()) self->reachedEnd(generation);
    });
}

void Player::reachedEnd(uint64_t generation) {
    if (generation != generation_ || !item_) return;
    position_ = itemSeconds();
    startedAt_ = fnd::Clock::monotonic();
    endTimer_.reset();
    bool stops = actionAtItemEnd_ != PlayerActionAtItemEnd::None && rate_ != 0;
    if (stops) rate_ = 0;
    auto item = item_;
    fnd::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item);
    if (stops) didChangeValueForKey("rate");
}

gfx::ImagePtr Player::currentImage() {
    if (!item_ || !item_->asset() || item_->status() != PlayerItemStatus::ReadyToPlay) return nullptr;
    double seconds = positionSeconds();
    // The very end shows the last frame, not nothing.
    double length = itemSeconds();
    if (length > 0 && seconds >= length) seconds = std::max(0.0, length - 1.0 / kFrameGrid);
    int64_t frame = int64_t(std::floor(seconds * kFrameGrid));
    bool sameItem = shownItem_.lock() == item_;
    if (sameItem && shownFrame_ == frame && shownImage_) return shownImage_;
    if (readerItem_.lock() != item_) {
        reader_ = VideoFrameReader::open(item_->asset()->path(), true);
        readerItem_ = item_;
    }
    std::optional<StillFrame> still = reader_ ? reader_->frameAt(frame / kFrameGrid) : std::nullopt;
    auto image = still ? imageOfStillFrame(*still) : nullptr;
    if (!image) return sameItem ? shownImage_ : nullptr;
    shownImage_ = image;
    shownItem_ = item_;
    shownFrame_ = frame;
    return image;
}

std::any Player::valueForKey(const std::string& keyPath) const {
    if (keyPath == "currentItem") return item_;
    if (keyPath == "rate") return rate_;
    return {};
}

}  // namespace media
