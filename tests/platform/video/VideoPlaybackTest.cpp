// The video player with the FFmpeg decoder installed, on a generated clip.
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/VideoPlayer.h"
#include "platform/video/FfmpegVideoDecoder.h"

#include "PatternClip.h"
#include "support/FrameFixture.h"

#include <SDL.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::VideoPlayer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class VideoPlayback : public vtest::FrameFixture {
protected:
    VideoPlayback() : saved(VideoPlayer::DecoderFactory()), directory(vtest::MakeTempDirectory("vellor-playback")) {
        platform::InstallVideoDecoder();
        auto& engine = Run().Engine();
        texture = engine.New<engine::Texture2D>(vtest::PATTERN_WIDTH, vtest::PATTERN_HEIGHT);
        player = engine::SceneObject::Create("Video")->AddComponent<VideoPlayer>();
        player->TargetTexture(texture);
        player->FrameReady().Add([this](VideoPlayer*, std::int64_t index) { events.push_back(index); });
        engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Error) errors.push_back(message);
            });
    }
    ~VideoPlayback() override {
        Run().Stop();
        VideoPlayer::DecoderFactory(saved);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    void Load(const std::filesystem::path& path) {
        player->Clip(Run().Engine().New<engine::VideoClip>(path));
    }
    // Frames with the clock standing still until `done` holds (at most five seconds of real
    // time: the sanitizer build decodes slowly).
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < 2500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
            RunFrames(1);
        }
        return done();
    }
    int TextureShows() const {
        return vtest::ReadPatternIndex(texture->Pixels(), texture->Width(), texture->Height());
    }
    bool TextureIsEmpty() const {
        for (const engine::Color32& c : texture->Pixels())
            if (c != engine::Color32{}) return false;
        return true;
    }

    engine::VideoDecoderFactory saved;
    std::filesystem::path directory;
    engine::Texture2D* texture = nullptr;
    VideoPlayer* player = nullptr;
    std::vector<std::int64_t> events;
    std::vector<std::string> errors;
};

TEST_F(VideoPlayback, TheFirstFrameArrivesAsAFrameReadyEventAndPauseHoldsIt) {
    Load(vtest::WritePatternClip(directory));
    player->SendFrameReadyEvents(true);
    player->Play();
    ASSERT_TRUE(Pump([&] { return !events.empty(); }));
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_EQ(TextureShows(), 0);

    player->Pause();
    auto version = texture->Version();
    for (int i = 0; i < 50; ++i) {  // a second of engine time, with time for the worker
        std::this_thread::sleep_for(1ms);
        Advance(20ms);
    }
    EXPECT_EQ(player->Frame(), 0);
    EXPECT_EQ(texture->Version(), version);
    EXPECT_THAT(events, ElementsAre(0));

    // One second of playing later the texture shows frame 25.
    player->Play();
    Advance(1s);
    ASSERT_TRUE(Pump([&] { return player->Frame() == 25; }));
    EXPECT_EQ(TextureShows(), 25);
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayback, AFileThatIsNoVideoIsLoggedAndLeavesTheTextureEmpty) {
    std::ofstream(directory / "notes.mp4") << "not a video\n";
    for (const char* name : {"missing.mp4", "notes.mp4"}) {
        SCOPED_TRACE(name);
        errors.clear();
        Load(directory / name);
        player->SendFrameReadyEvents(true);
        player->Play();
        ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
        EXPECT_THAT(errors[0], HasSubstr(name));
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_TRUE(TextureIsEmpty());
        EXPECT_TRUE(events.empty());
    }
}

// The float samples of a raw sound file from byte `from` on.
std::vector<float> ReadSamples(const std::filesystem::path& path, std::uintmax_t from) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<float> samples;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    return samples;
}

TEST_F(VideoPlayback, TheSoundTrackPlaysOnTheDeviceOnlyWhilePlaying) {
    // SDL's disk driver writes what the device plays into a file, at the pace of real time,
    // and silence while the device is paused.
    std::filesystem::path written = directory / "device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", written.c_str(), 1);
    struct Cleanup {
        vtest::TestEngine& run;
        ~Cleanup() {
            run.Stop();  // the players let go of their devices first
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            unsetenv("SDL_AUDIODRIVER");
            unsetenv("SDL_DISKAUDIOFILE");
        }
    } cleanup{Run()};
    platform::InstallVideoDecoder(platform::VideoSound::On);
    ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << SDL_GetError();

    auto loud = [](const std::vector<float>& samples) {
        std::size_t n = 0;
        for (float v : samples) n += std::fabs(v) > 0.2f;
        return n;
    };
    auto size = [&] { return std::filesystem::exists(written) ? std::filesystem::file_size(written) : 0; };
    auto wait = [&](std::chrono::milliseconds total) {
        for (auto passed = 0ms; passed < total; passed += 5ms) {
            std::this_thread::sleep_for(5ms);
            Advance(5ms);
        }
    };

    Load(vtest::WritePatternClip(directory, "tone.mp4", 440));
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->Frame() >= 0; }));
    wait(400ms);
    EXPECT_GT(loud(ReadSamples(written, 0)), 2000u) << "the tone was not played";

    player->Pause();
    wait(250ms);  // what the device had taken before the pause
    auto pausedAt = size();
    wait(200ms);
    EXPECT_GT(size(), pausedAt);  // the device runs on, playing silence
    EXPECT_EQ(loud(ReadSamples(written, pausedAt)), 0u);
}

}  // namespace
