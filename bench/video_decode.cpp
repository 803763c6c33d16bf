// Decoding throughput of a video block's clip: three seconds of 480 × 270 at 25 frames a
// second, decoded to RGBA at the block's texture size. "x_realtime" is the seconds of video
// decoded per second of work; the goal is at least 10.
#include "platform/video/FfmpegVideoDecoder.h"
#include "platform/video/VideoClipWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr platform::VideoClipSettings CLIP{480, 270, 25, 75};

// A moving gradient with a bouncing block: enough change between frames that the encoder
// writes real motion, as a filmed clip has.
void Paint(int index, std::vector<engine::Color32>& pixels) {
    for (int y = 0; y < CLIP.height; ++y)
        for (int x = 0; x < CLIP.width; ++x) {
            auto v = static_cast<std::uint8_t>((x + y + index * 4) & 0xFF);
            pixels[static_cast<std::size_t>(y * CLIP.width + x)] = {v, static_cast<std::uint8_t>(255 - v),
                                                                    static_cast<std::uint8_t>(index * 3), 255};
        }
    int bx = (index * 7) % (CLIP.width - 60), by = (index * 5) % (CLIP.height - 60);
    for (int y = by; y < by + 60; ++y)
        for (int x = bx; x < bx + 60; ++x) pixels[static_cast<std::size_t>(y * CLIP.width + x)] = {255, 255, 255, 255};
}

// The clip, written once per run into a directory of its own, removed at exit. The path is
// never destroyed, so the exit handler can still read it.
const std::filesystem::path& ClipPath() {
    static const std::filesystem::path* path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellor-bench-video-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* p = new std::filesystem::path(std::filesystem::path(pattern) / "clip.mp4");
        platform::WriteVideoClip(*p, CLIP, Paint);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ClipPath().parent_path(), ignored);
        });
        return p;
    }();
    return *path;
}

void DecodeTestClip(benchmark::State& state) {
    const std::filesystem::path& path = ClipPath();
    std::int64_t frames = 0;
    for (auto _ : state) {
        platform::FfmpegVideoDecoder decoder;
        decoder.Open(path, CLIP.width, CLIP.height, {});
        engine::VideoFrame frame;
        while (decoder.Next(frame)) {
            benchmark::DoNotOptimize(frame.pixels.data());
            ++frames;
        }
    }
    state.SetItemsProcessed(frames);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / CLIP.framesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeTestClip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
