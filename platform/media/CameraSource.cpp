#include "media/CameraSource.h"

#include "media/LocalMediaInput.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

class PatternSource : public CameraSource {
public:
    PatternSource(std::string name, int32_t width, int32_t height) : CameraSource(width, height), name_(std::move(name)) {}

    // What stays the same from frame to frame (bars, grain, the caption band with the
    // camera's name) is drawn once; a frame is a copy of it with the moving marker and
    // the frame number drawn on, so a frame costs a copy and two small fills, a small
    // fraction of the frame interval even at 1920x1080.
    std::vector<uint8_t> frame(int64_t index) override {
        if (base_.empty()) drawBase();
        std::vector<uint8_t> pixels(base_);
        int stride = width_ * 4;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, width_, height_, stride);
        cairo_t* cr = cairo_create(surface);
        // One sweep across the picture every two seconds at 30 frames per second.
        double side = std::max(4.0, height_ / 8.0);
        double travel = std::max(1.0, width_ - side);
        double x = std::fmod(double(index) / 60.0, 1.0) * travel;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, x, height_ * 0.75 - side / 2, side, side);
        cairo_fill(cr);
        double fontSize = captionFontSize();
        cairo_set_font_size(cr, fontSize);
        cairo_move_to(cr, fontSize * 0.5, fontSize * 2.3);
        cairo_show_text(cr, ("frame " + std::to_string(index)).c_str());
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        // RGB24 leaves the unused byte of what was drawn now undefined; the frames are opaque.
        int top = std::max(0, int(fontSize * 1.3)), bottom = std::min(height_, int(fontSize * 2.6) + 1);
        auto opaque = [&](int fromRow, int toRow) {
            for (int y = std::max(0, fromRow); y < std::min(height_, toRow); ++y)
                for (int i = 0; i < width_; ++i) pixels[size_t(y) * stride + size_t(i) * 4 + 3] = 0xff;
        };
        opaque(top, bottom);
        opaque(int(height_ * 0.75 - side / 2) - 1, int(height_ * 0.75 + side / 2) + 2);
        return pixels;
    }

private:
    double captionFontSize() const { return std::max(8.0, height_ / 12.0); }

    void drawBase() {
        int stride = width_ * 4;  // RGB24 rows are whole 32-bit pixels
        base_.assign(size_t(stride) * height_, 0);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(base_.data(), CAIRO_FORMAT_RGB24, width_, height_, stride);
        cairo_t* cr = cairo_create(surface);
        static const double bars[7][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0}, {0, 0.75, 0.75}, {0, 0.75, 0},
                                          {0.75, 0, 0.75},    {0.75, 0, 0},    {0, 0, 0.75}};
        double barWidth = double(width_) / 7;
        for (int i = 0; i < 7; ++i) {
            cairo_set_source_rgb(cr, bars[i][0], bars[i][1], bars[i][2]);
            cairo_rectangle(cr, i * barWidth, 0, barWidth + 1, height_);
            cairo_fill(cr);
        }
        double fontSize = captionFontSize();
        cairo_set_font_size(cr, fontSize);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 0, 0, width_, fontSize * 2.6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, fontSize * 0.5, fontSize * 1.1);
        cairo_show_text(cr, name_.c_str());
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        // A real sensor's picture is never clean: a little grain makes the encoder work as
        // it does on camera pictures (and spend their bit rate). The caption band's lower
        // line, where the frame number goes, is left clean.
        uint32_t state = 1u;
        size_t clean0 = size_t(std::max(0, int(fontSize * 1.3))) * stride;
        size_t clean1 = size_t(std::min(height_, int(fontSize * 2.6))) * stride;
        for (size_t i = 0; i + 3 < base_.size(); i += 4) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            if (i < clean0 || i >= clean1)
                for (int c = 0; c < 3; ++c) {
                    int v = base_[i + size_t(c)] + int((state >> (8 * c)) & 3) - 2;
                    base_[i + size_t(c)] = uint8_t(std::clamp(v, 0, 255));
                }
            base_[i + 3] = 0xff;
        }
    }

    std::string name_;
    std::vector<uint8_t> base_;
};

// Decodes the file's first video stream in order, starting again at the end; each call
// gives the next picture, so the file plays at the camera's rate whatever its own.
class FileSource : public CameraSource {
public:
    FileSource(int32_t width, int32_t height) : CameraSource(width, height) {}
    ~FileSource() override {
        sws_freeContext(sws_);
        av_frame_free(&decoded_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    bool open(const std::string& path, Error* error) {
        auto fail = [&](const std::string& what) {
            if (error) *error = {kMediaErrorDomain, ErrorCode::SourceUnreadable, what + ": " + path};
            return false;
        };
        if (openLocalInput(&format_, path) < 0) return fail("cannot open the video file");
        if (avformat_find_stream_info(format_, nullptr) < 0) return fail("cannot read the video file");
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return fail("no video in the file");
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0 ||
            avcodec_open2(codec_, decoder, nullptr) < 0)
            return fail("cannot decode the video file");
        decoded_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!next(true)) return fail("no picture in the video file");
        return true;
    }

    std::vector<uint8_t> frame(int64_t index) override {
        if (index > 0) next(false);
        return last_;
    }

private:
    bool next(bool first) {
        for (int rewinds = 0; rewinds < 2;) {
            int got = avcodec_receive_frame(codec_, decoded_);
            if (got == 0) {
                convert();
                return true;
            }
            if (got == AVERROR_EOF) {
                if (first && rewinds > 0) return false;
                av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(codec_);
                ++rewinds;
                continue;
            }
            int read = av_read_frame(format_, packet_);
            if (read < 0) {
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
        return false;
    }

    void convert() {
        sws_ = sws_getCachedContext(sws_, decoded_->width, decoded_->height, AVPixelFormat(decoded_->format), width_,
                                    height_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        last_.assign(size_t(width_) * height_ * 4, 0);
        if (!sws_) return;
        uint8_t* dst[4] = {last_.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width_ * 4, 0, 0, 0};
        sws_scale(sws_, decoded_->data, decoded_->linesize, 0, decoded_->height, dst, dstStride);
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int stream_ = -1;
    std::vector<uint8_t> last_;
};

}  // namespace

std::unique_ptr<CameraSource> makeCameraSource(const std::string& cameraName, int32_t width, int32_t height,
                                               const std::string& videoFile, Error* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = {kMediaErrorDomain, ErrorCode::Unsupported, "frame size must be positive"};
        return nullptr;
    }
    if (videoFile.empty()) return std::make_unique<PatternSource>(cameraName, width, height);
    if (!ffmpeglib::load()) {
        if (error) *error = {kMediaErrorDomain, ErrorCode::SourceUnreadable, ffmpeglib::loadError()};
        return nullptr;
    }
    auto source = std::make_unique<FileSource>(width, height);
    if (!source->open(videoFile, error)) return nullptr;
    return source;
}

}  // namespace media
