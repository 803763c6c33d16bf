/*
 * Checks the FFmpeg decoder directly, without a player: open a clip, pull frames with Next until
 * it returns false, rewind, and fail with a reason. In the clips each picture shows its own index,
 * so ReadPatternIndex tells which picture was decoded independently of the index the decoder
 * reports. Clips and bad files share one directory, made before the first test and removed after
 * the last, so a test may reuse a clip that another one wrote.
 */
#include "platform/video/FfmpegVideoDecoder.h"

#include "PatternClip.h"
#include "support/FrameFixture.h"

#include <SDL.h>
#include <gmock/gmock.h>

#include <fstream>
#include <stdexcept>

namespace {

using engine::VideoFrame;
using platform::FfmpegVideoDecoder;
using ::testing::HasSubstr;

// One temporary directory for the suite; each clip is written when a test first needs it.
class FfmpegVideoDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { directory = new std::filesystem::path(vtest::MakeTempDirectory("vellor-video")); }
    static void TearDownTestSuite() {
        // The error_code overload reports a failed removal without throwing, so leftovers do not
        // fail the suite.
        std::error_code ignored;
        std::filesystem::remove_all(*directory, ignored);
        delete directory;
        directory = nullptr;
    }
    // "pattern.mp4", "pattern.mkv", or "tone.mp4" with a sound track.
    static std::filesystem::path Clip(const std::string& name = "pattern.mp4") {
        std::filesystem::path path = *directory / name;
        // The name decides the sound: tone.mp4 gets 440 Hz, another name gets 0 and so no sound
        // track. A file already there is reused unchanged, so one name must stand for one content.
        if (!std::filesystem::exists(path)) vtest::WritePatternClip(*directory, name.c_str(), name == "tone.mp4" ? 440 : 0);
        return path;
    }

    static inline std::filesystem::path* directory = nullptr;
};

TEST_F(FfmpegVideoDecoderTest, DecodesEveryFrameInOrderWithItsIndexAndTime) {
    for (const char* name : {"pattern.mp4", "pattern.mkv"}) {
        SCOPED_TRACE(name);
        FfmpegVideoDecoder decoder;
        // Width and height 0 keep the clip's own size, as the checks on the frame show.
        decoder.Open(Clip(name), 0, 0, {});
        EXPECT_EQ(decoder.FrameDuration(), vtest::PATTERN_FRAME_TIME);
        VideoFrame frame;
        int count = 0;
        while (decoder.Next(frame)) {
            // An ASSERT, so that a decoder that does not end stops the test here.
            ASSERT_LT(count, vtest::PATTERN_FRAMES) << "more frames than were written";
            EXPECT_EQ(frame.index, count);
            // At 25 frames a second the frame time is 40000 microseconds, so frame 10 is due at
            // 400000.
            EXPECT_EQ(frame.time, vtest::PATTERN_FRAME_TIME * count);
            EXPECT_EQ(frame.duration, vtest::PATTERN_FRAME_TIME);
            ASSERT_EQ(frame.width, vtest::PATTERN_WIDTH);
            ASSERT_EQ(frame.height, vtest::PATTERN_HEIGHT);
            EXPECT_EQ(vtest::ReadPatternIndex(frame.pixels, frame.width, frame.height), count);
            ++count;
        }
        // A count below 75 would reveal frames lost at the end, where a codec that holds pictures
        // back has to be drained.
        EXPECT_EQ(count, vtest::PATTERN_FRAMES);
        EXPECT_FALSE(decoder.Next(frame));  // stays at the end
    }
}

TEST_F(FfmpegVideoDecoderTest, ScalesToTheRequestedSizeAsRgba) {
    FfmpegVideoDecoder decoder;
    // Exactly half of 480 by 270, which leaves bands 30 pixels wide.
    decoder.Open(Clip(), 240, 135, {});
    VideoFrame frame;
    ASSERT_TRUE(decoder.Next(frame));
    ASSERT_EQ(frame.width, 240);
    ASSERT_EQ(frame.height, 135);
    ASSERT_EQ(frame.pixels.size(), 240u * 135u);
    EXPECT_EQ(vtest::ReadPatternIndex(frame.pixels, 240, 135), 0);
    // Frame 0 is all blue: the channels are in RGBA order and opaque.
    engine::Color32 c = frame.pixels[67 * 240 + 120];
    // The pixel is at row 67, column 120, the middle of the picture. The pattern's blue has red 30
    // and blue 210, so swapped channels would break both limits, while the slack allows for lossy
    // coding.
    EXPECT_LT(c.r, 80);
    EXPECT_GT(c.b, 160);
    EXPECT_EQ(c.a, 255);
}

TEST_F(FfmpegVideoDecoderTest, RewindStartsAgainAtTheFirstFrame) {
    FfmpegVideoDecoder decoder;
    decoder.Open(Clip(), 0, 0, {});
    VideoFrame frame;
    // Pass 0 stops after ten frames; the limit is tested before Next, so no eleventh is taken.
    // Pass 1 reads until Next returns false, so Rewind must also undo the end state.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // First from the middle of the clip, then from its end.
        int frames = 0;
        while ((pass == 1 || frames < 10) && decoder.Next(frame)) ++frames;
        decoder.Rewind();
        ASSERT_TRUE(decoder.Next(frame));
        EXPECT_EQ(frame.index, 0);
        EXPECT_EQ(frame.time, engine::Micros{0});
        EXPECT_EQ(vtest::ReadPatternIndex(frame.pixels, frame.width, frame.height), 0);
        // The second frame shows that decoding really continues from the start, beyond a single
        // repeated first picture.
        ASSERT_TRUE(decoder.Next(frame));
        EXPECT_EQ(vtest::ReadPatternIndex(frame.pixels, frame.width, frame.height), 1);
    }
}

TEST_F(FfmpegVideoDecoderTest, OpenFailsWithTheReasonForFilesThatAreNoVideo) {
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before Open reads them.
    std::ofstream(*directory / "notes.mp4") << "these are not the frames you are looking for\n";
    std::ofstream(*directory / "empty.mkv");
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case& c : {Case{"missing.mp4", "No such file or directory"}, Case{"notes.mp4", "Invalid data"},
                          Case{"empty.mkv", "Invalid data"}}) {
        SCOPED_TRACE(c.file);
        FfmpegVideoDecoder decoder;
        try {
            decoder.Open(*directory / c.file, 480, 270, {});
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

TEST_F(FfmpegVideoDecoderTest, WithoutSdlAudioAClipWithSoundDecodesSilently) {
    // A precondition: with audio already initialised in this process, the null sound below would
    // not be the case under test.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    FfmpegVideoDecoder decoder;
    decoder.Open(Clip("tone.mp4"), 0, 0, {});
    EXPECT_EQ(decoder.Sound(), nullptr);
    VideoFrame frame;
    int count = 0;
    while (decoder.Next(frame)) {
        ASSERT_EQ(vtest::ReadPatternIndex(frame.pixels, frame.width, frame.height), count);
        ++count;
    }
    EXPECT_EQ(count, vtest::PATTERN_FRAMES);
}

TEST_F(FfmpegVideoDecoderTest, ACancelledOpenGivesUp) {
    engine::CancellationSource cancel;
    // Cancelled before Open starts. The clip itself is a good one, so the throw is down to the
    // token.
    cancel.Cancel();
    FfmpegVideoDecoder decoder;
    EXPECT_THROW(decoder.Open(Clip(), 0, 0, cancel.Token()), std::runtime_error);
}

}  // namespace
