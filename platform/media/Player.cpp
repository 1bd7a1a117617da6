#include "media/Player.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "media/AssetImageGenerator.h"
#include "media/LocalMediaInput.h"
#include "media/AudioOutput.h"
#include "media/RemoteMediaSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {
std::string pathOfURL(const std::string& url) {
    const std::string scheme = "file://";
    return url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : url;
}
// Pictures are looked up on a 30-a-second grid: a recording's own frame rate at most.
constexpr double kFrameGrid = 30;
// How often a playing item that still loads is looked at.
constexpr double kWatchInterval = 0.1;
// Less than this loaded past the playback time counts as an empty buffer.
constexpr double kEmptyMargin = 0.05;
// A sound this close to the item's end when the clock reaches it counts as ended.
constexpr double kEndSlack = 0.01;
// A voice sounding part of a sound still arriving hands over to a longer part this long
// before it runs out.
constexpr double kSoundHandover = 0.3;
// Less than this of sound handed over past the playback time counts as an empty buffer
// (more than one look of the watch, so the wait comes before the voice runs out).
constexpr double kSoundEmptyMargin = 0.2;
}  // namespace

// ---------------------------------------------------------------- item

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
    switch (classifyMediaAddress(url)) {
    case MediaAddressKind::Local: return make(UrlAsset::make(pathOfURL(url)));
    case MediaAddressKind::Refused: {
        // Any other scheme would have FFmpeg connect out on this thread: fail at once.
        auto item = std::shared_ptr<PlayerItem>(new PlayerItem());
        item->status_ = PlayerItemStatus::Failed;
        item->error_ = {kMediaErrorDomain, ErrorCode::SourceUnreadable, "The media address is not supported."};
        return item;
    }
    case MediaAddressKind::Remote: break;
    }
    return makeWithSource(RemoteMediaSource::start(url, nullptr));
}

std::shared_ptr<PlayerItem> PlayerItem::makeWithSource(std::shared_ptr<RemoteMediaSource> source) {
    auto item = std::shared_ptr<PlayerItem>(new PlayerItem());
    // Reported as empty at the first look, once the player asks for it.
    item->bufferEmpty_ = false;
    item->likelyToKeepUp_ = false;
    item->bufferFull_ = false;
    item->remote_ = std::move(source);
    std::weak_ptr<PlayerItem> weak = item;
    auto changed = [weak](const RemoteMediaSource::State& s) {
        // The transfer thread reports; the item changes on the main queue only.
        fnd::RunLoop::main().post([weak, s] {
            if (auto self = weak.lock()) self->remoteChanged(s.arrived, s.total, s.done, s.failed, s.error);
        });
    };
    item->remoteToken_ = item->remote_->addProgressHandler(changed);
    // What a followed download brought before the item listened.
    changed(item->remote_->state());
    return item;
}

PlayerItem::~PlayerItem() {
    // A followed download is its owner's to stop.
    if (remote_ && !remote_->isFollowing()) remote_->cancel();
}

MediaTime PlayerItem::duration() const {
    if (remote_) return remoteDuration_;
    return asset_ ? asset_->duration() : MediaTime{};
}

double PlayerItem::loadedSeconds() const {
    const double length = std::max(0.0, duration().seconds());
    if (!remote_ || done_) return length;
    if (total_ <= 0) return 0;
    return length * double(arrived_) / double(total_);
}

void PlayerItem::remoteChanged(int64_t arrived, int64_t total, bool done, bool failed, const std::string& error) {
    if (status_ == PlayerItemStatus::Failed) return;
    arrived_ = arrived;
    total_ = total;
    done_ = done;
    if (failed) {
        setStatus(PlayerItemStatus::Failed, {kMediaErrorDomain, ErrorCode::SourceUnreadable, error});
        return;
    }
    if (status_ == PlayerItemStatus::Unknown && !probing_ && (arrived > 0 || done)) {
        probing_ = true;
        std::weak_ptr<PlayerItem> weak = weak_from_this();
        auto source = remote_;
        // Reading the header may wait for bytes: off the main thread.
        fnd::globalQueue().async([weak, source] {
            bool playable = false;
            MediaTime length;
            // How far the sound track goes (its own length, else the file's); 0 without one.
            double soundLength = 0;
            if (auto format = SourceFormat::open(source, true)) {
                AVFormatContext* ctx = format->context();
                if (ctx->duration > 0) length = {ctx->duration, AV_TIME_BASE};
                for (unsigned i = 0; i < ctx->nb_streams; ++i) {
                    const AVStream* stream = ctx->streams[i];
                    auto type = stream->codecpar->codec_type;
                    if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
                        avcodec_find_decoder(stream->codecpar->codec_id)) {
                        playable = true;
                        if (type == AVMEDIA_TYPE_AUDIO)
                            soundLength = std::max(soundLength, stream->duration > 0 && stream->duration != AV_NOPTS_VALUE
                                                                    ? double(stream->duration) * av_q2d(stream->time_base)
                                                                    : std::max(0.0, length.seconds()));
                    }
                }
            }
            fnd::RunLoop::main().post([weak, playable, length, soundLength] {
                if (auto self = weak.lock()) self->probed(playable, length, soundLength);
            });
        });
    }
    if (changed_) changed_();
}

void PlayerItem::probed(bool playable, MediaTime length, double soundLength) {
    if (status_ != PlayerItemStatus::Unknown) return;
    if (!playable) {
        setStatus(PlayerItemStatus::Failed,
                  {kMediaErrorDomain, ErrorCode::SourceUnreadable, "The media file cannot be played."});
        return;
    }
    remoteDuration_ = length;
    soundLength_ = soundLength;
    setStatus(PlayerItemStatus::ReadyToPlay);
}

void PlayerItem::setStatus(PlayerItemStatus status, Error error) {
    status_ = status;
    error_ = std::move(error);
    didChangeValueForKey("status");
    if (changed_) changed_();
}

bool PlayerItem::soundLimits(double position) const {
    return soundPending_ && position < soundLength_ - kEndSlack;
}

bool PlayerItem::soundHoldsPicture(const std::shared_ptr<const PcmAudio>& heard, double position) const {
    return remote_ && heard && (soundPending_ || heard != sound_) && position < soundLength_ - kEndSlack;
}

double PlayerItem::soundSeconds() const { return sound_ ? sound_->seconds() : 0; }

void PlayerItem::updateBuffer(double position, bool heard) {
    if (!remote_) return;
    const bool ready = status_ == PlayerItemStatus::ReadyToPlay;
    double ahead = loadedSeconds() - position;
    double margin = kEmptyMargin;
    // Sound still being decoded counts as loaded only as far as it has been handed over:
    // the picture never plays on past it. It runs empty a little early, so that the wait
    // begins before the voice runs out rather than one look later.
    const bool sound = heard && ready && soundLimits(position);
    if (sound && soundSeconds() - position < ahead) {
        ahead = soundSeconds() - position;
        margin = kSoundEmptyMargin;
    }
    // The decoder hands over small pieces while playback is close behind it.
    if (sound) soundWanted_->store(soundSeconds() - position < kKeepUpAhead + kSoundPiece);
    const bool full = done_ && ready && !sound;
    const bool empty = !full && (!ready || ahead < margin);
    const bool keepUp = full || (ready && ahead >= kKeepUpAhead);
    auto set = [this](bool& field, bool value, const char* key) {
        if (field == value) return;
        field = value;
        didChangeValueForKey(key);
    };
    set(bufferEmpty_, empty, "playbackBufferEmpty");
    set(likelyToKeepUp_, keepUp, "playbackLikelyToKeepUp");
    set(bufferFull_, full, "playbackBufferFull");
}

void PlayerItem::loadSound() {
    if (soundRequested_ || status_ != PlayerItemStatus::ReadyToPlay || (!asset_ && !remote_)) return;
    if (asset_ && asset_->tracksWithMediaType(MediaType::Audio).empty()) return;
    if (remote_ && soundLength_ <= 0) return;
    soundRequested_ = true;
    if (duration().seconds() > kMaxSoundSeconds) return;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    auto deliver = [weak](std::shared_ptr<const PcmAudio> pcm, bool last) {
        fnd::RunLoop::main().post([weak, pcm, last] {
            auto self = weak.lock();
            if (!self) return;
            const bool longer = pcm && (!self->sound_ || self->sound_->frames() < pcm->frames());
            if (longer) self->sound_ = pcm;
            if (last) self->soundPending_ = false;
            if ((longer || last) && self->changed_) self->changed_();
        });
    };
    if (remote_) {
        // Decoded as the download brings it, handed over in pieces: each a copy of all so
        // far, at least kSoundPiece seconds longer, and an eighth longer once that is more,
        // so that the copies of a long track add up to a few times its size. While playback
        // is close behind, pieces are smaller (a 32nd), so that it waits less for them.
        soundPending_ = true;
        fnd::globalQueue().async([weak, source = remote_, deliver, wanted = soundWanted_] {
            int64_t handed = 0;
            auto pcm = std::make_shared<PcmAudio>();
            const bool whole = decodeAudioSource(source, kMaxSoundSeconds, *pcm, [&](const PcmAudio& soFar) {
                if (weak.expired()) return false;
                const int64_t share = wanted->load() ? handed / 32 : handed / 8;
                const int64_t piece = std::max<int64_t>(std::llround(kSoundPiece * soFar.sampleRate), share);
                if (soFar.frames() - handed < piece) return true;
                handed = soFar.frames();
                deliver(std::make_shared<PcmAudio>(soFar), false);
                return true;
            });
            // A sound that cannot be decoded to its end holds nothing back any more.
            deliver(whole ? pcm : nullptr, true);
        });
        return;
    }
    fnd::globalQueue().async([deliver, path = asset_->path()] {
        auto pcm = std::make_shared<PcmAudio>();
        if (decodeAudioFile(path, *pcm)) deliver(pcm, true);
    });
}

std::any PlayerItem::valueForKey(const std::string& keyPath) const {
    if (keyPath == "status") return int64_t(status_);
    if (keyPath == "playbackBufferEmpty") return bufferEmpty_;
    if (keyPath == "playbackLikelyToKeepUp") return likelyToKeepUp_;
    if (keyPath == "playbackBufferFull") return bufferFull_;
    return {};
}

// ---------------------------------------------------------------- player

struct Player::PeriodicObserver {
    double interval = 0.1;
    std::function<void(MediaTime)> block;
    double lastTick = -1;
};

std::shared_ptr<Player> Player::make(std::shared_ptr<PlayerItem> item) {
    auto player = std::shared_ptr<Player>(new Player());
    player->item_ = std::move(item);
    player->watchItem();
    player->evaluate();
    return player;
}

Player::~Player() {
    stopSound();
    if (endTimer_) endTimer_->invalidate();
    if (watchTimer_) watchTimer_->invalidate();
    if (item_) item_->changed_ = nullptr;
}

void Player::watchItem() {
    if (!item_) return;
    std::weak_ptr<Player> weak = weak_from_this();
    item_->changed_ = [weak] {
        if (auto self = weak.lock()) self->evaluate();
    };
}

double Player::itemSeconds() const {
    return item_ && item_->status() == PlayerItemStatus::ReadyToPlay ? std::max(0.0, item_->duration().seconds()) : 0;
}

double Player::positionSeconds() const {
    double p = position_;
    if (timeControl_ == PlayerTimeControlStatus::Playing) {
        p += (fnd::Clock::monotonic() - startedAt_) * rate_;
        // While its sound is heard from a device that keeps its own pace, the picture follows
        // the sound: a device a little slower or faster than the clock would otherwise pull
        // them apart further every minute.
        if (voice_ != 0 && soundKey_.pcm && soundKey_.pcm->sampleRate > 0) {
            if (auto frame = AudioOutput::shared()->heardFrame(voice_)) p = *frame / soundKey_.pcm->sampleRate;
            // A voice on the part of a sound that has arrived so far: the picture stops where
            // that part ends until playback waits for more (or the voice moves to a longer
            // part), however late the main thread comes to it.
            if (item_ && item_->soundHoldsPicture(soundKey_.pcm, position_))
                p = std::min(p, std::max(position_, soundKey_.pcm->seconds()));
        }
    }
    return std::clamp(p, 0.0, itemSeconds());
}

MediaTime Player::currentTime() const { return MediaTime::fromSeconds(positionSeconds(), 600); }

void Player::setTimeControl(PlayerTimeControlStatus status) {
    if (timeControl_ == status) return;
    position_ = positionSeconds();
    startedAt_ = fnd::Clock::monotonic();
    timeControl_ = status;
    ++jumps_;
    rescheduleEnd();
    updateWatch();
    didChangeValueForKey("timeControlStatus");
}

void Player::evaluate() {
    // The sound of a download is decoded from the moment the player is asked to play, so
    // that playback can wait for it from the start.
    if (item_ && rate_ > 0) item_->loadSound();
    if (item_) item_->updateBuffer(positionSeconds(), !muted_);
    PlayerTimeControlStatus next = PlayerTimeControlStatus::Playing;
    if (rate_ <= 0) {
        next = PlayerTimeControlStatus::Paused;
    } else if (!item_ || item_->status() != PlayerItemStatus::ReadyToPlay) {
        next = PlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate;
    } else if (item_->isRemote() && !item_->isPlaybackBufferFull()) {
        if (timeControl_ == PlayerTimeControlStatus::Playing)
            next = item_->isPlaybackBufferEmpty() ? PlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate
                                                  : PlayerTimeControlStatus::Playing;
        else
            next = item_->isPlaybackLikelyToKeepUp() ? PlayerTimeControlStatus::Playing
                                                      : PlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate;
    }
    setTimeControl(next);
    updateWatch();
    syncSound();
}

void Player::updateWatch() {
    // Ticks of the periodic observers and the buffer check of an item still loading.
    const bool needed = rate_ > 0 && (!timeObservers_.empty() || (item_ && item_->isRemote() && !item_->isPlaybackBufferFull()));
    if (needed == bool(watchTimer_)) return;
    if (!needed) {
        watchTimer_->invalidate();
        watchTimer_.reset();
        return;
    }
    double interval = kWatchInterval;
    for (auto& [key, o] : timeObservers_) interval = std::min(interval, o->interval);
    std::weak_ptr<Player> weak = weak_from_this();
    watchTimer_ = fnd::Timer::schedule(interval, true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->item_ && self->item_->isRemote()) self->evaluate();
        self->tickObservers(false);
    });
}

void Player::tickObservers(bool always) {
    if (!always && timeControl_ != PlayerTimeControlStatus::Playing) return;
    const MediaTime now = currentTime();
    const double clock = fnd::Clock::monotonic();
    // A copy: a block may remove its own observer.
    auto observers = timeObservers_;
    for (auto& [key, o] : observers) {
        if (!timeObservers_.count(key)) continue;
        if (!always && o->lastTick >= 0 && clock - o->lastTick < o->interval - 1e-9) continue;
        o->lastTick = clock;
        o->block(now);
    }
}

Player::TimeObserver Player::addPeriodicTimeObserverForInterval(MediaTime interval,
                                                                std::function<void(MediaTime)> block) {
    auto o = std::make_shared<PeriodicObserver>();
    o->interval = std::max(1e-3, interval.seconds());
    o->block = std::move(block);
    timeObservers_[o.get()] = o;
    if (watchTimer_) {
        watchTimer_->invalidate();
        watchTimer_.reset();
    }
    updateWatch();
    return o;
}

void Player::removeTimeObserver(const TimeObserver& token) {
    timeObservers_.erase(token.get());
    if (watchTimer_) {
        watchTimer_->invalidate();
        watchTimer_.reset();
    }
    updateWatch();
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    // Sound heard again may have to be waited for.
    evaluate();
}

void Player::setRate(double rate) {
    if (!(rate >= 0)) rate = 0;
    if (rate != rate_) ++jumps_;
    position_ = positionSeconds();
    startedAt_ = fnd::Clock::monotonic();
    bool changed = rate_ != rate;
    if (rate_ == 0 && rate > 0) endReported_ = false;
    rate_ = rate;
    rescheduleEnd();
    if (changed) didChangeValueForKey("rate");
    evaluate();
}

void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) return;
    if (item_) item_->changed_ = nullptr;
    item_ = std::move(item);
    position_ = 0;
    startedAt_ = fnd::Clock::monotonic();
    endReported_ = false;
    ++seekGeneration_;
    ++jumps_;
    watchItem();
    rescheduleEnd();
    didChangeValueForKey("currentItem");
    evaluate();
}

void Player::seekToTimeToleranceBeforeAfter(MediaTime time, MediaTime, MediaTime,
                                            std::function<void(bool finished)> completion) {
    position_ = std::clamp(time.seconds(), 0.0, itemSeconds());
    startedAt_ = fnd::Clock::monotonic();
    endReported_ = false;
    uint64_t seek = ++seekGeneration_;
    ++jumps_;
    rescheduleEnd();
    evaluate();
    std::weak_ptr<Player> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, seek, completion] {
        auto self = weak.lock();
        const bool finished = self && self->seekGeneration_ == seek;
        if (completion) completion(finished);
        if (finished) self->tickObservers(true);
    });
}

void Player::rescheduleEnd() {
    uint64_t generation = ++generation_;
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    double length = itemSeconds();
    if (rate_ <= 0 || timeControl_ != PlayerTimeControlStatus::Playing || !item_ || length <= 0) return;
    double left = length - positionSeconds();
    if (left <= 0) {
        // Parked at the end after reporting it (action None): nothing more to report. Played
        // from the end itself (a seek there, or play again once stopped at the end), the item
        // has reached its end at once, as if it had played there.
        if (endReported_) return;
        std::weak_ptr<Player> weak = weak_from_this();
        fnd::RunLoop::main().post([weak, generation] {
            if (auto self = weak.lock()) self->reachedEnd(generation);
        });
        return;
    }
    std::weak_ptr<Player> weak = weak_from_this();
    endTimer_ = fnd::Timer::schedule(left / rate_, false, [weak, generation] {
        if (auto self = weak.lock()) self->reachedEnd(generation);
    });
}

void Player::reachedEnd(uint64_t generation) {
    if (generation != generation_ || !item_) return;
    // The clock says the end has come; a sound still short of it ends the item when it gets there.
    if (voice_ != 0 && rate_ > 0) {
        const double left = itemSeconds() - positionSeconds();
        if (left > kEndSlack) {
            std::weak_ptr<Player> weak = weak_from_this();
            endTimer_ = fnd::Timer::schedule(left / rate_, false, [weak, generation] {
                if (auto self = weak.lock()) self->reachedEnd(generation);
            });
            return;
        }
    }
    position_ = itemSeconds();
    startedAt_ = fnd::Clock::monotonic();
    endTimer_.reset();
    endReported_ = true;
    bool stops = actionAtItemEnd_ != PlayerActionAtItemEnd::None && rate_ != 0;
    if (stops) {
        rate_ = 0;
        timeControl_ = PlayerTimeControlStatus::Paused;
        updateWatch();
    }
    stopSound();
    auto item = item_;
    fnd::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, item);
    if (stops && rate_ == 0) {
        didChangeValueForKey("rate");
        didChangeValueForKey("timeControlStatus");
    }
}

void Player::stopSound() {
    if (soundTimer_) soundTimer_->invalidate();
    soundTimer_.reset();
    if (voice_ != 0) AudioOutput::shared()->stop(voice_);
    voice_ = 0;
    soundKey_ = {};
}

void Player::syncSound() {
    const bool playing = timeControl_ == PlayerTimeControlStatus::Playing && rate_ > 0 && item_;
    if (playing) item_->loadSound();
    std::shared_ptr<const PcmAudio> pcm = playing && !muted_ ? item_->sound_ : nullptr;
    const double position = positionSeconds();
    if (!pcm || pcm->sampleRate <= 0 || position >= itemSeconds()) {
        stopSound();
        return;
    }
    SoundKey key{pcm, rate_, jumps_};
    if (voice_ != 0 && key == soundKey_) return;
    // More of a sound still arriving: the voice sounding the part before goes on while it
    // has some way to go (each change of voice is a seam) and hands over near its end.
    if (voice_ != 0 && soundKey_.pcm && soundKey_.rate == rate_ && soundKey_.jump == jumps_ &&
        pcm->frames() > soundKey_.pcm->frames()) {
        const double left = soundKey_.pcm->seconds() - position;
        if (left > kSoundHandover) {
            std::weak_ptr<Player> weak = weak_from_this();
            if (soundTimer_) soundTimer_->invalidate();
            soundTimer_ = fnd::Timer::schedule((left - kSoundHandover) / rate_, false, [weak] {
                if (auto self = weak.lock()) self->syncSound();
            });
            return;
        }
    }
    stopSound();
    // Another rate is the same samples heard at a rate scaled by it.
    if (rate_ == 1) {
        rated_ = pcm;
    } else if (ratedSource_ != pcm || ratedRate_ != rate_) {
        auto scaled = std::make_shared<PcmAudio>(*pcm);
        scaled->sampleRate = std::max(1, int(std::lround(pcm->sampleRate * rate_)));
        rated_ = scaled;
    }
    ratedSource_ = pcm;
    ratedRate_ = rate_;
    const int64_t from = std::llround(position * pcm->sampleRate);
    if (from >= pcm->frames()) return;
    voice_ = AudioOutput::shared()->start(rated_, from, 1.0f);
    soundKey_ = key;
}

gfx::ImagePtr Player::currentImage() {
    if (!item_ || item_->status() != PlayerItemStatus::ReadyToPlay) return nullptr;
    if (!item_->asset() && !item_->isRemote()) return nullptr;
    double seconds = positionSeconds();
    // The very end shows the last frame, not nothing.
    double length = itemSeconds();
    if (length > 0 && seconds >= length) seconds = std::max(0.0, length - 1.0 / kFrameGrid);
    int64_t frame = int64_t(std::floor(seconds * kFrameGrid));
    bool sameItem = shownItem_.lock() == item_;
    if (sameItem && shownFrame_ == frame && shownImage_) return shownImage_;
    if (readerItem_.lock() != item_ || (!reader_ && item_->isRemote())) {
        reader_ = item_->isRemote() ? VideoFrameReader::open(std::static_pointer_cast<MediaByteSource>(item_->remoteSource()), true)
                                    : VideoFrameReader::open(item_->asset()->path(), true);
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
    if (keyPath == "timeControlStatus") return int64_t(timeControl_);
    return {};
}

}  // namespace media
