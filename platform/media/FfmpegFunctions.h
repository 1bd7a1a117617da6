/*
 * Redirects each listed FFmpeg call in an including file to a function pointer resolved by name
 * from the loaded libraries. One list macro names the functions. Its first expansion defines, per
 * name, an inline accessor whose function-local static holds the address cast to that function's
 * declared type. A #define per name then makes the bare name call its accessor, so callers keep
 * writing ordinary FFmpeg calls. The lookup for a function happens on its first call, and later
 * calls reuse the stored pointer.
 */
#pragma once
// FFmpeg's functions as the media stand-ins call them: through pointers looked up at the
// first call, in the libraries media/FfmpegLibrary.h loads.
//
// Include after any FFmpeg header (it brings those it names itself): from here on each
// FFmpeg function named below is called through its pointer. A function missing from the
// list fails the program's link (nothing links FFmpeg), so the list cannot fall behind the
// code. load() must have succeeded before the first call.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/FfmpegLibrary.h"

// Each entry here must have a matching #define below. A #define without an entry names an accessor
// that was never defined and fails to compile. The last entry's backslash continues onto the empty
// line after it, which ends the macro, so that line must stay empty.
#define VS_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_compare) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_channel_layout_uninit) \
    X(av_d2q) \
    X(av_dict_copy) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_display_rotation_get) \
    X(av_find_best_stream) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_move_ref) \
    X(av_frame_unref) \
    X(av_get_exact_bits_per_sample) \
    X(av_free) \
    X(av_freep) \
    X(av_interleaved_write_frame) \
    X(av_log_get_level) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_new_packet) \
    X(av_opt_set) \
    X(av_opt_set_double) \
    X(av_opt_set_int) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_seek_frame) \
    X(av_stream_get_side_data) \
    X(av_stream_new_side_data) \
    X(av_strerror) \
    X(av_write_frame) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_seek_file) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_closep) \
    X(avio_context_free) \
    X(avio_open) \
    X(avio_size) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_getContext) \
    X(sws_scale) \

namespace media::ffmpeglib {
// decltype(&::name) takes the type from the real declaration in the FFmpeg header, so calls
// through the pointer keep full argument checking. ::name still means the real function here only
// because the redirecting #defines come later in this header. The static is initialised once, in a
// thread-safe way, and because the function is inline every translation unit shares that one
// static. #name stringifies the argument as written, so symbol() gets the plain exported name.
#define VS_FFMPEG_POINTER(name)                                                                \
    inline decltype(&::name) name##_fn() {                                                     \
        static const auto fn = reinterpret_cast<decltype(&::name)>(symbol(#name));             \
        return fn;                                                                             \
    }
// The expansion defines av_frame_alloc_fn() and its peers inside media::ffmpeglib.
VS_FFMPEG_FUNCTIONS(VS_FFMPEG_POINTER)
#undef VS_FFMPEG_POINTER
}  // namespace media::ffmpeglib

// These object-like macros apply to all later text, which is why FFmpeg headers must come first. A
// declaration such as `void av_free(void *ptr);` seen after them would turn into a call expression
// and fail to compile. The parentheses keep each expansion a single expression.
#define av_channel_layout_compare (::media::ffmpeglib::av_channel_layout_compare_fn())
#define av_channel_layout_copy (::media::ffmpeglib::av_channel_layout_copy_fn())
#define av_channel_layout_default (::media::ffmpeglib::av_channel_layout_default_fn())
#define av_channel_layout_uninit (::media::ffmpeglib::av_channel_layout_uninit_fn())
#define av_d2q (::media::ffmpeglib::av_d2q_fn())
#define av_dict_copy (::media::ffmpeglib::av_dict_copy_fn())
#define av_dict_free (::media::ffmpeglib::av_dict_free_fn())
#define av_dict_set (::media::ffmpeglib::av_dict_set_fn())
#define av_display_rotation_get (::media::ffmpeglib::av_display_rotation_get_fn())
#define av_find_best_stream (::media::ffmpeglib::av_find_best_stream_fn())
// A call av_frame_alloc() expands to (::media::ffmpeglib::av_frame_alloc_fn())(). The first
// parentheses yield the stored pointer, and the second call it.
#define av_frame_alloc (::media::ffmpeglib::av_frame_alloc_fn())
#define av_frame_free (::media::ffmpeglib::av_frame_free_fn())
#define av_frame_get_buffer (::media::ffmpeglib::av_frame_get_buffer_fn())
#define av_frame_make_writable (::media::ffmpeglib::av_frame_make_writable_fn())
#define av_frame_move_ref (::media::ffmpeglib::av_frame_move_ref_fn())
#define av_frame_unref (::media::ffmpeglib::av_frame_unref_fn())
#define av_get_exact_bits_per_sample (::media::ffmpeglib::av_get_exact_bits_per_sample_fn())
#define av_free (::media::ffmpeglib::av_free_fn())
#define av_freep (::media::ffmpeglib::av_freep_fn())
#define av_interleaved_write_frame (::media::ffmpeglib::av_interleaved_write_frame_fn())
#define av_log_get_level (::media::ffmpeglib::av_log_get_level_fn())
#define av_log_set_level (::media::ffmpeglib::av_log_set_level_fn())
#define av_malloc (::media::ffmpeglib::av_malloc_fn())
#define av_new_packet (::media::ffmpeglib::av_new_packet_fn())
#define av_opt_set (::media::ffmpeglib::av_opt_set_fn())
#define av_opt_set_double (::media::ffmpeglib::av_opt_set_double_fn())
#define av_opt_set_int (::media::ffmpeglib::av_opt_set_int_fn())
#define av_packet_alloc (::media::ffmpeglib::av_packet_alloc_fn())
#define av_packet_free (::media::ffmpeglib::av_packet_free_fn())
#define av_packet_rescale_ts (::media::ffmpeglib::av_packet_rescale_ts_fn())
#define av_packet_unref (::media::ffmpeglib::av_packet_unref_fn())
#define av_read_frame (::media::ffmpeglib::av_read_frame_fn())
#define av_seek_frame (::media::ffmpeglib::av_seek_frame_fn())
#define av_stream_get_side_data (::media::ffmpeglib::av_stream_get_side_data_fn())
#define av_stream_new_side_data (::media::ffmpeglib::av_stream_new_side_data_fn())
#define av_strerror (::media::ffmpeglib::av_strerror_fn())
#define av_write_frame (::media::ffmpeglib::av_write_frame_fn())
#define av_write_trailer (::media::ffmpeglib::av_write_trailer_fn())
#define avcodec_alloc_context3 (::media::ffmpeglib::avcodec_alloc_context3_fn())
#define avcodec_find_decoder (::media::ffmpeglib::avcodec_find_decoder_fn())
#define avcodec_find_encoder (::media::ffmpeglib::avcodec_find_encoder_fn())
#define avcodec_find_encoder_by_name (::media::ffmpeglib::avcodec_find_encoder_by_name_fn())
#define avcodec_flush_buffers (::media::ffmpeglib::avcodec_flush_buffers_fn())
#define avcodec_free_context (::media::ffmpeglib::avcodec_free_context_fn())
#define avcodec_get_name (::media::ffmpeglib::avcodec_get_name_fn())
#define avcodec_open2 (::media::ffmpeglib::avcodec_open2_fn())
#define avcodec_parameters_copy (::media::ffmpeglib::avcodec_parameters_copy_fn())
#define avcodec_parameters_from_context (::media::ffmpeglib::avcodec_parameters_from_context_fn())
#define avcodec_parameters_to_context (::media::ffmpeglib::avcodec_parameters_to_context_fn())
#define avcodec_receive_frame (::media::ffmpeglib::avcodec_receive_frame_fn())
#define avcodec_receive_packet (::media::ffmpeglib::avcodec_receive_packet_fn())
#define avcodec_send_frame (::media::ffmpeglib::avcodec_send_frame_fn())
#define avcodec_send_packet (::media::ffmpeglib::avcodec_send_packet_fn())
#define avformat_alloc_context (::media::ffmpeglib::avformat_alloc_context_fn())
#define avformat_alloc_output_context2 (::media::ffmpeglib::avformat_alloc_output_context2_fn())
#define avformat_close_input (::media::ffmpeglib::avformat_close_input_fn())
#define avformat_find_stream_info (::media::ffmpeglib::avformat_find_stream_info_fn())
#define avformat_free_context (::media::ffmpeglib::avformat_free_context_fn())
#define avformat_new_stream (::media::ffmpeglib::avformat_new_stream_fn())
#define avformat_open_input (::media::ffmpeglib::avformat_open_input_fn())
#define avformat_seek_file (::media::ffmpeglib::avformat_seek_file_fn())
#define avformat_write_header (::media::ffmpeglib::avformat_write_header_fn())
#define avio_alloc_context (::media::ffmpeglib::avio_alloc_context_fn())
#define avio_closep (::media::ffmpeglib::avio_closep_fn())
#define avio_context_free (::media::ffmpeglib::avio_context_free_fn())
#define avio_open (::media::ffmpeglib::avio_open_fn())
#define avio_size (::media::ffmpeglib::avio_size_fn())
#define swr_alloc_set_opts2 (::media::ffmpeglib::swr_alloc_set_opts2_fn())
#define swr_convert (::media::ffmpeglib::swr_convert_fn())
#define swr_free (::media::ffmpeglib::swr_free_fn())
#define swr_get_out_samples (::media::ffmpeglib::swr_get_out_samples_fn())
#define swr_init (::media::ffmpeglib::swr_init_fn())
#define sws_freeContext (::media::ffmpeglib::sws_freeContext_fn())
#define sws_getCachedContext (::media::ffmpeglib::sws_getCachedContext_fn())
#define sws_getContext (::media::ffmpeglib::sws_getContext_fn())
#define sws_scale (::media::ffmpeglib::sws_scale_fn())
