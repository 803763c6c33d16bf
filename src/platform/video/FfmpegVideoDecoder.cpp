/*
 * Decodes a video file into RGBA frames with FFmpeg and plays its sound on an SDL device. Open
 * sets up the picture stream, then the sound if it can, and tells FFmpeg to drop the other
 * streams. Next pulls packets until the picture decoder yields a frame, queueing sound that it
 * meets on the way, and Convert scales the frame and works out its time. Rewind seeks to the start
 * and resets the decoders and counters, so that Next can begin again. A picture failure throws,
 * while a sound failure leaves the video silent.
 */
#include "platform/video/FfmpegVideoDecoder.h"

#include "engine/Log.h"
#include "platform/video/FfmpegLog.h"

#include "platform/video/FfmpegLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// The frames are written straight into Color32 pixels as RGBA bytes.
static_assert(sizeof(engine::Color32) == 4 && offsetof(engine::Color32, r) == 0 &&
              offsetof(engine::Color32, a) == 3);

// Consecutive packets that fail to decode before the stream counts as undecodable.
constexpr int MAX_BAD_PACKETS = 64;
// Used when the file states no frame rate.
constexpr engine::Micros FALLBACK_FRAME_DURATION{40000};

std::string AvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ffmpeg().av_strerror(error, text, sizeof text);
    return text;
}

[[noreturn]] void Fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + AvError(error));
}

// The clip's sound on an SDL audio device of its own. SDL converts the rate and channels
// to what the device plays; samples are queued as the decoder reads them.
class SdlSound final : public engine::VideoSound {
public:
    // Takes over the device, which is closed when the last owner of this object lets go.
    explicit SdlSound(SDL_AudioDeviceID id) : device(id) {}
    ~SdlSound() override { SDL_CloseAudioDevice(device); }
    void Resume() override { SDL_PauseAudioDevice(device, 0); }
    void Pause() override { SDL_PauseAudioDevice(device, 1); }
    void Queue(const std::vector<float>& samples) {
        // SDL copies the samples, so the caller may reuse its buffer at once. The length is in
        // bytes: 1024 stereo samples make 2048 floats, or 8192 bytes.
        SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
    }

private:
    SDL_AudioDeviceID device;
};

// One sample of any of FFmpeg's sample formats as a float in -1..1.
float SampleAt(AVSampleFormat packed, const std::uint8_t* data, std::size_t k) {
    switch (packed) {
        // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
        case AV_SAMPLE_FMT_U8: return (static_cast<float>(data[k]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16: return static_cast<float>(reinterpret_cast<const std::int16_t*>(data)[k]) / 32768.0f;
        // Divided as a double, because a float cannot hold every 32-bit integer exactly.
        case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const std::int32_t*>(data)[k] / 2147483648.0);
        case AV_SAMPLE_FMT_S64: return static_cast<float>(static_cast<double>(reinterpret_cast<const std::int64_t*>(data)[k]) / 9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[k];
        case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(data)[k]);
        // An unknown format becomes silence.
        default: return 0.0f;
    }
}

// A track with more channels than this is not played.
constexpr int MAX_SOUND_CHANNELS = 8;

}  // namespace

// Owns all FFmpeg objects of one open video. The pointers start null and are filled step by step,
// so the destructor can clean up after an Open that threw halfway.
struct FfmpegVideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    int stream = -1;
    int outWidth = 0;
    int outHeight = 0;
    AVRational timeBase{1, 1};
    // The stream's first timestamp, in timeBase units. It is subtracted from frame times, so
    // playback starts near zero, and it is where Rewind seeks to.
    std::int64_t startPts = 0;
    // Stands in for a frame's duration, and for its time, when the stream gives none.
    engine::Micros nominal = FALLBACK_FRAME_DURATION;
    std::int64_t nextIndex = 0;
    engine::Micros lastTime{0};
    bool inputEnded = false;  // the decoder was told that no more packets come
    // Counts the picture packets refused in a row; an accepted one sets it back to zero.
    int badPackets = 0;
    engine::CancellationToken cancel;

    // The sound track, decoded only when a device plays it.
    int soundStream = -1;
    AVCodecContext* soundCodec = nullptr;
    AVFrame* soundFrame = nullptr;
    // Shared with whoever calls Sound, so the device can outlive the decoder. Null means that the
    // video plays silently.
    std::shared_ptr<SdlSound> sound;
    std::vector<float> interleaved;

    ~Impl() {
        sound.reset();
        if (!FfmpegLoaded()) return;  // nothing of FFmpeg's was made
        // These functions accept null, so a partly finished Open needs no separate cleanup.
        // Closing the input comes last; its interrupt callback still reads `cancel`, which is
        // destroyed after this body.
        Ffmpeg().av_frame_free(&soundFrame);
        Ffmpeg().avcodec_free_context(&soundCodec);
        Ffmpeg().sws_freeContext(scaler);
        Ffmpeg().av_frame_free(&decoded);
        Ffmpeg().av_packet_free(&packet);
        Ffmpeg().avcodec_free_context(&codec);
        Ffmpeg().avformat_close_input(&format);
    }

    // Blocking reads ask this; non-zero makes them return AVERROR_EXIT.
    static int Interrupt(void* opaque) { return static_cast<Impl*>(opaque)->cancel.IsCancellationRequested() ? 1 : 0; }

    // Opens the sound track on a device when the process has SDL audio (the desktop shell
    // starts it; headless runs do not, and play silently).
    void OpenSound(const std::filesystem::path& path) {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
        const AVCodec* decoder = nullptr;
        // Passing the picture's stream makes FFmpeg prefer sound that belongs to the same
        // programme.
        int index = Ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, stream, &decoder, 0);
        if (index < 0 || !decoder) return;
        soundCodec = Ffmpeg().avcodec_alloc_context3(decoder);
        soundFrame = Ffmpeg().av_frame_alloc();
        if (!soundCodec || !soundFrame ||
            Ffmpeg().avcodec_parameters_to_context(soundCodec, format->streams[index]->codecpar) < 0 ||
            Ffmpeg().avcodec_open2(soundCodec, decoder, nullptr) < 0) {
            engine::LogInfo("video: the sound of '" + path.string() + "' cannot be decoded; it plays silently");
            return;
        }
        int channels = soundCodec->ch_layout.nb_channels;
        // Leaves `sound` null, so Next treats the video as silent even though a sound decoder
        // exists.
        if (channels < 1 || channels > MAX_SOUND_CHANNELS || soundCodec->sample_rate <= 0) return;
        SDL_AudioSpec want{};
        want.freq = soundCodec->sample_rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        SDL_AudioSpec have{};
        // No changes to the wanted format are allowed, so SDL converts for the device and Queue
        // can go on sending the decoder's rate and channels.
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // opens paused
        if (device == 0) {
            engine::LogInfo(std::string("video: no sound device (") + SDL_GetError() + "); '" + path.string() +
                            "' plays silently");
            return;
        }
        sound = std::make_shared<SdlSound>(device);
        soundStream = index;
    }

    // Decodes a packet of the sound track (nullptr: the end) and queues what comes out.
    // Damaged sound is skipped: the picture matters more.
    void DecodeSound(const AVPacket* soundPacket) {
        // One packet can yield several frames or none, so the loop below takes out whatever is
        // ready.
        if (Ffmpeg().avcodec_send_packet(soundCodec, soundPacket) < 0) return;
        while (Ffmpeg().avcodec_receive_frame(soundCodec, soundFrame) == 0) {
            const int channels = std::min(soundFrame->ch_layout.nb_channels, soundCodec->ch_layout.nb_channels);
            const auto sampleFormat = static_cast<AVSampleFormat>(soundFrame->format);
            const bool planar = Ffmpeg().av_sample_fmt_is_planar(sampleFormat);
            const AVSampleFormat packed = Ffmpeg().av_get_packed_sample_fmt(sampleFormat);
            const int samples = soundFrame->nb_samples;
            // The buffer is filled with zeros for the channel count the device was opened with, so
            // a channel missing from this frame stays silent.
            interleaved.assign(static_cast<std::size_t>(samples) * static_cast<std::size_t>(soundCodec->ch_layout.nb_channels), 0.0f);
            for (int c = 0; c < channels; ++c) {
                // Planar formats keep one buffer per channel, packed ones a single buffer with the
                // channels side by side.
                const std::uint8_t* data = soundFrame->extended_data[planar ? c : 0];
                for (int i = 0; i < samples; ++i) {
                    std::size_t k = planar ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i * channels + c);
                    // In stereo, sample 3 of channel 1 lands at 3 * 2 + 1 = 7.
                    interleaved[static_cast<std::size_t>(i * soundCodec->ch_layout.nb_channels + c)] = SampleAt(packed, data, k);
                }
            }
            sound->Queue(interleaved);
            Ffmpeg().av_frame_unref(soundFrame);
        }
    }

    // Scales the decoded picture into `out` and gives it its index, time and duration. Times never
    // go back or below zero.
    void Convert(engine::VideoFrame& out) {
        // Reuses the scaler while size and format stay the same, and replaces it when the stream
        // changes them midway.
        scaler = Ffmpeg().sws_getCachedContext(scaler, decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), outWidth, outHeight,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) throw std::runtime_error("cannot convert the picture format");
        out.width = outWidth;
        out.height = outHeight;
        out.pixels.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
        // Points into the pixel buffer, so it must be taken after the resize above.
        std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
        // Rows are tightly packed at four bytes a pixel: a width of 640 gives 2560.
        int strides[4] = {outWidth * 4, 0, 0, 0};
        Ffmpeg().sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);

        out.index = nextIndex++;
        std::int64_t pts = decoded->best_effort_timestamp;
        // With a time base of 1/90000, a start of 90000 and a timestamp of 93600, the frame is
        // 3600 units in, which is 40000 microseconds. Without a timestamp, the frame with index 3
        // at a nominal 40000 gets 120000.
        engine::Micros time = pts == AV_NOPTS_VALUE
                                  ? nominal * out.index
                                  : engine::Micros{Ffmpeg().av_rescale_q(pts - startPts, timeBase, AV_TIME_BASE_Q)};
        // Players show frames in decoding order; a time that goes back would stall playback.
        if (out.index > 0 && time < lastTime) time = lastTime;
        // A timestamp before the stream's stated start would give a negative time.
        if (time < engine::Micros{0}) time = engine::Micros{0};
        lastTime = time;
        out.time = time;
#if LIBAVUTIL_VERSION_MAJOR >= 58
        // The field's name depends on the FFmpeg version, so the headers decide which branch is
        // built.
        std::int64_t duration = decoded->duration;
#else
        std::int64_t duration = decoded->pkt_duration;
#endif
        out.duration = duration > 0 ? engine::Micros{Ffmpeg().av_rescale_q(duration, timeBase, AV_TIME_BASE_Q)} : nominal;
    }
};

FfmpegVideoDecoder::FfmpegVideoDecoder() : impl(std::make_unique<Impl>()) {}

FfmpegVideoDecoder::~FfmpegVideoDecoder() = default;

// Gives the fallback until Open has found a frame rate.
engine::Micros FfmpegVideoDecoder::FrameDuration() const { return impl->nominal; }

void FfmpegVideoDecoder::Open(const std::filesystem::path& path, int width, int height,
                              engine::CancellationToken cancel) {
    // The format is stored once the file has been opened, so a call that failed before that point
    // may be repeated, but one that failed later may not.
    if (impl->format) throw std::logic_error("video decoder: Open called twice");
    // Must be set before the file is opened, because FFmpeg can already ask Interrupt during that
    // call.
    impl->cancel = std::move(cancel);
    // The first video loads FFmpeg (on the player's worker, not the main thread).
    Ffmpeg();
    RouteFfmpegLog();

    AVFormatContext* format = Ffmpeg().avformat_alloc_context();
    if (!format) throw std::runtime_error("out of memory");
    format->interrupt_callback.callback = &Impl::Interrupt;
    format->interrupt_callback.opaque = impl.get();
    // On failure avformat_open_input frees the context itself.
    if (int error = Ffmpeg().avformat_open_input(&format, path.c_str(), nullptr, nullptr); error < 0)
        Fail("cannot open the file", error);
    // From here the destructor closes the input, also when a later step throws.
    impl->format = format;
    if (int error = Ffmpeg().avformat_find_stream_info(format, nullptr); error < 0) Fail("cannot read the streams", error);

    const AVCodec* decoder = nullptr;
    int stream = Ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream == AVERROR_DECODER_NOT_FOUND) throw std::runtime_error("no decoder for the video codec");
    if (stream < 0 || !decoder) throw std::runtime_error("the file has no video stream");
    impl->stream = stream;

    AVStream* video = format->streams[stream];
    impl->codec = Ffmpeg().avcodec_alloc_context3(decoder);
    if (!impl->codec) throw std::runtime_error("out of memory");
    if (int error = Ffmpeg().avcodec_parameters_to_context(impl->codec, video->codecpar); error < 0)
        Fail("cannot set up the decoder", error);
    // A page may show several videos at once; two threads each keep them well ahead of real time.
    impl->codec->thread_count = 2;
    if (int error = Ffmpeg().avcodec_open2(impl->codec, decoder, nullptr); error < 0)
        Fail(std::string("cannot open the ") + decoder->name + " decoder", error);
    if (impl->codec->width <= 0 || impl->codec->height <= 0)
        throw std::runtime_error("the video stream has no picture size");

    // The requested size counts only when both sides are positive: 640 by 0 falls back to the
    // stream's own size.
    impl->outWidth = width > 0 && height > 0 ? width : impl->codec->width;
    impl->outHeight = width > 0 && height > 0 ? height : impl->codec->height;
    impl->timeBase = video->time_base;
    impl->startPts = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    AVRational rate = Ffmpeg().av_guess_frame_rate(format, video, nullptr);
    // A rate of 30000/1001 gives 1000000 * 1001 / 30000, rounded to 33367 microseconds.
    if (rate.num > 0 && rate.den > 0)
        impl->nominal = engine::Micros{Ffmpeg().av_rescale(1000000, rate.den, rate.num)};

    impl->packet = Ffmpeg().av_packet_alloc();
    impl->decoded = Ffmpeg().av_frame_alloc();
    if (!impl->packet || !impl->decoded) throw std::runtime_error("out of memory");

    // Comes after the picture stream is chosen, which it passes on as the related stream, and
    // before the loop below, which needs to know whether the sound track is used.
    impl->OpenSound(path);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream && static_cast<int>(i) != impl->soundStream)
            format->streams[i]->discard = AVDISCARD_ALL;
}

std::shared_ptr<engine::VideoSound> FfmpegVideoDecoder::Sound() { return impl->sound; }

// Returns true with the next picture, or false at the end of the stream. Sound is queued as a side
// effect, in the order in which its packets lie in the file.
bool FfmpegVideoDecoder::Next(engine::VideoFrame& frame) {
    if (!impl->codec) throw std::logic_error("video decoder: Next before Open");
    for (;;) {
        // Asks for a frame before reading, since one packet can leave several waiting. EAGAIN
        // means that the decoder needs more input.
        int error = Ffmpeg().avcodec_receive_frame(impl->codec, impl->decoded);
        if (error == 0) {
            impl->Convert(frame);
            Ffmpeg().av_frame_unref(impl->decoded);
            return true;
        }
        if (error == AVERROR_EOF) return false;
        if (error != AVERROR(EAGAIN)) Fail("decoding failed", error);
        if (impl->inputEnded) return false;

        error = Ffmpeg().av_read_frame(impl->format, impl->packet);
        if (error == AVERROR_EOF) {
            impl->inputEnded = true;
            // The null packet switches the decoder to draining: the next rounds receive its
            // remaining frames, then AVERROR_EOF ends the loop.
            Ffmpeg().avcodec_send_packet(impl->codec, nullptr);  // drains the frames still inside
            if (impl->sound) impl->DecodeSound(nullptr);
            continue;
        }
        // The interrupt callback reported a cancellation during a blocking read.
        if (error == AVERROR_EXIT) throw std::runtime_error("cancelled");
        if (error < 0) Fail("reading failed", error);
        if (impl->sound && impl->packet->stream_index == impl->soundStream) {
            impl->DecodeSound(impl->packet);
            // Each path that goes on after a successful read releases the packet, because the next
            // read fills it again without freeing its data.
            Ffmpeg().av_packet_unref(impl->packet);
            continue;
        }
        if (impl->packet->stream_index != impl->stream) {
            Ffmpeg().av_packet_unref(impl->packet);
            continue;
        }
        error = Ffmpeg().avcodec_send_packet(impl->codec, impl->packet);
        // The decoder keeps its own reference to the data, so the packet is released whether or
        // not it was accepted.
        Ffmpeg().av_packet_unref(impl->packet);
        if (error == AVERROR_INVALIDDATA) {
            // 64 damaged packets in a row are skipped and the 65th gives up.
            if (++impl->badPackets > MAX_BAD_PACKETS) throw std::runtime_error("the video data cannot be decoded");
            continue;
        }
        if (error < 0 && error != AVERROR(EAGAIN)) Fail("decoding failed", error);
        impl->badPackets = 0;
    }
}

void FfmpegVideoDecoder::Rewind() {
    if (!impl->codec) throw std::logic_error("video decoder: Rewind before Open");
    // Seeks to a keyframe at or before the start, because decoding cannot begin between keyframes.
    int error = Ffmpeg().av_seek_frame(impl->format, impl->stream, impl->startPts, AVSEEK_FLAG_BACKWARD);
    // The second attempt accepts any position up to the start.
    if (error < 0) error = Ffmpeg().avformat_seek_file(impl->format, impl->stream, INT64_MIN, impl->startPts, impl->startPts, 0);
    if (error < 0) Fail("cannot go back to the start", error);
    // Drops frames from before the seek and ends the draining state; without this a decoder that
    // had reached the end would keep reporting it.
    Ffmpeg().avcodec_flush_buffers(impl->codec);
    // The sound decoder is drained at the end too and needs the same reset to accept packets
    // again.
    if (impl->soundCodec) Ffmpeg().avcodec_flush_buffers(impl->soundCodec);
    impl->inputEnded = false;
    impl->badPackets = 0;
    // Indexes and times start over, and a lastTime left from the previous run would hold every
    // early frame at the old end.
    impl->nextIndex = 0;
    impl->lastTime = engine::Micros{0};
}

void InstallVideoDecoder(VideoSound sound) {
    // Starts SDL audio when sound is wanted and it is not yet running. A failure is logged and the
    // decoder is installed all the same; OpenSound later finds no audio and leaves the videos
    // silent.
    if (sound == VideoSound::On && SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        engine::LogInfo(std::string("video: no sound (") + SDL_GetError() + "); videos play silently");
    engine::VideoPlayer::DecoderFactory([] { return std::make_unique<FfmpegVideoDecoder>(); });
}

}  // namespace platform
