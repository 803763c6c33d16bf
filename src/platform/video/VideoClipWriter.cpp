/*
 * Encodes caller-painted RGBA pictures, and optionally a sine tone, into one video file.
 * WriteVideoClip checks the settings, sets up container and encoders in a local Writer, writes the
 * header, then sends each picture through the scaler and the encoder to the muxer. Both encoders
 * share one packet and one Drain loop, and the sound is topped up after each picture so that the
 * two tracks advance together. Streams must exist before the header, and both encoders must be
 * flushed before the trailer. Failures throw, and Writer's destructor then releases what was set
 * up so far.
 */
#include "platform/video/VideoClipWriter.h"

#include "platform/video/FfmpegLog.h"

#include "platform/video/FfmpegLibrary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

std::string AvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

// FFmpeg reports failure as a negative code; zero and positive results pass.
void Check(int error, const std::string& what) {
    if (error < 0) throw std::runtime_error("video clip writer: " + what + ": " + AvError(error));
}

// Everything the writer allocates, freed in one place whatever fails.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVStream* stream = nullptr;
    bool fileOpen = false;

    // The optional sound track.
    AVCodecContext* soundCodec = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* soundFrame = nullptr;
    std::int64_t soundSamples = 0;  // written so far

    // The free functions accept null, so a half-built Writer can be destroyed. The file is closed
    // before the context, since its handle lives in format->pb; the streams belong to the context
    // and go with it.
    ~Writer() {
        Ffmpeg().sws_freeContext(scaler);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().av_frame_free(&picture);
        Ffmpeg().av_frame_free(&soundFrame);
        Ffmpeg().avcodec_free_context(&codec);
        Ffmpeg().avcodec_free_context(&soundCodec);
        if (format) {
            if (fileOpen) Ffmpeg().avio_closep(&format->pb);
            Ffmpeg().avformat_free_context(format);
        }
    }

    // Writes whatever the encoder has ready.
    void Drain(AVCodecContext* encoder, AVStream* to) {
        for (;;) {
            int error = Ffmpeg().avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder wants more input, EOF that a flush has delivered its last
            // packet; neither is a failure.
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
            Check(error, "encoding failed");
            // The muxer may choose its own time base when the header is written. With 1/25 in the
            // encoder and 1/12800 in the stream, time 1 becomes 512.
            Ffmpeg().av_packet_rescale_ts(packet, encoder->time_base, to->time_base);
            packet->stream_index = to->index;
            // The muxer takes over the packet's data and leaves it blank, so the same packet
            // serves the next round.
            Check(Ffmpeg().av_interleaved_write_frame(format, packet), "writing failed");
        }
    }

    // Must run before the header is written, because the header describes every stream.
    void OpenSound() {
        const AVCodec* encoder = Ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder) throw std::runtime_error("video clip writer: the AAC encoder is missing");
        soundStream = Ffmpeg().avformat_new_stream(format, nullptr);
        soundCodec = Ffmpeg().avcodec_alloc_context3(encoder);
        soundFrame = Ffmpeg().av_frame_alloc();
        if (!soundStream || !soundCodec || !soundFrame) throw std::runtime_error("video clip writer: out of memory");
        soundCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        soundCodec->sample_rate = SOUND_RATE;
        Ffmpeg().av_channel_layout_default(&soundCodec->ch_layout, 2);
        soundCodec->bit_rate = 128000;
        // One tick per sample, so a sound timestamp is simply a sample count.
        soundCodec->time_base = AVRational{1, SOUND_RATE};
        // Such containers keep the codec setup in the file header instead of the packets; the
        // encoder must know this before it is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) soundCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(Ffmpeg().avcodec_open2(soundCodec, encoder, nullptr), "cannot open the sound encoder");
        Check(Ffmpeg().avcodec_parameters_from_context(soundStream->codecpar, soundCodec), "cannot describe the sound");
        soundStream->time_base = soundCodec->time_base;
        soundFrame->format = soundCodec->sample_fmt;
        soundFrame->sample_rate = SOUND_RATE;
        // The frame size is known only once the encoder is open; 0 means that it accepts any size.
        soundFrame->nb_samples = soundCodec->frame_size > 0 ? soundCodec->frame_size : 1024;
        Check(Ffmpeg().av_channel_layout_copy(&soundFrame->ch_layout, &soundCodec->ch_layout), "out of memory");
        Check(Ffmpeg().av_frame_get_buffer(soundFrame, 0), "out of memory");
    }

    // Encodes the tone up to `until` samples.
    void WriteSound(const VideoClipSettings& settings, std::int64_t until) {
        while (soundSamples < until) {
            // The encoder may still hold the buffer of the previous frame; this gives us a fresh
            // one in that case instead of overwriting it.
            Check(Ffmpeg().av_frame_make_writable(soundFrame), "out of memory");
            for (int i = 0; i < soundFrame->nb_samples; ++i) {
                // Time comes from the absolute sample index, so the wave continues without a jump
                // from one frame to the next.
                double t = static_cast<double>(soundSamples + i) / SOUND_RATE;
                auto v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * settings.soundHz * t));
                for (int c = 0; c < soundFrame->ch_layout.nb_channels; ++c)
                    reinterpret_cast<float*>(soundFrame->extended_data[c])[i] = v;
            }
            soundFrame->pts = soundSamples;
            soundSamples += soundFrame->nb_samples;
            Check(Ffmpeg().avcodec_send_frame(soundCodec, soundFrame), "encoding the sound failed");
            Drain(soundCodec, soundStream);
        }
    }

    static constexpr int SOUND_RATE = 44100;
};

}  // namespace

void WriteVideoClip(const std::filesystem::path& path, const VideoClipSettings& settings,
                    const std::function<void(int index, std::vector<engine::Color32>& pixels)>& paint) {
    // Rejected before any file is touched; the later size and rate calculations rely on these
    // ranges.
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 || settings.width > 8192 ||
        settings.height > 8192 || settings.framesPerSecond < 1 || settings.frameCount < 1)
        throw std::runtime_error("video clip writer: unusable clip size or rate");

    RouteFfmpegLog();
    Writer w;
    Check(Ffmpeg().avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()), "no container for '" + path.string() + "'");
    const AVCodec* encoder = Ffmpeg().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("video clip writer: the MPEG-4 encoder is missing");
    w.stream = Ffmpeg().avformat_new_stream(w.format, nullptr);
    w.codec = Ffmpeg().avcodec_alloc_context3(encoder);
    w.picture = Ffmpeg().av_frame_alloc();
    w.packet = Ffmpeg().av_packet_alloc();
    if (!w.stream || !w.codec || !w.picture || !w.packet) throw std::runtime_error("video clip writer: out of memory");

    w.codec->width = settings.width;
    w.codec->height = settings.height;
    // One tick per picture, so the picture index serves as its timestamp.
    w.codec->time_base = AVRational{1, settings.framesPerSecond};
    w.codec->framerate = AVRational{settings.framesPerSecond, 1};
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->gop_size = 12;
    // Without B-frames, packets come out in the order in which the pictures went in.
    w.codec->max_b_frames = 0;
    // A fixed, fine quantiser: test patterns must survive the round trip recognisably.
    w.codec->flags |= AV_CODEC_FLAG_QSCALE;
    w.codec->global_quality = FF_QP2LAMBDA * 3;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(Ffmpeg().avcodec_open2(w.codec, encoder, nullptr), "cannot open the encoder");
    // Copied after opening, because opening the encoder fills in the setup data that the container
    // needs.
    Check(Ffmpeg().avcodec_parameters_from_context(w.stream->codecpar, w.codec), "cannot describe the stream");
    w.stream->time_base = w.codec->time_base;
    w.stream->avg_frame_rate = w.codec->framerate;
    if (settings.soundHz > 0) w.OpenSound();

    // The file is created only now, so a missing encoder or unknown container leaves an existing
    // file untouched.
    Check(Ffmpeg().avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create '" + path.string() + "'");
    w.fileOpen = true;
    Check(Ffmpeg().avformat_write_header(w.format, nullptr), "cannot write the header");

    w.picture->format = w.codec->pix_fmt;
    w.picture->width = settings.width;
    w.picture->height = settings.height;
    Check(Ffmpeg().av_frame_get_buffer(w.picture, 0), "out of memory");
    w.scaler = Ffmpeg().sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.scaler) throw std::runtime_error("video clip writer: cannot convert the picture format");

    std::vector<engine::Color32> pixels(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height));
    for (int i = 0; i < settings.frameCount; ++i) {
        // Each picture starts as opaque black, so nothing of the previous one shows through where
        // `paint` draws nothing.
        std::fill(pixels.begin(), pixels.end(), engine::Color32{0, 0, 0, 255});
        // `paint` must leave the vector at width × height entries, since the scaler reads that
        // many.
        paint(i, pixels);
        Check(Ffmpeg().av_frame_make_writable(w.picture), "out of memory");
        // RGBA is packed into a single plane, so only the first pointer and stride are used; a
        // Color32 is read as four bytes.
        const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(pixels.data()), nullptr, nullptr,
                                         nullptr};
        int sourceStride[4] = {settings.width * 4, 0, 0, 0};
        Ffmpeg().sws_scale(w.scaler, source, sourceStride, 0, settings.height, w.picture->data, w.picture->linesize);
        w.picture->pts = i;
        Check(Ffmpeg().avcodec_send_frame(w.codec, w.picture), "encoding failed");
        w.Drain(w.codec, w.stream);
        // Sound is due up to the end of this picture. At 25 frames per second the first target is
        // 44100 / 25 = 1764 samples, met by two frames of 1024 (2048 in all); the second is 3528,
        // which takes two more.
        if (w.soundCodec) w.WriteSound(settings, std::int64_t{i + 1} * Writer::SOUND_RATE / settings.framesPerSecond);
    }
    // A null frame tells the encoder that no more input comes, so Drain then collects what it
    // still held back.
    Check(Ffmpeg().avcodec_send_frame(w.codec, nullptr), "encoding failed");
    w.Drain(w.codec, w.stream);
    if (w.soundCodec) {
        Check(Ffmpeg().avcodec_send_frame(w.soundCodec, nullptr), "encoding the sound failed");
        w.Drain(w.soundCodec, w.soundStream);
    }
    // Writes out packets still queued for interleaving and completes the container; the file
    // itself is closed by Writer's destructor.
    Check(Ffmpeg().av_write_trailer(w.format), "cannot finish the file");
}

}  // namespace platform
