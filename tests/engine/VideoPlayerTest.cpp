/*
 * Checks video playback against a scripted decoder, so that no real video is needed. The fixture
 * installs a factory whose decoders share a Script, which sets what the clip does and records what
 * the worker thread did with it. Two kinds of time are kept apart: Advance moves the engine clock,
 * which decides the frame that is due, while Pump and Settle spend real time so that the worker
 * can deliver. Results are read on the main thread from the player, the target texture and the
 * recorded events.
 */
#include "engine/VideoPlayer.h"

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Color32;
using engine::Micros;
using engine::VideoPlayer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Declared early because Script holds a shared_ptr to it, for which an incomplete type is enough.
// Turning that pointer into one to VideoSound needs the full class, so Sound() is defined further
// down.
class RecordingSound;

// What a scripted clip does, and what its decoder saw (written on the worker).
struct Script {
    // The first four fields are plain values that the worker reads without a lock, so a test sets
    // them before Play. The counters below are atomic because they are read while the worker may
    // be running.
    int frames = 30;
    Micros frameDuration = 40ms;  // 25 frames a second
    std::string openError;        // Open throws this when set
    int failAtFrame = -1;         // Next throws when it reaches this frame

    std::atomic<int> opened{0};
    std::atomic<int> decoded{0};
    std::atomic<int> rewinds{0};
    // Decoders constructed minus decoders destroyed; 0 means that the player and its worker have
    // let go of them.
    std::atomic<int> alive{0};
    std::atomic<bool> reachedEnd{false};
    // Stays −1 until Open has been called, which records the size as requested.
    std::atomic<int> width{-1};
    std::atomic<int> height{-1};
    // Guards `paths`, which the worker appends to and tests read.
    std::mutex mutex;
    std::vector<std::string> paths;
    // When set, the clip has sound; the calls are made on the main thread.
    std::shared_ptr<RecordingSound> sound;
};

// Frame i is a solid colour whose red channel is i, so a texture tells which frame it holds.
Color32 FrameColour(std::int64_t index) { return {static_cast<std::uint8_t>(index), 0x55, 0xAA, 255}; }

// Notes what the player asks of the clip's sound.
class RecordingSound final : public engine::VideoSound {
public:
    using Calls = std::shared_ptr<std::vector<std::string>>;
    explicit RecordingSound(Calls log) : calls(std::move(log)) {}
    // Noted when the last owner lets go of the sound, which makes its lifetime visible in the same
    // list as the calls.
    ~RecordingSound() override { calls->push_back("end"); }
    void Resume() override { calls->push_back("resume"); }
    void Pause() override { calls->push_back("pause"); }

private:
    Calls calls;  // outlives the sound, which may end after the test
};

// Produces frames from the Script alone and opens no file. Its own fields need no lock: the
// position and size belong to one decoder, and what is shared goes through the Script.
class ScriptedDecoder final : public engine::VideoDecoder {
public:
    explicit ScriptedDecoder(std::shared_ptr<Script> s) : script(std::move(s)) { ++script->alive; }
    ~ScriptedDecoder() override { --script->alive; }

    // The path, size and count are noted before the scripted error is thrown, so a failed attempt
    // leaves its trace as well.
    void Open(const std::filesystem::path& path, int w, int h, engine::CancellationToken) override {
        {
            std::lock_guard lock(script->mutex);
            script->paths.push_back(path.string());
        }
        script->width = w;
        script->height = h;
        ++script->opened;
        if (!script->openError.empty()) throw std::runtime_error(script->openError);
        // A size of 0 or less falls back to 4 × 2; the fixture's 8 × 4 texture leads to 8 × 4.
        width = w > 0 ? w : 4;
        height = h > 0 ? h : 2;
    }
    // Fills the frame and returns true, returns false after the last one, or throws where the
    // script says so.
    bool Next(engine::VideoFrame& frame) override {
        // With failAtFrame = 2, frames 0 and 1 are delivered and the third call throws. The
        // default −1 never matches, since `next` starts at 0 and counts up.
        if (next == script->failAtFrame) throw std::runtime_error("damaged data");
        // With frames = 0 the very first call ends here, which is the clip without any frames.
        if (next >= script->frames) {
            // Set before returning, so a test can wait until the worker has run past the last
            // frame.
            script->reachedEnd = true;
            return false;
        }
        frame.index = next;
        // Frame i starts at i × 40 ms by default, so frame 3 is due at 120 ms.
        frame.time = script->frameDuration * next;
        frame.duration = script->frameDuration;
        frame.width = width;
        frame.height = height;
        frame.pixels.assign(static_cast<std::size_t>(width * height), FrameColour(next));
        ++next;
        ++script->decoded;
        return true;
    }
    // Goes back to frame 0 without touching `opened` or the size. That is how the looping test
    // tells a rewound decoder from a new one.
    void Rewind() override {
        next = 0;
        ++script->rewinds;
    }
    std::shared_ptr<engine::VideoSound> Sound() override;

private:
    std::shared_ptr<Script> script;
    int width = 0;
    int height = 0;
    int next = 0;
};

std::shared_ptr<engine::VideoSound> ScriptedDecoder::Sound() { return script->sound; }

// Owns one player with an 8 × 4 target and one clip, ready for Play. Frame events and logged
// errors are collected in vectors that the tests compare or clear.
class VideoPlayerTest : public vtest::FrameFixture {
protected:
    // The factory is a global setting, so the one found here is kept and put back by the
    // destructor.
    VideoPlayerTest() : saved(VideoPlayer::DecoderFactory()) {
        // The lambda holds its own copy of the shared_ptr. A test that replaces `script` must
        // therefore install a new factory, or decoders would go on using the old script.
        VideoPlayer::DecoderFactory([s = script] { return std::make_unique<ScriptedDecoder>(s); });
        auto& engine = Run().Engine();
        texture = engine.New<engine::Texture2D>(8, 4);
        clip = engine.New<engine::VideoClip>("clips/a.mp4");
        player = engine::SceneObject::Create("Video")->AddComponent<VideoPlayer>();
        player->TargetTexture(texture);
        player->Clip(clip);
        // Collects frame numbers while SendFrameReadyEvents is on; it is not switched on here, so
        // a test has to do that itself or through PlayToFirstFrame.
        player->FrameReady().Add([this](VideoPlayer* source, std::int64_t index) {
            EXPECT_EQ(source, player);
            events.push_back(index);
        });
        logHandle = engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Error) errors.push_back(message);
            });
    }
    ~VideoPlayerTest() override {
        // The run ends first, which joins the worker. The handlers above write into members of
        // this class, and these are destroyed before the base class that provides the run.
        Run().Stop();
        VideoPlayer::DecoderFactory(saved);
    }

    // Frames with the clock standing still and a little real time between them, so that the
    // worker can deliver, until `done` holds (at most two seconds).
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            // Asked before sleeping, so a condition that already holds costs neither time nor a
            // frame.
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
            RunFrames(1);
        }
        // The last frame may have been the one that made it true.
        return done();
    }
    // Gives the worker time to deliver what it can, without moving the clock.
    void Settle() {
        // For checks that something does not happen: there is no condition to wait for, so ten
        // frames with real time between them give a wrong frame the chance to show up.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(1ms);
            RunFrames(1);
        }
    }
    // Leaves the clock where it was and FrameReady events switched on. Waiting for Frame() to be 0
    // relies on it having another value before, so a player that still shows frame 0 has to be
    // stopped first.
    void PlayToFirstFrame() {
        player->SendFrameReadyEvents(true);
        player->Play();
        ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    }
    // Frames are one solid colour, so one pixel is enough to read the number from the red channel.
    std::int64_t TextureFrame() const { return texture->GetPixel(3, 2).r; }
    // Empty means that each pixel equals Color32{}. Frame colours have an alpha of 255, so even
    // frame 0, whose red is 0, does not count as empty.
    bool TextureIsEmpty() const {
        for (const Color32& c : texture->Pixels())
            if (c != Color32{}) return false;
        return true;
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    engine::VideoDecoderFactory saved;
    engine::Texture2D* texture = nullptr;
    engine::VideoClip* clip = nullptr;
    VideoPlayer* player = nullptr;
    std::vector<std::int64_t> events;
    std::vector<std::string> errors;
    engine::Event<const std::string&, const std::string&, engine::LogType>::Handle logHandle = 0;
};

TEST_F(VideoPlayerTest, ShowsTheFirstFrameInTheTargetAsSoonAsItIsDecoded) {
    // The version rises when the texture's content changes, so it shows that a frame was written
    // even where the colours alone would not.
    auto versionBefore = texture->Version();
    PlayToFirstFrame();
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_EQ(TextureFrame(), 0);
    EXPECT_EQ(texture->GetPixel(0, 0), FrameColour(0));
    EXPECT_GT(texture->Version(), versionBefore);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_TRUE(player->IsPrepared());
    // The clock has not moved: the first frame is shown without waiting for a due time.
    EXPECT_EQ(player->PlaybackTime(), 0us);
    // Frames are decoded at the target's size.
    EXPECT_EQ(script->width, 8);
    EXPECT_EQ(script->height, 4);
    // The worker may still be running, so the list is read under its lock.
    std::lock_guard lock(script->mutex);
    EXPECT_THAT(script->paths, ElementsAre("clips/a.mp4"));
}

TEST_F(VideoPlayerTest, ShowsEachFrameWhenTheEngineClockReachesIt) {
    PlayToFirstFrame();
    // 25 frames a second: frame i is due at i × 40 ms; frames already passed are skipped.
    const std::pair<Micros, std::int64_t> steps[] = {{39ms, 0}, {1ms, 1}, {100ms, 3}, {1000ms, 28}, {19ms, 28}};
    // The steps add up to 39, 40, 140, 1140 and 1159 ms. At 140 ms frame 3 (120 to 160 ms) is due
    // and frame 2 is skipped; at 1140 and 1159 ms it is frame 28 (1120 to 1160 ms).
    for (auto [advance, expected] : steps) {
        Advance(advance);
        // Waits for at least the expected frame, then settles and compares exactly, so a player
        // that runs ahead is caught as well.
        EXPECT_TRUE(Pump([&] { return player->Frame() >= expected; })) << "at " << player->PlaybackTime().count();
        Settle();
        EXPECT_EQ(player->Frame(), expected) << "at " << player->PlaybackTime().count();
        EXPECT_EQ(TextureFrame(), expected);
    }
    EXPECT_EQ(player->PlaybackTime(), 1159ms);
}

TEST_F(VideoPlayerTest, FollowsTheScaledEngineTime) {
    PlayToFirstFrame();
    engine::Time::TimeScale(0.5f);
    // At half speed 79 ms count as 39.5 ms, just short of frame 1. One more millisecond makes it
    // 40.
    Advance(79ms);
    Settle();
    EXPECT_EQ(player->Frame(), 0);
    Advance(1ms);
    EXPECT_TRUE(Pump([&] { return player->Frame() == 1; }));
    EXPECT_EQ(player->PlaybackTime(), 40ms);
}

TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndPlayResumesFromIt) {
    PlayToFirstFrame();
    Advance(40ms);
    ASSERT_TRUE(Pump([&] { return player->Frame() == 1; }));
    player->Pause();
    auto version = texture->Version();
    // 20 × 50 ms is one second, in which 25 frames would pass if the pause did not hold the
    // position.
    for (int i = 0; i < 20; ++i) {
        Advance(50ms);
        std::this_thread::sleep_for(1ms);
    }
    Settle();
    EXPECT_EQ(player->Frame(), 1);
    EXPECT_EQ(texture->Version(), version);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(player->IsPaused());

    // Playback goes on from 40 ms, not from where the clock stands. Frame 2 is due at 80 ms, so 39
    // ms are too few and one more shows it.
    player->Play();
    Advance(39ms);
    Settle();
    EXPECT_EQ(player->Frame(), 1);
    Advance(1ms);
    EXPECT_TRUE(Pump([&] { return player->Frame() == 2; }));
    EXPECT_THAT(events, ElementsAre(0, 1, 2));
}

TEST_F(VideoPlayerTest, RaisesFrameReadyOnlyWhileSwitchedOn) {
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    Advance(40ms);
    ASSERT_TRUE(Pump([&] { return player->Frame() == 1; }));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(TextureFrame(), 1);  // frames are shown all the same

    // Frames 0 and 1 are not reported afterwards: the switch acts on frames shown from now on.
    player->SendFrameReadyEvents(true);
    Advance(40ms);
    ASSERT_TRUE(Pump([&] { return player->Frame() == 2; }));
    EXPECT_THAT(events, ElementsAre(2));
}

// The content page's video block: switch the events on, pause on the first frame, switch them off.
TEST_F(VideoPlayerTest, AFirstFrameHandlerThatPausesLeavesTheFirstFrameAsAStill) {
    // Captured by reference, because Add returns the handle after the lambda has been made. It is
    // filled in before Play can raise the event.
    engine::Event<VideoPlayer*, std::int64_t>::Handle handle = 0;
    int calls = 0;
    handle = player->FrameReady().Add([&](VideoPlayer* source, std::int64_t) {
        ++calls;
        // The handler removes itself while the event is being raised. The fixture's own handler
        // still gets frame 0, so `events` holds it.
        source->FrameReady().Remove(handle);
        source->SendFrameReadyEvents(false);
        source->Pause();
    });
    player->SendFrameReadyEvents(true);
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    // A second would be 25 frames if the pause had not taken hold.
    RunFor(1s);
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_EQ(player->Frame(), 0);
    EXPECT_EQ(TextureFrame(), 0);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(player->SendFrameReadyEvents());
}

TEST_F(VideoPlayerTest, PausedWhileWaitingForTheFirstFrameStillShowsIt) {
    player->SendFrameReadyEvents(true);
    player->Play();
    // The clock does not move before the first frame is there, so Pause comes while nothing is
    // shown yet. It must not cancel the preparation, or the target would stay empty.
    player->Pause();
    ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    RunFor(500ms);
    Settle();
    EXPECT_EQ(player->Frame(), 0);
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_TRUE(player->IsPaused());
}

TEST_F(VideoPlayerTest, TheSoundRunsExactlyWhileFramesAdvance) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto& calls = *log;
    // Set before Play, so that the decoder has it to hand out when the player asks.
    script->sound = std::make_shared<RecordingSound>(log);
    player->Play();
    bool early = false;
    ASSERT_TRUE(Pump([&] {
        // Remembers whether the sound was called in any round in which no frame was shown yet;
        // looking at the end alone could not tell.
        early = early || (player->Frame() < 0 && !calls.empty());
        return player->Frame() == 0;
    }));
    EXPECT_FALSE(early) << "the sound started before the first frame";
    EXPECT_THAT(calls, ElementsAre("resume"));
    // Three ways to halt and go on follow: the player's own Pause, an inactive object and a paused
    // engine. Each adds one "pause" and one "resume" to the first "resume", which makes seven
    // entries.
    player->Pause();
    player->Play();
    player->Owner()->SetActive(false);  // a parked block
    player->Owner()->SetActive(true);
    Run().Engine().SetPause(true);  // the application is minimised
    Run().Engine().SetPause(false);
    EXPECT_THAT(calls, ElementsAre("resume", "pause", "resume", "pause", "resume", "pause", "resume"));
    player->Stop();
    // The script is an owner too. Without letting go here the sound would stay alive, and "end"
    // would not be noted after Stop.
    script->sound.reset();
    EXPECT_TRUE(Pump([&] { return calls.back() == "end"; }));
    EXPECT_THAT(calls, ElementsAre("resume", "pause", "resume", "pause", "resume", "pause", "resume", "pause", "end"));
}

TEST_F(VideoPlayerTest, AStillOnTheFirstFrameNeverStartsTheSound) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto& calls = *log;
    script->sound = std::make_shared<RecordingSound>(log);
    player->SendFrameReadyEvents(true);
    // Pauses from within the first frame's event. The list has to stay empty, without even a
    // "resume" followed by a "pause", so the sound may start no earlier than after the handlers
    // have run.
    player->FrameReady().Add([](VideoPlayer* source, std::int64_t) { source->Pause(); });
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    Settle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(VideoPlayerTest, AtTheEndStopsOnTheLastFrameOrStartsOverWhenLooping) {
    enum class Loop { Off, On, SwitchedOnLate };
    for (Loop loop : {Loop::Off, Loop::On, Loop::SwitchedOnLate}) {
        SCOPED_TRACE(static_cast<int>(loop));
        // A new script for each round, since the counters start at zero there. The factory is
        // installed again because it holds the script it was made with.
        script = std::make_shared<Script>();
        script->frames = 5;  // 200 ms
        VideoPlayer::DecoderFactory([s = script] { return std::make_unique<ScriptedDecoder>(s); });
        int loopPoints = 0;
        auto handle = player->LoopPointReached().Add([&](VideoPlayer*) { ++loopPoints; });
        // Ends the previous round, which left the player on frame 0 or 1. Frame() returns to −1,
        // so PlayToFirstFrame really waits for the new clip.
        player->Stop();
        player->IsLooping(loop == Loop::On);
        PlayToFirstFrame();
        if (loop == Loop::SwitchedOnLate) {
            // The worker has already seen the end without looping.
            ASSERT_TRUE(Pump([&] { return script->reachedEnd.load(); }));
            player->IsLooping(true);
        }
        // 4 × 40 ms: the last frame has just become due. It still has its own 40 ms to run, so the
        // end is not reported yet.
        Advance(160ms);
        ASSERT_TRUE(Pump([&] { return player->Frame() == 4; }));
        EXPECT_EQ(loopPoints, 0);

        // At 200 ms the last frame's time is over, and this is where the clip ends or starts
        // again.
        Advance(40ms);
        if (loop == Loop::Off) {
            Settle();
            EXPECT_FALSE(player->IsPlaying());
            EXPECT_EQ(player->Frame(), 4);
            EXPECT_EQ(TextureFrame(), 4);
            EXPECT_EQ(loopPoints, 1);
            // Play after the end starts from the beginning.
            player->Play();
            EXPECT_TRUE(Pump([&] { return player->Frame() == 0; }));
        } else {
            // Frame 0 is due at once after the end, so no further step of the clock is needed.
            ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
            EXPECT_TRUE(player->IsPlaying());
            EXPECT_EQ(loopPoints, 1);
            Advance(40ms);
            EXPECT_TRUE(Pump([&] { return player->Frame() == 1; }));
            EXPECT_EQ(TextureFrame(), 1);
            if (loop == Loop::On) {
                // The same decoder went on from the start.
                EXPECT_GE(script->rewinds, 1);
                EXPECT_EQ(script->opened, 1);
            } else {
                EXPECT_EQ(script->opened, 2);  // started over with a new decoder
            }
        }
        // The handler refers to `loopPoints`, which ends with this round, while the player lives
        // on.
        player->LoopPointReached().Remove(handle);
    }
}

TEST_F(VideoPlayerTest, AFailingClipIsLoggedAndLeavesTheTargetEmpty) {
    // `reason` is the part of the message that tells the failures apart; `installed` false stands
    // for an engine without a decoder factory.
    struct Case {
        const char* name;
        std::string openError;
        int failAtFrame;
        int frames;
        bool installed;
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", "No such file or directory", -1, 30, true, "No such file or directory"},
        {"damaged data", "", 2, 30, true, "damaged data"},
        {"no frames", "", -1, 0, true, "no video frames"},
        {"no decoder", "", -1, 30, false, "no video decoder is installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = std::make_shared<Script>();
        script->openError = c.openError;
        script->failAtFrame = c.failAtFrame;
        script->frames = c.frames;
        if (c.installed) VideoPlayer::DecoderFactory([s = script] { return std::make_unique<ScriptedDecoder>(s); });
        else VideoPlayer::DecoderFactory(nullptr);
        // Fills the target with a visible colour, so the emptiness checked below must come from
        // clearing it. For the damaged clip this covers the two good frames before the error too.
        for (int y = 0; y < texture->Height(); ++y)  // what an earlier clip left
            for (int x = 0; x < texture->Width(); ++x) texture->SetPixel(x, y, Color32{9, 9, 9, 255});
        errors.clear();
        std::vector<std::string> reported;
        auto handle = player->ErrorReceived().Add([&](VideoPlayer*, const std::string& m) { reported.push_back(m); });

        player->Play();
        EXPECT_TRUE(Pump([&] { return !reported.empty(); }));
        // One failure gives one logged error. ASSERT is used because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("clips/a.mp4"));
        EXPECT_THAT(errors[0], HasSubstr(c.reason));
        // Listeners get the very text that was logged, clip path included.
        EXPECT_THAT(reported, ElementsAre(errors[0]));
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_TRUE(TextureIsEmpty());
        Settle();  // nothing of the failed playback arrives later
        EXPECT_TRUE(TextureIsEmpty());
        EXPECT_EQ(player->Frame(), -1);
        // The handler writes into `reported`, a local of this round.
        player->ErrorReceived().Remove(handle);
    }
}

TEST_F(VideoPlayerTest, StoppingInAnyWayEndsTheWorker) {
    enum class How { Stop, EmptyClip, DestroyObject, EndOfRun };
    // EndOfRun has to be last: it stops the engine that the other ways still need, and returns
    // from the test.
    for (How how : {How::Stop, How::EmptyClip, How::DestroyObject, How::EndOfRun}) {
        SCOPED_TRACE(static_cast<int>(how));
        PlayToFirstFrame();
        // One playback has one decoder. The count also shows that nothing of the previous round is
        // left over.
        ASSERT_EQ(script->alive, 1);
        switch (how) {
            case How::Stop: player->Stop(); break;
            case How::EmptyClip: player->Clip(nullptr); break;
            case How::DestroyObject:
                engine::Destroy(player->Owner());
                RunFrames(1);  // the end of the frame destroys it
                break;
            case How::EndOfRun:
                Run().Stop();
                // The engine joined the worker: its decoder is gone already.
                EXPECT_EQ(script->alive, 0);
                return;
        }
        // These ways do not wait for the worker, so the decoder may go a little later. The check
        // after EndOfRun needs no waiting.
        EXPECT_TRUE(Pump([&] { return script->alive == 0; }));
        if (how == How::DestroyObject) {
            // The old player was destroyed with its object, so the pointer is replaced before the
            // next round uses it.
            player = engine::SceneObject::Create("Video")->AddComponent<VideoPlayer>();
            player->TargetTexture(texture);
        } else {
            EXPECT_FALSE(player->IsPlaying());
            EXPECT_EQ(player->Frame(), -1);
        }
        // Gives the clip back after EmptyClip and to the newly made player; after Stop it is the
        // same clip as before.
        player->Clip(clip);
    }
}

TEST_F(VideoPlayerTest, ANewClipStopsTheOldOneAndPlaysFromItsOwnFirstFrame) {
    PlayToFirstFrame();
    // 80 ms lead to frame 2, so a leftover of the old clip can be told from the new clip's frame
    // 0.
    Advance(80ms);
    ASSERT_TRUE(Pump([&] { return player->Frame() == 2; }));
    auto* other = Run().Engine().New<engine::VideoClip>("clips/b.mkv");
    player->Clip(other);
    EXPECT_FALSE(player->IsPlaying());
    player->Clip(other);  // the same clip again changes nothing
    // Drops frames 0 to 2 of the old clip. What comes after must be the new clip's frame 0 alone,
    // without a late delivery from the old worker.
    events.clear();
    player->Play();
    ASSERT_TRUE(Pump([&] { return player->Frame() == 0; }));
    Settle();
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_EQ(TextureFrame(), 0);
    std::lock_guard lock(script->mutex);
    // Two entries mean that each clip was opened once, and that setting the same clip twice did
    // not open it again.
    EXPECT_THAT(script->paths, ElementsAre("clips/a.mp4", "clips/b.mkv"));
}

TEST_F(VideoPlayerTest, ACloneHasTheSettingsButNotThePlayback) {
    player->IsLooping(true);
    PlayToFirstFrame();
    // Copied while the original is playing, so the playing state is there to be taken over by
    // mistake.
    auto* copy = engine::SceneObject::Instantiate(*player->Owner())->GetComponent<VideoPlayer>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Clip(), clip);
    EXPECT_EQ(copy->TargetTexture(), texture);
    EXPECT_TRUE(copy->IsLooping());
    // Switched on by PlayToFirstFrame; the switch is a setting and is copied.
    EXPECT_TRUE(copy->SendFrameReadyEvents());
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_EQ(copy->Frame(), -1);
    // The fixture's handler is subscribed to the original. Were it copied, it would see frames
    // from a player it does not expect.
    EXPECT_EQ(copy->FrameReady().Count(), 0u);
}

}  // namespace
