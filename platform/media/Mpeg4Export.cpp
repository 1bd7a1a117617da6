/*
 * Remuxes a file into MPEG-4. The input is opened and probed, and each audio and video stream gets
 * an output stream with copied codec parameters, display matrix and metadata. Packets are then
 * read, retimed to the output stream's time base and written interleaved until the end, an error
 * or cancellation. InputFile and OutputFile release what they hold on every return, and
 * removePartial deletes the output file on any failure once its I/O has been opened.
 */
#include "media/Mpeg4Export.h"

#include "media/LocalMediaInput.h"

#include <cstring>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

struct InputFile {
    AVFormatContext* ctx = nullptr;
    ~InputFile() {
        if (ctx) avformat_close_input(&ctx);
    }
};

struct OutputFile {
    AVFormatContext* ctx = nullptr;
    // Set only after avio_open succeeds, so the destructor closes the output I/O only when there
    // is one.
    bool opened = false;
    ~OutputFile() {
        if (!ctx) return;
        if (opened) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};

Error failure(int64_t code, const std::string& text) { return {kMediaErrorDomain, code, text}; }

}  // namespace

Error exportMpeg4(const std::string& sourcePath, const std::string& outputPath, bool fastStart,
                  const std::atomic<bool>* cancelled) {
    std::error_code ec;
    if (outputPath.empty()) return failure(ErrorCode::CannotCreateFile, "No output file was given.");
    // Refusing an existing file keeps removePartial from deleting a file this export did not
    // create.
    if (std::filesystem::exists(outputPath, ec))
        return failure(ErrorCode::CannotCreateFile, "The output file already exists.");
    if (!std::filesystem::is_regular_file(sourcePath, ec))
        return failure(ErrorCode::SourceUnreadable, "The source file cannot be read.");
    if (!ffmpeglib::load()) return failure(ErrorCode::Unsupported, ffmpeglib::loadError());

    InputFile in;
    if (openLocalInput(&in.ctx, sourcePath) < 0 ||
        avformat_find_stream_info(in.ctx, nullptr) < 0)
        return failure(ErrorCode::SourceUnreadable, "The source file is not a media file this export can read.");

    OutputFile out;
    if (avformat_alloc_output_context2(&out.ctx, nullptr, "mp4", outputPath.c_str()) < 0 || !out.ctx)
        return failure(ErrorCode::Unsupported, "MPEG-4 output is not available.");

    // Maps each input stream index to its output index, with -1 for streams left out: video,
    // subtitle, audio gives {0, -1, 1}.
    std::vector<int> map(in.ctx->nb_streams, -1);
    int next = 0;
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
        AVStream* src = in.ctx->streams[i];
        auto type = src->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream* dst = avformat_new_stream(out.ctx, nullptr);
        if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0)
            return failure(ErrorCode::EncoderFailed, "The tracks could not be copied.");
        // A zero tag lets the MP4 muxer choose its own instead of keeping the source container's.
        dst->codecpar->codec_tag = 0;
        // This is only a hint: the muxer may pick another time base when the header is written,
        // which is why each packet is rescaled to dst->time_base later.
        dst->time_base = src->time_base;
        // The preferred transform travels as the stream's display matrix.
        for (int k = 0; k < src->nb_side_data; ++k) {
            const AVPacketSideData& sd = src->side_data[k];
            if (sd.type != AV_PKT_DATA_DISPLAYMATRIX) continue;
            uint8_t* copy = av_stream_new_side_data(dst, sd.type, sd.size);
            if (copy) std::memcpy(copy, sd.data, sd.size);
        }
        av_dict_copy(&dst->metadata, src->metadata, 0);
        map[i] = next++;
    }
    if (next == 0) return failure(ErrorCode::SourceUnreadable, "The source file has no audio or video track.");

    // Closes the output first, then deletes the file; a failed remove is ignored.
    auto removePartial = [&] {
        if (out.opened) {
            avio_closep(&out.ctx->pb);
            out.opened = false;
        }
        std::error_code rc;
        std::filesystem::remove(outputPath, rc);
    };
    if (avio_open(&out.ctx->pb, outputPath.c_str(), AVIO_FLAG_WRITE) < 0)
        return failure(ErrorCode::CannotCreateFile, "The output file cannot be created.");
    out.opened = true;
    AVDictionary* options = nullptr;
    // With faststart the muxer moves the index in front of the data when the trailer is written.
    if (fastStart) av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(out.ctx, &options);
    // Freed whether or not the header was written.
    av_dict_free(&options);
    if (r < 0) {
        removePartial();
        return failure(ErrorCode::EncoderFailed, "The output file could not be started.");
    }

    AVPacket* packet = av_packet_alloc();
    Error result;
    while (true) {
        // Checked once per packet, so cancelling takes effect between packets.
        if (cancelled && cancelled->load()) {
            result = failure(kExportCancelledCode, "The export was cancelled.");
            break;
        }
        r = av_read_frame(in.ctx, packet);
        // The end of the input is the normal way out, leaving result empty.
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            result = failure(ErrorCode::SourceUnreadable, "The source file could not be read to its end.");
            break;
        }
        int index = packet->stream_index;
        // Packets of streams left out of the map are dropped.
        if (index < 0 || index >= int(map.size()) || map[index] < 0) {
            av_packet_unref(packet);
            continue;
        }
        AVStream* src = in.ctx->streams[index];
        AVStream* dst = out.ctx->streams[map[index]];
        av_packet_rescale_ts(packet, src->time_base, dst->time_base);
        packet->stream_index = map[index];
        // The source's byte position means nothing in the output file.
        packet->pos = -1;
        r = av_interleaved_write_frame(out.ctx, packet);
        av_packet_unref(packet);
        if (r < 0) {
            result = failure(ErrorCode::EncoderFailed, "The output file could not be written.");
            break;
        }
    }
    av_packet_free(&packet);
    // The trailer is written only after a clean read; with fastStart this is also when the index
    // is moved.
    if (!result && av_write_trailer(out.ctx) < 0)
        result = failure(ErrorCode::EncoderFailed, "The output file could not be finished.");
    if (result) {
        removePartial();
        return result;
    }
    // Closing here and clearing opened leaves the destructor only the context to free.
    avio_closep(&out.ctx->pb);
    out.opened = false;
    return {};
}

}  // namespace media
