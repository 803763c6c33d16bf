// FFmpeg's functions, from its libraries loaded when the first video is opened rather than
// when the program starts: the libraries and everything they pull in (some 130 shared
// objects) would otherwise cost every start tens of milliseconds, for guides without a
// single video too.
//
//     const platform::FfmpegLibrary& av = platform::Ffmpeg();   // throws when it cannot load
//     av.avformat_open_input(&format, path, nullptr, nullptr);
//
// The libraries are the ones of the FFmpeg headers this was built with (same major
// versions). A missing library or function is a std::runtime_error naming it; the next call
// tries again (a library installed meanwhile is found).
//
// Threading: any thread; the first successful load is shared by all.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace platform {

// X(library, function) for every FFmpeg function this program calls.
#define VELLOR_FFMPEG_FUNCTIONS(X)                                                                     \
    X(avutil, av_channel_layout_copy) X(avutil, av_channel_layout_default) X(avutil, av_frame_alloc)   \
    X(avutil, av_frame_free) X(avutil, av_frame_get_buffer) X(avutil, av_frame_make_writable)          \
    X(avutil, av_frame_unref) X(avutil, av_get_packed_sample_fmt) X(avutil, av_log_format_line2)       \
    X(avutil, av_log_set_callback) X(avutil, av_rescale) X(avutil, av_rescale_q)                        \
    X(avutil, av_sample_fmt_is_planar) X(avutil, av_strerror)                                           \
    X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_rescale_ts)             \
    X(avcodec, av_packet_unref) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_find_encoder)     \
    X(avcodec, avcodec_flush_buffers) X(avcodec, avcodec_free_context) X(avcodec, avcodec_open2)        \
    X(avcodec, avcodec_parameters_from_context) X(avcodec, avcodec_parameters_to_context)               \
    X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_receive_packet) X(avcodec, avcodec_send_frame) \
    X(avcodec, avcodec_send_packet)                                                                     \
    X(avformat, av_find_best_stream) X(avformat, av_guess_frame_rate)                                   \
    X(avformat, av_interleaved_write_frame) X(avformat, av_read_frame) X(avformat, av_seek_frame)       \
    X(avformat, av_write_trailer) X(avformat, avformat_alloc_context)                                   \
    X(avformat, avformat_alloc_output_context2) X(avformat, avformat_close_input)                       \
    X(avformat, avformat_find_stream_info) X(avformat, avformat_free_context)                           \
    X(avformat, avformat_new_stream) X(avformat, avformat_open_input) X(avformat, avformat_seek_file)   \
    X(avformat, avformat_write_header) X(avformat, avio_closep) X(avformat, avio_open)                  \
    X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) X(swscale, sws_getContext)             \
    X(swscale, sws_scale)

struct FfmpegLibrary {
#define VELLOR_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    VELLOR_FFMPEG_FUNCTIONS(VELLOR_FFMPEG_MEMBER)
#undef VELLOR_FFMPEG_MEMBER
};

// The loaded functions; loads the libraries on the first call.
const FfmpegLibrary& Ffmpeg();
// True once the libraries are loaded (nothing is loaded by asking).
bool FfmpegLoaded();

}  // namespace platform
