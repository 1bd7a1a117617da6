/*
 * Runs one call's media over an RtcSocket. connect splits the secret from the address. join opens
 * the socket, and the frames that arrive move the phase from Idle to Joining to Joined, then to
 * Ended, or back to Idle on failure; close moves it to Closed from any phase. Every socket
 * callback carries the generation it was opened under, and once generation_ moves on, that
 * callback is ignored. Repeating timers on capture_ grab, encode and send the camera and
 * microphone. Media packets are decoded on decode_. Delegate events go through fire onto events_.
 * m_ guards the phase and settings, while the codecs, camera and microphone are used outside it,
 * only from the timer and decode callbacks.
 */
#include "media/rtc/RtcEngineClient.h"

#include <algorithm>

#include "media/AudioOutput.h"
#include "media/CameraSource.h"
#include "media/rtc/RtcCodecs.h"
#include "media/rtc/RtcSocket.h"
#include "media/rtc/RtcWire.h"

namespace media {

using rtcwire::MediaKind;
using rtcwire::Type;

std::shared_ptr<RtcEngineClient> RtcEngineClient::make(Options options) {
    return std::shared_ptr<RtcEngineClient>(new RtcEngineClient(std::move(options)));
}

RtcEngineClient::RtcEngineClient(Options options) : options_(std::move(options)) {}

// Timers are invalidated and the socket closed before the output stream is stopped, all under the
// lock.
RtcEngineClient::~RtcEngineClient() {
    std::lock_guard<std::mutex> lock(m_);
    if (videoTimer_) videoTimer_->invalidate();
    if (audioTimer_) audioTimer_->invalidate();
    if (socket_) socket_->close();
    stopStreamLocked();
}

void RtcEngineClient::connect(const std::string& serviceAddress) {
    std::lock_guard<std::mutex> lock(m_);
    // The last '@' splits: "a@b@h:1" gives the secret "a@b" and the address "h:1". With no '@',
    // the whole string is the address and the secret is cleared.
    const auto at = serviceAddress.rfind('@');
    if (at == std::string::npos) {
        address_ = serviceAddress;
        secret_.clear();
    } else {
        secret_ = serviceAddress.substr(0, at);
        address_ = serviceAddress.substr(at + 1);
    }
    RtcClient::log("rtc: service " + address_);
}

void RtcEngineClient::setDelegate(std::weak_ptr<RtcClientDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_);
    delegate_ = std::move(delegate);
}

// self and the delegate are looked up when the event runs, not when it is queued. So an event
// queued before close() is dropped once the phase is Closed, and a released delegate gets nothing.
void RtcEngineClient::fire(std::function<void(RtcClientDelegate&)> event) {
    std::weak_ptr<RtcEngineClient> weak = weak_from_this();
    events_.async([weak, event = std::move(event)] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<RtcClientDelegate> d;
        {
            std::lock_guard<std::mutex> lock(self->m_);
            if (self->phase_ == Phase::Closed) return;
            d = self->delegate_.lock();
        }
        if (d) event(*d);
    });
}

void RtcEngineClient::join(int64_t uid, int32_t roomId) {
    std::lock_guard<std::mutex> lock(m_);
    // Only Idle can join. A second join while joining or joined is ignored, and a failed join
    // returns to Idle so that join can be called again.
    if (phase_ != Phase::Idle) return;
    std::string host;
    uint16_t port = 0;
    if (!RtcSocket::parseAddress(address_, host, port)) {
        RtcClient::log("rtc: no usable service address");
        fire([](RtcClientDelegate& d) { d.onJoin(1); });
        return;
    }
    // Room 0 or a negative uid is refused with onJoin(2) without opening a socket. The phase stays
    // Idle.
    if (roomId == 0 || uid < 0) {
        fire([](RtcClientDelegate& d) { d.onJoin(2); });
        return;
    }
    phase_ = Phase::Joining;
    // The new generation is baked into the three handlers below, so callbacks from a socket left
    // behind by close or an earlier attempt no longer match.
    const uint64_t generation = ++generation_;
    std::weak_ptr<RtcEngineClient> weak = weak_from_this();
    RtcSocket::Handlers h;
    h.onOpen = [weak, generation, uid, roomId](bool ok) {
        if (auto self = weak.lock()) self->onOpen(generation, ok, uid, roomId);
    };
    h.onFrame = [weak, generation](Type type, std::string payload) {
        if (auto self = weak.lock()) self->onFrame(generation, uint8_t(type), std::move(payload));
    };
    h.onClosed = [weak, generation] {
        if (auto self = weak.lock()) self->onLost(generation);
    };
    socket_ = RtcSocket::open(host, port, std::move(h));
}

void RtcEngineClient::onOpen(uint64_t generation, bool ok, int64_t uid, int32_t room) {
    std::lock_guard<std::mutex> lock(m_);
    // A late open, from an old socket or after close, is ignored.
    if (generation != generation_ || phase_ != Phase::Joining) return;
    if (!ok) {
        phase_ = Phase::Idle;
        socket_.reset();
        RtcClient::log("rtc: service not reachable");
        fire([](RtcClientDelegate& d) { d.onJoin(1); });
        return;
    }
    // The Join request goes only after the socket reports open. Its answer arrives as a JoinResult
    // frame.
    socket_->send(Type::Join, rtcwire::joinPayload(uint64_t(uid), room, secret_));
}

// Losing the link while joining reports onJoin(1) and returns to Idle. Losing it while joined
// reports onClose(1) and ends the call. In other phases it only drops the socket and the output
// stream.
void RtcEngineClient::onLost(uint64_t generation) {
    std::lock_guard<std::mutex> lock(m_);
    if (generation != generation_) return;
    socket_.reset();
    stopStreamLocked();
    if (phase_ == Phase::Joining) {
        phase_ = Phase::Idle;
        fire([](RtcClientDelegate& d) { d.onJoin(1); });
    } else if (phase_ == Phase::Joined) {
        phase_ = Phase::Ended;
        fire([](RtcClientDelegate& d) { d.onClose(1); });
    }
    updateTimersLocked();
}

void RtcEngineClient::onFrame(uint64_t generation, uint8_t rawType, std::string payload) {
    std::unique_lock<std::mutex> lock(m_);
    // Ended and Closed ignore every frame. The other phases are checked case by case below.
    if (generation != generation_ || phase_ == Phase::Closed || phase_ == Phase::Ended) return;
    switch (Type(rawType)) {
    case Type::JoinResult: {
        auto r = rtcwire::parseI32(payload);
        if (!r || phase_ != Phase::Joining) break;
        const int32_t result = *r;
        if (result == 0) {
            phase_ = Phase::Joined;
            // A new room starts with the first-picture event unsent and a keyframe owed. Send
            // states switched on before joining are announced now, because sendStateLocked skipped
            // them earlier.
            firstFrameSeen_ = false;
            forceKeyframe_ = true;
            if (sendAudio_) sendStateLocked(false, true);
            if (sendVideo_) sendStateLocked(true, true);
            // The output stream is started at most once, and only for clients that play sound.
            if (!stream_ && options_.playsSound) stream_ = AudioOutput::shared()->startStream(tap_, 1.0f);
        } else {
            // A nonzero result closes and drops the socket and returns to Idle, so the same client
            // can join again.
            phase_ = Phase::Idle;
            if (socket_) socket_->close();
            socket_.reset();
        }
        updateTimersLocked();
        fire([result](RtcClientDelegate& d) { d.onJoin(result); });
        break;
    }
    case Type::ChatStart: {
        auto peer = rtcwire::parseU64(payload);
        if (!peer || phase_ != Phase::Joined) break;
        // A peer that just arrived needs a keyframe before it can decode anything, so the next
        // sent picture is forced to be one.
        forceKeyframe_ = true;
        const int64_t uid = int64_t(*peer);
        fire([uid](RtcClientDelegate& d) { d.onChatStart(uid); });
        break;
    }
    // Accepted in any phase that is neither Ended nor Closed. The flag is consumed by the next
    // video tick that actually sends.
    case Type::KeyframeAsk:
        forceKeyframe_ = true;
        break;
    case Type::PeerLeft:
        if (phase_ != Phase::Joined) break;
        phase_ = Phase::Ended;
        if (socket_) socket_->close();
        socket_.reset();
        stopStreamLocked();
        updateTimersLocked();
        fire([](RtcClientDelegate& d) { d.onClose(3); });
        break;
    case Type::Media: {
        auto packet = rtcwire::parseMedia(payload);
        if (!packet || phase_ != Phase::Joined) break;
        std::weak_ptr<RtcEngineClient> weak = weak_from_this();
        // The data is copied out so that decoding runs on decode_ without holding m_.
        std::string data(packet->data);
        if (packet->kind == MediaKind::Video) {
            decode_.async([weak, data = std::move(data), seq = packet->sequence]() mutable {
                if (auto self = weak.lock()) self->decodeVideo(std::move(data), seq);
            });
        } else if (options_.playsSound) {
            decode_.async([weak, data = std::move(data)]() mutable {
                if (auto self = weak.lock()) self->decodeAudio(std::move(data));
            });
        }
        break;
    }
    case Type::MediaState: {
        auto state = rtcwire::parseMediaState(payload);
        if (!state || phase_ != Phase::Joined) break;
        const bool video = state->kind == MediaKind::Video;
        // The next picture after a start is a first one again: the screen may have dropped
        // the tile that showed the last one.
        if (video && state->on) firstFrameSeen_ = false;
        // Both events carry data 1, whatever the relay sent beyond the kind and the on flag.
        if (state->on)
            fire([video](RtcClientDelegate& d) { d.notifyMediaStart(video, 1); });
        else
            fire([video](RtcClientDelegate& d) { d.notifyMediaStop(video, 1); });
        break;
    }
    case Type::Notify:
        if (phase_ != Phase::Joined) break;
        fire([text = std::move(payload)](RtcClientDelegate& d) { d.onNotify(text); });
        break;
    case Type::NetStat: {
        auto state = rtcwire::parseI32(payload);
        if (!state || phase_ != Phase::Joined) break;
        const int32_t s = *state;
        fire([s](RtcClientDelegate& d) { d.onNetStat(s); });
        break;
    }
    default:
        break;  // unknown types are a newer relay's business
    }
}

void RtcEngineClient::sendStateLocked(bool video, bool on) {
    // Nothing is sent unless the client is joined with a socket. Changes made before that are
    // announced by the JoinResult handling.
    if (phase_ != Phase::Joined || !socket_) return;
    socket_->send(Type::MediaState, rtcwire::mediaStatePayload(video ? MediaKind::Video : MediaKind::Audio, on));
}

// The video timer runs while capturing, even outside a room, so the preview keeps drawing, or
// while sending in a room. The audio timer runs only while sending in a room. Each timer is
// created or stopped only when that wish changes, and both tick on capture_.
void RtcEngineClient::updateTimersLocked() {
    const bool live = phase_ != Phase::Closed;
    const bool wantVideo = live && (capturing_ || (sendVideo_ && phase_ == Phase::Joined));
    const bool wantAudio = live && sendAudio_ && phase_ == Phase::Joined;
    std::weak_ptr<RtcEngineClient> weak = weak_from_this();
    if (wantVideo && !videoTimer_) {
        videoTimer_ = fnd::Timer::schedule(1.0 / options_.fps, true, [weak] {
            if (auto self = weak.lock()) self->tickVideo();
        }, capture_);
    } else if (!wantVideo && videoTimer_) {
        videoTimer_->invalidate();
        videoTimer_.reset();
    }
    if (wantAudio && !audioTimer_) {
        // The audio interval is 960 / 48000 = 0.02 s, one Opus frame per tick.
        audioTimer_ = fnd::Timer::schedule(double(kRtcAudioFrame) / kRtcAudioRate, true, [weak] {
            if (auto self = weak.lock()) self->tickAudio();
        }, capture_);
    } else if (!wantAudio && audioTimer_) {
        audioTimer_->invalidate();
        audioTimer_.reset();
    }
}

void RtcEngineClient::startCapture(std::shared_ptr<RtcVideoRenderer> preview) {
    std::lock_guard<std::mutex> lock(m_);
    if (phase_ == Phase::Closed) return;
    preview_ = std::move(preview);
    capturing_ = true;
    updateTimersLocked();
}

void RtcEngineClient::stopCapture() {
    std::lock_guard<std::mutex> lock(m_);
    capturing_ = false;
    preview_.reset();
    updateTimersLocked();
}

void RtcEngineClient::setBeautyLevel(double level) {
    std::lock_guard<std::mutex> lock(m_);
    beauty_ = std::clamp(level, 0.0, 1.0);
}

void RtcEngineClient::useBackCamera(bool back) {
    std::lock_guard<std::mutex> lock(m_);
    back_ = back;
}

// The mode is recorded even when sending is already on, so lastSendMode reflects the latest call.
void RtcEngineClient::startSendAudio(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    audioMode_ = mode;
    if (sendAudio_ || phase_ == Phase::Closed) return;
    sendAudio_ = true;
    sendStateLocked(false, true);
    updateTimersLocked();
}

void RtcEngineClient::stopSendAudio(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    audioMode_ = mode;
    if (!sendAudio_) return;
    sendAudio_ = false;
    sendStateLocked(false, false);
    updateTimersLocked();
}

void RtcEngineClient::startSendVideo(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    videoMode_ = mode;
    if (sendVideo_ || phase_ == Phase::Closed) return;
    sendVideo_ = true;
    // The peer's decoder needs a keyframe to pick up a restarted stream.
    forceKeyframe_ = true;
    sendStateLocked(true, true);
    updateTimersLocked();
}

void RtcEngineClient::stopSendVideo(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    videoMode_ = mode;
    if (!sendVideo_) return;
    sendVideo_ = false;
    sendStateLocked(true, false);
    updateTimersLocked();
}

bool RtcEngineClient::isSendVideo() const {
    std::lock_guard<std::mutex> lock(m_);
    return sendVideo_;
}

bool RtcEngineClient::isSendAudio() const {
    std::lock_guard<std::mutex> lock(m_);
    return sendAudio_;
}

bool RtcEngineClient::isCapturing() const {
    std::lock_guard<std::mutex> lock(m_);
    return capturing_;
}

bool RtcEngineClient::isBackCamera() const {
    std::lock_guard<std::mutex> lock(m_);
    return back_;
}

double RtcEngineClient::beautyLevel() const {
    std::lock_guard<std::mutex> lock(m_);
    return beauty_;
}

int32_t RtcEngineClient::lastSendMode(bool video) const {
    std::lock_guard<std::mutex> lock(m_);
    return video ? videoMode_ : audioMode_;
}

void RtcEngineClient::setRemoteRenderer(std::shared_ptr<RtcVideoRenderer> renderer) {
    std::lock_guard<std::mutex> lock(m_);
    remote_ = std::move(renderer);
}

void RtcEngineClient::sendNotify(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_);
    // Outside a room, or for text longer than half of kMaxFrame, nothing is sent and nothing is
    // reported.
    if (phase_ != Phase::Joined || !socket_ || text.size() > rtcwire::kMaxFrame / 2) return;
    socket_->send(Type::Notify, text);
}

void RtcEngineClient::stopStreamLocked() {
    // The tap is cleared together with the stream so that stale voice is not played if a later
    // stream is started.
    if (!stream_) return;
    AudioOutput::shared()->stop(stream_);
    stream_ = 0;
    tap_->clear();
}

void RtcEngineClient::close() {
    std::lock_guard<std::mutex> lock(m_);
    if (phase_ == Phase::Closed) return;
    // From Joining or Joined the relay is told with Leave before the socket closes. From other
    // phases the socket is just closed. Raising generation_ makes later callbacks from this socket
    // ignored.
    const bool inRoom = phase_ == Phase::Joining || phase_ == Phase::Joined;
    phase_ = Phase::Closed;
    ++generation_;
    if (socket_) {
        if (inRoom)
            socket_->sendAndClose(Type::Leave, {});
        else
            socket_->close();
    }
    socket_.reset();
    capturing_ = sendAudio_ = sendVideo_ = false;
    preview_.reset();
    remote_.reset();
    stopStreamLocked();
    updateTimersLocked();
    RtcClient::log("rtc: closed");
}

// Blends each pixel's B, G and R with the mean of its 3×3 neighbourhood. Alpha and the one-pixel
// border are left unchanged. At level 0.5, mix is 128: a value of 100 with a neighbourhood mean of
// 130 becomes (100·128 + 130·128) >> 8 = 115. At level 1 the pixel becomes the plain mean.
void RtcEngineClient::applyBeauty(std::vector<uint8_t>& px, int32_t w, int32_t h, double level) {
    if (level <= 0 || w < 3 || h < 3 || px.size() < size_t(w) * h * 4) return;
    // Neighbours are read from this copy, so pixels already blurred do not feed into the next
    // ones.
    const std::vector<uint8_t> src = px;
    const int mix = int(std::clamp(level, 0.0, 1.0) * 256);
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += src[(size_t(y + dy) * w + size_t(x + dx)) * 4 + size_t(c)];
                const size_t i = (size_t(y) * w + size_t(x)) * 4 + size_t(c);
                px[i] = uint8_t((src[i] * (256 - mix) + (sum / 9) * mix) >> 8);
            }
        }
    }
}

void RtcEngineClient::tickVideo() {
    bool back, key = false, send;
    double beauty;
    std::shared_ptr<RtcVideoRenderer> preview;
    std::shared_ptr<RtcSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (phase_ == Phase::Closed) return;
        back = back_;
        beauty = beauty_;
        preview = preview_;
        // Whether to send is decided under the lock. The keyframe request is taken and cleared
        // only on a tick that sends, so it waits for such a tick.
        send = sendVideo_ && phase_ == Phase::Joined && socket_;
        if (send) {
            key = forceKeyframe_;
            forceKeyframe_ = false;
            socket = socket_;
        }
    }
    // The camera is rebuilt when the chosen side changes. If no camera can be made, the tick ends
    // and the next tick tries again.
    if (!camera_ || cameraBack_ != back) {
        camera_ = makeCameraSource(back ? "back" : "front", options_.width, options_.height);
        cameraBack_ = back;
        if (!camera_) return;
    }
    auto frame = std::make_shared<RtcVideoFrame>();
    frame->width = camera_->width();
    frame->height = camera_->height();
    // The index advances on every tick, preview-only ones included, so sent indexes may skip
    // numbers.
    frame->index = videoIndex_++;
    frame->bgra = camera_->frame(frame->index);
    applyBeauty(frame->bgra, frame->width, frame->height, beauty);
    if (preview) preview->renderFrame(frame);
    if (!send) return;
    // The encoder is built lazily at the configured size. A camera picture smaller than that size
    // makes encode return "".
    if (!videoEncoder_) videoEncoder_ = RtcVideoEncoder::make(options_.width, options_.height, int(options_.fps));
    if (!videoEncoder_) return;
    bool isKey = false;
    std::string packet = videoEncoder_->encode(frame->bgra, frame->index, key, &isKey);
    // An empty packet sends nothing and uses up no sequence number.
    if (packet.empty()) return;
    sentVideo_++;
    // Keyframes are counted from what the encoder reports, not from what was asked for.
    if (isKey) sentKeyframes_++;
    socket->send(Type::Media, rtcwire::mediaPayload(MediaKind::Video, isKey, videoSequence_++, packet));
}

void RtcEngineClient::tickAudio() {
    std::shared_ptr<RtcSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (phase_ != Phase::Joined || !sendAudio_ || !socket_) return;
        socket = socket_;
    }
    // The microphone and encoder are made lazily. If either is missing, the tick sends nothing and
    // the next tick retries.
    if (!microphone_) microphone_ = makeAudioSource(options_.microphone, kRtcAudioRate);
    if (!audioEncoder_) audioEncoder_ = RtcAudioEncoder::make();
    if (!microphone_ || !audioEncoder_) return;
    float samples[kRtcAudioFrame];
    microphone_->read(samples, kRtcAudioFrame);
    std::string packet = audioEncoder_->encode(samples);
    if (packet.empty()) return;
    socket->send(Type::Media, rtcwire::mediaPayload(MediaKind::Audio, false, audioSequence_++, packet));
}

void RtcEngineClient::decodeVideo(std::string packet, uint32_t sequence) {
    if (!videoDecoder_) videoDecoder_ = RtcVideoDecoder::make();
    // Decoding happens before the phase check. Failures, including a missing decoder, are counted
    // as dropped.
    auto frame = videoDecoder_ ? videoDecoder_->decode(packet, sequence) : nullptr;
    if (!frame) {
        droppedVideo_++;
        return;
    }
    decodedVideo_++;
    std::shared_ptr<RtcVideoRenderer> remote;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (phase_ != Phase::Joined) return;
        remote = remote_;
        // The flag is read and set in one locked step, so only one decoded picture per reset fires
        // onFirstFrame.
        first = !firstFrameSeen_;
        firstFrameSeen_ = true;
    }
    if (remote) remote->renderFrame(frame);
    if (first) fire([](RtcClientDelegate& d) { d.onFirstFrame(); });
}

void RtcEngineClient::decodeAudio(std::string packet) {
    if (!audioDecoder_) audioDecoder_ = RtcAudioDecoder::make();
    std::vector<float> samples;
    if (!audioDecoder_ || !audioDecoder_->decode(packet, samples)) {
        droppedAudio_++;
        return;
    }
    {
        // Audio decoded after the call left the Joined phase is discarded rather than played.
        std::lock_guard<std::mutex> lock(m_);
        if (phase_ != Phase::Joined) return;
    }
    tap_->push(samples);
}

}  // namespace media
