/*
 * Opens the file with FFmpeg once, in make. It copies what the other methods need (the duration,
 * one track per video or audio stream, and whether any such stream has a decoder), then closes the
 * file. Every later call reads only those copies.
 */
#include "media/UrlAsset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/FfmpegFunctions.h"

#include "foundation/Queue.h"
#include "media/LocalMediaInput.h"

namespace media {

std::shared_ptr<UrlAsset> UrlAsset::make(const std::string& path) {
    auto asset = std::shared_ptr<UrlAsset>(new UrlAsset());
    asset->path_ = path;
    // Without FFmpeg: an asset with no tracks, not playable, as for an unreadable file.
    if (!ffmpeglib::load()) return asset;
    AVFormatContext* format = nullptr;
    if (openLocalInput(&format, path) < 0) return asset;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        // FFmpeg's container duration is in AV_TIME_BASE units (microseconds), hence that
        // denominator. A duration of 0 or an unknown one keeps the default.
        if (format->duration > 0) asset->duration_ = {format->duration, AV_TIME_BASE};
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* st = format->streams[i];
            auto type = st->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
            AssetTrack track;
            track.mediaType = type == AVMEDIA_TYPE_VIDEO ? MediaType::Video : MediaType::Audio;
            track.codec = avcodec_get_name(st->codecpar->codec_id);
            track.naturalWidth = st->codecpar->width;
            track.naturalHeight = st->codecpar->height;
            track.sampleRate = st->codecpar->sample_rate;
            // Only a time base of 1/den maps exactly onto a time with that denominator. For
            // example, a time base of 1/90000 with start_time 3003 gives 3003/90000 s.
            if (st->start_time != AV_NOPTS_VALUE && st->time_base.num == 1)
                track.startTime = {st->start_time, st->time_base.den};
            // The display matrix is nine 16.16 fixed-point values, so 65536 becomes 1.0. Entries
            // 0, 1, 3, 4, 6 and 7 form the affine part; the third column is not used.
            size_t size = 0;
            if (auto* m = reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size));
                m && size >= 9 * sizeof(int32_t)) {
                auto v = [](int32_t x) { return x / 65536.0; };
                track.preferredTransform = {v(m[0]), v(m[1]), v(m[3]), v(m[4]), v(m[6]), v(m[7])};
            }
            // One decodable video or audio stream is enough for the asset to count as playable.
            if (avcodec_find_decoder(st->codecpar->codec_id)) asset->playable_ = true;
            asset->tracks_.push_back(track);
        }
    }
    avformat_close_input(&format);
    return asset;
}

std::vector<AssetTrack> UrlAsset::tracksWithMediaType(MediaType type) const {
    std::vector<AssetTrack> out;
    for (auto& t : tracks_)
        if (t.mediaType == type) out.push_back(t);
    return out;
}

void UrlAsset::loadPlayable(std::function<void(bool)> handler) const {
    bool playable = playable_;
    // The flag is captured by value, so the handler does not need the asset to still exist when it
    // runs.
    fnd::globalQueue().async([handler, playable] { if (handler) handler(playable); });
}

}  // namespace media
