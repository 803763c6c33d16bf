// The video players' decoder on FFmpeg: libavformat reads the file, libavcodec decodes the
// best video stream, libswscale turns each picture into RGBA at the requested size.
//
//     platform::InstallVideoDecoder(platform::VideoSound::On);   // once, before the engine runs
//
// The sound track plays on an SDL audio device when the process has SDL audio (see
// InstallVideoDecoder) and a device opens; otherwise, and headless, videos play silently.
// Other streams (subtitles, further tracks) are skipped. A packet that does not decode is skipped
// too, as players do with damaged data; a file that is missing, has no video stream or
// whose codec is unknown fails in Open.
//
// Threading: one decoder is used by one thread at a time (the player's worker).
#pragma once

#include "engine/VideoPlayer.h"

#include <memory>

namespace platform {

class FfmpegVideoDecoder final : public engine::VideoDecoder {
public:
    FfmpegVideoDecoder();
    ~FfmpegVideoDecoder() override;

    void Open(const std::filesystem::path& path, int width, int height, engine::CancellationToken cancel) override;
    bool Next(engine::VideoFrame& frame) override;
    void Rewind() override;
    std::shared_ptr<engine::VideoSound> Sound() override;

    // The nominal duration of one frame (from the frame rate); valid after Open.
    engine::Micros FrameDuration() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

enum class VideoSound { Off, On };

// Makes every video player decode with FfmpegVideoDecoder. VideoSound::On starts SDL audio
// (when nothing has yet) so that clips play their sound; headless runs pass Off.
void InstallVideoDecoder(VideoSound sound = VideoSound::Off);

}  // namespace platform
