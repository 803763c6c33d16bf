/*
 * Drives the video block with made-up clips and checks its picture, play icon and player. The
 * fixture replaces the player's shared decoder factory with one that yields plain coloured frames,
 * so a single pixel of a block's texture tells which clip and frame is showing. Each playback test
 * clones a block, gives it a clip and waits in real time for the first frame, because decoding
 * runs on its own threads; after that, taps and steps of the engine clock move it on. The old
 * factory returns only after those threads have been joined.
 */
#include "app/UI/MissingReferenceError.h"
#include "app/UI/WidgetFixture.h"
#include "engine/VideoPlayer.h"
#include "ui/Pointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Vellor::UI::VelVideo;

// Frame i of a clip is one colour whose red channel is 10 + i; clip "b" adds 100.
engine::Color32 FrameColour(const std::filesystem::path& clip, std::int64_t index) {
    // Only the file name counts, so "clips/a.mp4" and "a.mp4" give the same colour. With 50 frames
    // the red channel runs from 10 to 59 for one clip and from 110 to 159 for the other, so the
    // two never overlap.
    int base = clip.filename() == "b.mp4" ? 110 : 10;
    return {static_cast<std::uint8_t>(base + index), 0x40, 0x80, 255};
}

// Reads no file: it counts through 50 frames of 40 ms and computes each one, which makes a clip
// exactly 2 s long.
class FramesDecoder final : public engine::VideoDecoder {
public:
    // A size of zero or less falls back to 4 pixels. The position is left alone here; only Rewind
    // returns to frame 0.
    void Open(const std::filesystem::path& path, int w, int h, engine::CancellationToken) override {
        clip = path;
        width = w > 0 ? w : 4;
        height = h > 0 ? h : 4;
    }
    bool Next(engine::VideoFrame& frame) override {
        // The last frame has index 49 and starts at 1960 ms. From then on each call reports the
        // end until Rewind.
        if (next >= 50) return false;
        frame.index = next;
        frame.time = 40ms * next;
        frame.duration = 40ms;
        frame.width = width;
        frame.height = height;
        frame.pixels.assign(static_cast<std::size_t>(width * height), FrameColour(clip, next));
        ++next;
        return true;
    }
    void Rewind() override { next = 0; }

private:
    std::filesystem::path clip;
    int width = 0, height = 0, next = 0;
};

class VelVideoTest : public vtest::WidgetFixture {
protected:
    // The current factory is read in the initializer list, before the body replaces it, so the
    // destructor has the right one to put back.
    VelVideoTest() : saved(engine::VideoPlayer::DecoderFactory()) {
        engine::VideoPlayer::DecoderFactory([] { return std::make_unique<FramesDecoder>(); });
        clipA = engine::Engine::Current().New<engine::VideoClip>("clips/a.mp4");
        clipB = engine::Engine::Current().New<engine::VideoClip>("clips/b.mp4");
    }
    ~VelVideoTest() override {
        Run().Stop();  // joins the decoders before their factory goes
        engine::VideoPlayer::DecoderFactory(saved);
    }

    // Frames with the clock standing still until the block's player has its first frame.
    bool WaitForFirstFrame(VelVideo* block) {
        // The 3 s are real time and only a limit. False means that no frame came, which is why the
        // tests wrap this in ASSERT_TRUE.
        return RunUntilReal([block] { return block->VideoPlayer()->IsPrepared(); }, 3000ms);
    }
    // One pixel is enough, since a frame has the same colour all over.
    static engine::Color32 Shown(VelVideo* block) { return block->RenderTexture()->GetPixel(0, 0); }
    static bool IconShown(VelVideo* block) { return block->ImgPlay()->Enabled(); }
    // In the template the icon covers the top 100 of a picture 450 high. The tap lands at the
    // centre, 225 down, so it hits the picture and not the icon.
    void Click(VelVideo* block) { Tap(block->RawImage()->Owner()); }

    engine::VideoDecoderFactory saved;
    engine::VideoClip* clipA = nullptr;
    engine::VideoClip* clipB = nullptr;
};

TEST_F(VelVideoTest, ShowsTheFirstFramePausedWithTheIconAndFrameEventsOff) {
    VelVideo* block = Rent(VideoTemplate());
    RunFrames(1);
    EXPECT_EQ(block->RawImage()->Texture(), block->RenderTexture());
    EXPECT_EQ(block->VideoPlayer()->TargetTexture(), block->RenderTexture());
    EXPECT_EQ(block->RenderTexture()->Width(), VelVideo::TEXTURE_WIDTH);
    EXPECT_EQ(block->RenderTexture()->Height(), VelVideo::TEXTURE_HEIGHT);

    block->Video(clipA);
    ASSERT_TRUE(WaitForFirstFrame(block));
    // This is five frames' worth of time: a player that ran would be near frame 5, and the red
    // channel would no longer be 10.
    RunFor(200ms);  // time passes; a paused player stays on frame 0
    engine::VideoPlayer* player = block->VideoPlayer();
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->Frame(), 0);
    EXPECT_EQ(Shown(block), FrameColour("a.mp4", 0));
    EXPECT_FALSE(player->SendFrameReadyEvents());
    EXPECT_TRUE(IconShown(block));
}

TEST_F(VelVideoTest, TapsTogglePlayAndPauseAtMostOncePer250ms) {
    VelVideo* block = Rent(VideoTemplate());
    block->Video(clipA);
    ASSERT_TRUE(WaitForFirstFrame(block));
    engine::VideoPlayer* player = block->VideoPlayer();

    Click(block);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(IconShown(block));

    Clock().Advance(100ms);
    Click(block);
    EXPECT_TRUE(player->IsPlaying()) << "a second tap within 250 ms is ignored";

    // By these advances the third tap comes 300 ms after the accepted one but 200 ms after the
    // ignored one. It must count, so an ignored tap does not start the 250 ms again.
    Clock().Advance(200ms);
    Click(block);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_TRUE(IconShown(block));
}

TEST_F(VelVideoTest, AtTheEndTheIconShowsAndATapPlaysFromTheStart) {
    VelVideo* block = Rent(VideoTemplate());
    block->Video(clipA);
    ASSERT_TRUE(WaitForFirstFrame(block));
    engine::VideoPlayer* player = block->VideoPlayer();
    Click(block);
    // 50 frames of 40 ms: the clip is over after 2 s of engine time (each step waits a
    // little real time for the decoder).
    for (int step = 0; step < 1000 && player->IsPlaying(); ++step) {
        std::this_thread::sleep_for(1ms);
        // At 10 ms a step, 1000 steps are 10 s of engine time, five times the clip. A player that
        // never ends therefore fails the check below instead of looping forever.
        Advance(10ms);
    }
    ASSERT_FALSE(player->IsPlaying());
    // The last index is 49; the lower bound keeps the check from depending on the very last frame
    // being shown.
    EXPECT_GT(player->Frame(), 40);
    EXPECT_TRUE(IconShown(block));

    Clock().Advance(300ms);
    Click(block);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(IconShown(block));
    // Frame 0 has to be decoded anew, which takes real time. The engine clock stands still
    // meanwhile, so the player cannot run past it.
    ASSERT_TRUE(RunUntilReal([player] { return player->Frame() == 0; }, 3000ms)) << "from the start";
}

TEST_F(VelVideoTest, AParkedBlockIgnoresTaps) {
    VelVideo* block = Rent(VideoTemplate());
    block->Video(clipA);
    ASSERT_TRUE(WaitForFirstFrame(block));
    block->Owner()->SetActive(false);
    // The click stream of the picture, as a click that reached it would drive it.
    block->RawImage()->Owner()->GetComponent<ui::PointerClickTrigger>()->OnPointerClick({});
    // Leaves a frame for any reaction that waits for the next update.
    RunFrames(1);
    EXPECT_FALSE(block->VideoPlayer()->IsPlaying());
    EXPECT_TRUE(IconShown(block));
}

TEST_F(VelVideoTest, DisposeStopsAndClearsAndTheNextClipUsesTheSameTexture) {
    VelVideo* block = Rent(VideoTemplate());
    block->Video(clipA);
    ASSERT_TRUE(WaitForFirstFrame(block));
    // Playing first hides the icon and fills the texture, so the checks after Dispose see its
    // effect and not the starting state.
    Click(block);
    ASSERT_FALSE(IconShown(block));
    engine::Texture2D* texture = block->RenderTexture();

    block->Dispose();
    EXPECT_FALSE(block->VideoPlayer()->IsPlaying());
    // Stopped is a state of its own, neither playing nor paused.
    EXPECT_FALSE(block->VideoPlayer()->IsPaused());
    EXPECT_EQ(block->VideoPlayer()->Clip(), nullptr);
    // Transparent black cannot come from a clip, whose frames all have alpha 255.
    EXPECT_EQ(texture->GetPixel(0, 0), (engine::Color32{0, 0, 0, 0}));
    EXPECT_TRUE(IconShown(block));

    block->Video(clipB);
    ASSERT_TRUE(WaitForFirstFrame(block));
    EXPECT_EQ(block->RenderTexture(), texture);
    EXPECT_EQ(block->RawImage()->Texture(), texture);
    // Red is 110 here, a value no frame of the first clip has, so a leftover picture would be
    // noticed.
    EXPECT_EQ(Shown(block), FrameColour("b.mp4", 0));
    EXPECT_TRUE(block->VideoPlayer()->IsPaused());
}

TEST_F(VelVideoTest, TwoBlocksHaveTheirOwnTexturesAndPlayIndependently) {
    VelVideo* first = Rent(VideoTemplate());
    VelVideo* second = Rent(VideoTemplate());
    // Every template is anchored at the top of its parent, so the two clones would lie on each
    // other and a tap could reach the wrong one. At 450 high, a shift of 500 leaves a gap of 50.
    ui::RectOf(second)->AnchoredPosition({0, -500});  // below the first, as in a column
    first->Video(clipA);
    second->Video(clipB);
    ASSERT_TRUE(WaitForFirstFrame(first));
    ASSERT_TRUE(WaitForFirstFrame(second));
    EXPECT_NE(first->RenderTexture(), second->RenderTexture());
    EXPECT_EQ(Shown(first), FrameColour("a.mp4", 0));
    EXPECT_EQ(Shown(second), FrameColour("b.mp4", 0));

    Click(first);
    EXPECT_TRUE(first->VideoPlayer()->IsPlaying());
    EXPECT_TRUE(second->VideoPlayer()->IsPaused());
}

TEST_F(VelVideoTest, ATemplateWithoutARawImageFailsAtCreation) {
    auto* bare = Element("Bare", templates);
    bare->AddComponent<VelVideo>();
    // The content column is active, so the component's creation hook runs here, and its failure
    // does not escape from Instantiate.
    auto* clone = engine::SceneObject::Instantiate(*bare, content->GetTransform());
    // The engine reports the failing creation hook; the block has no texture bound.
    EXPECT_EQ(clone->GetComponentInChildren<ui::RawImage>(), nullptr);
    EXPECT_THROW(clone->GetComponent<VelVideo>()->RawImage(), Vellor::UI::MissingReferenceError);
}

}  // namespace
