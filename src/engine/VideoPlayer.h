// The video player: plays a clip (a media file) into a target texture, on the engine clock.
//
//     auto* player = block->AddComponent<engine::VideoPlayer>();
//     player->TargetTexture(texture);          // frames are scaled to its size
//     player->Clip(clip);
//     player->SendFrameReadyEvents(true);
//     player->FrameReady().Add([](engine::VideoPlayer* p, std::int64_t frame) { p->Pause(); });
//     player->Play();
//
// Decoding runs on a worker task through a VideoDecoder made by the installed factory (the
// shell installs the FFmpeg one; the engine layer knows only the interface). The worker
// decodes a few frames ahead and hands them to the main thread; the player shows each frame
// in the update phase once the playback time reaches it, so playback follows engine::Time
// (scaled time) and a manual clock makes it exact. Frames the clock has already passed are
// dropped, not shown late.
//
// Playback: Play starts (or resumes) and the player waits for the first frame, which is
// shown as soon as it arrives, even when the player was paused meanwhile; the playback time
// starts there. Pause holds the frame in the texture. Stop ends the worker and rewinds; the
// texture keeps what it shows. At the end of the clip the player starts over when looping,
// else it stops on the last frame; LoopPointReached is raised either way.
//
// Sound: a decoder that plays the clip's sound track hands the player a VideoSound, which
// runs while frames advance and holds while the player pauses or waits, is inactive, or the
// application is paused.
// FIXME: the sound runs on the device's clock while frames follow the engine's scaled time;
// a time scale other than 1 lets them drift apart.
//
// Failures (missing file, no video stream, undecodable data, no decoder installed) are
// logged as errors and raised as ErrorReceived; the player stops and the target is cleared
// to transparent. Nothing throws out of the player.
//
// Threading: the component and its events belong to the main thread. The decoder lives on
// the worker; Stop, a new clip and the destruction of the player cancel it, and the engine
// joins it when it stops. Cloning copies the clip, target, looping and event switch.
#pragma once

#include "engine/Assets.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tasks.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One decoded picture.
struct VideoFrame {
    std::int64_t index = 0;     // 0 for the first frame of the clip
    Micros time{0};             // presentation time from the start of the clip
    Micros duration{0};         // how long it stays on screen
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;  // width × height, rows from the top down
};

// The sound of a clip, played by the decoder's own output. The player calls it on the main
// thread: Resume while it plays (from the first frame on), Pause when it pauses, stops or
// waits; the sound ends when its decoder and the player let go of it.
class VideoSound {
public:
    virtual ~VideoSound() = default;
    virtual void Resume() = 0;
    virtual void Pause() = 0;
};

// A decoder for one clip. All calls come from one worker thread, in this order: Open, then
// Next and Rewind as often as needed; then it is destroyed (on that thread).
class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Opens the media file. Frames are scaled to width × height; 0 × 0 keeps the clip's own
    // size. Throws std::runtime_error with the reason ("No such file or directory"); the
    // player names the file. Blocking work should give up soon after `cancel` is cancelled.
    virtual void Open(const std::filesystem::path& path, int width, int height, CancellationToken cancel) = 0;
    // The next frame into `frame` (its buffer may be reused); false at the end of the clip.
    // Throws std::runtime_error when the data cannot be decoded at all.
    virtual bool Next(VideoFrame& frame) = 0;
    // Back to the first frame; the next frame has index 0 again.
    virtual void Rewind() = 0;
    // The clip's sound, when it has a sound track and a device plays it; asked once, after
    // Open. The sound starts paused.
    virtual std::shared_ptr<VideoSound> Sound() { return nullptr; }
};

using VideoDecoderFactory = std::function<std::unique_ptr<VideoDecoder>()>;

class VideoPlayer : public Cloneable<VideoPlayer> {
public:
    // Frames decoded ahead of the one shown, per player.
    static constexpr int DECODE_AHEAD = 4;

    VideoPlayer();
    // A copy (for a cloned scene object) has the authored settings, not the playback.
    VideoPlayer(const VideoPlayer& other);
    ~VideoPlayer() override;

    // A different clip stops the player; the same clip changes nothing. May be empty.
    VideoClip* Clip() const { return clip.Get(); }
    void Clip(VideoClip* value);

    // Where frames go; frames are decoded at its size when playback starts.
    Texture2D* TargetTexture() const { return target.Get(); }
    void TargetTexture(Texture2D* value) { target = value; }

    bool IsLooping() const { return looping; }
    void IsLooping(bool value);

    // When on, FrameReady is raised for every frame put into the target.
    bool SendFrameReadyEvents() const { return sendFrameReadyEvents; }
    void SendFrameReadyEvents(bool value) { sendFrameReadyEvents = value; }

    void Play();
    void Pause();
    void Stop();

    // Playing, or waiting for the first frame after Play.
    bool IsPlaying() const { return state == State::Playing; }
    bool IsPaused() const { return state == State::Paused; }
    // True once the first frame of the current playback is in the target.
    bool IsPrepared() const { return prepared; }
    // The index of the frame in the target; -1 before the first one.
    std::int64_t Frame() const { return frame; }
    // The playback position within the clip.
    Micros PlaybackTime() const { return playbackTime; }

    // (player, frame index), on the main thread, after the frame is in the target.
    Event<VideoPlayer*, std::int64_t>& FrameReady() { return frameReady; }
    Event<VideoPlayer*>& LoopPointReached() { return loopPointReached; }
    Event<VideoPlayer*, const std::string&>& ErrorReceived() { return errorReceived; }

    // The decoder factory of the process. Set it before the engine runs (main thread).
    static void DecoderFactory(VideoDecoderFactory factory);
    static const VideoDecoderFactory& DecoderFactory();

protected:
    void OnEnable() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    struct Session;
    struct Item {
        std::shared_ptr<VideoFrame> frame;  // empty for the end-of-clip mark
        Micros endTime{0};                  // end mark: when the last frame's time is over
        bool rewound = false;               // end mark: the worker went on from the start
    };
    enum class State { Stopped, Playing, Paused };

    void StartSession();
    void EndSession();
    void Receive(const std::shared_ptr<Session>& from, Item item);
    void Fail(const std::shared_ptr<Session>& from, const std::string& reason);
    void Present();
    void Upload(const VideoFrame& source);
    void UpdateSound();  // the sound runs exactly while frames advance

    Ref<VideoClip> clip;
    Ref<Texture2D> target;
    bool looping = false;
    bool sendFrameReadyEvents = false;

    State state = State::Stopped;
    bool prepared = false;
    std::int64_t frame = -1;
    Micros playbackTime{0};
    std::shared_ptr<Session> session;
    std::shared_ptr<VideoSound> sound;  // of the session, once its first frame is shown
    bool soundRunning = false;
    bool applicationPaused = false;  // a minimised application is silent
    std::deque<Item> pending;  // handed over by the worker, not yet shown

    Event<VideoPlayer*, std::int64_t> frameReady;
    Event<VideoPlayer*> loopPointReached;
    Event<VideoPlayer*, const std::string&> errorReceived;
};

}  // namespace engine
