#include "engine/VideoPlayer.h"

#include "engine/FrameDemand.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Time.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace engine {

// What the main thread and the worker of one playback share. The worker never touches the
// player: it only posts items, which the player takes if the session is still its own.
struct VideoPlayer::Session {
    CancellationSource cancel;
    std::filesystem::path path;
    std::atomic<bool> looping{false};

    std::mutex mutex;
    std::condition_variable wake;
    int inFlight = 0;  // frames posted and not yet taken off the player's queue
    std::shared_ptr<VideoSound> sound;  // set by the worker after Open, before any frame

    void Release() {
        {
            std::lock_guard lock(mutex);
            --inFlight;
        }
        wake.notify_all();
    }
};

namespace {

VideoDecoderFactory& InstalledFactory() {
    static VideoDecoderFactory factory;
    return factory;
}

}  // namespace

void VideoPlayer::DecoderFactory(VideoDecoderFactory factory) { InstalledFactory() = std::move(factory); }

const VideoDecoderFactory& VideoPlayer::DecoderFactory() { return InstalledFactory(); }

VideoPlayer::VideoPlayer() : Cloneable(FrameUpdates::Yes) {}

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Cloneable(other),
      clip(other.clip),
      target(other.target),
      looping(other.looping),
      sendFrameReadyEvents(other.sendFrameReadyEvents) {}

VideoPlayer::~VideoPlayer() {
    if (session) session->cancel.Cancel();
}

void VideoPlayer::Clip(VideoClip* value) {
    if (clip.Get() == value) return;
    Stop();
    clip = value;
}

void VideoPlayer::IsLooping(bool value) {
    looping = value;
    if (session) session->looping = value;
}

void VideoPlayer::Play() {
    if (state == State::Playing) return;
    if (!clip.Get()) {
        LogWarning("video player '" + Name() + "': Play without a clip");
        return;
    }
    bool resume = state == State::Paused && session;
    state = State::Playing;
    if (!resume) StartSession();
    UpdateSound();
}

void VideoPlayer::Pause() {
    if (state == State::Playing) state = State::Paused;
    UpdateSound();
}

void VideoPlayer::Stop() {
    EndSession();
    state = State::Stopped;
    prepared = false;
    frame = -1;
    playbackTime = Micros{0};
}

void VideoPlayer::OnDestroy() { Stop(); }
void VideoPlayer::OnEnable() { UpdateSound(); }
void VideoPlayer::OnDisable() { UpdateSound(); }
void VideoPlayer::OnApplicationPause(bool paused) {
    applicationPaused = paused;
    UpdateSound();
}

void VideoPlayer::EndSession() {
    if (sound && soundRunning) sound->Pause();
    sound.reset();
    soundRunning = false;
    if (session) session->cancel.Cancel();  // wakes the worker, which then ends
    session.reset();
    pending.clear();
}

void VideoPlayer::UpdateSound() {
    if (!sound && session && prepared) {
        std::lock_guard lock(session->mutex);
        sound = session->sound;
    }
    // Frames advance only in the update phase of an active player; the sound follows them.
    bool run = state == State::Playing && prepared && IsActiveAndEnabled() && !applicationPaused;
    if (!sound || run == soundRunning) return;
    soundRunning = run;
    if (run) sound->Resume();
    else sound->Pause();
}

namespace {

// The worker's side: decodes ahead, at most DECODE_AHEAD frames in flight, and posts each
// frame and each end of the clip. Returns when the clip ends without looping or on cancel.
template <class PostItem>
void DecodeLoop(VideoDecoder& decoder, int width, int height, const CancellationToken& token,
                std::mutex& mutex, std::condition_variable& wake, int& inFlight, const std::atomic<bool>& looping,
                std::shared_ptr<VideoSound>& soundOut, const std::filesystem::path& path, PostItem post) {
    decoder.Open(path, width, height, token);
    if (std::shared_ptr<VideoSound> sound = decoder.Sound()) {
        std::lock_guard lock(mutex);
        soundOut = std::move(sound);
    }
    // Cancellation must wake a worker that waits for room.
    std::uint64_t wakeOnCancel = token.Register([&] {
        std::lock_guard lock(mutex);
        wake.notify_all();
    });
    struct Unregister {
        const CancellationToken& token;
        std::uint64_t id;
        ~Unregister() { token.Unregister(id); }
    } unregister{token, wakeOnCancel};

    bool passHadFrames = false;
    Micros passEnd{0};
    while (!token.IsCancellationRequested()) {
        auto next = std::make_shared<VideoFrame>();
        if (!decoder.Next(*next)) {
            // A pass without frames would loop for ever.
            if (!passHadFrames) throw std::runtime_error("the clip has no video frames");
            bool again = looping.load();
            if (again) decoder.Rewind();
            post(nullptr, passEnd, again);
            if (!again) return;
            passHadFrames = false;
            passEnd = Micros{0};
            continue;
        }
        passHadFrames = true;
        passEnd = std::max(passEnd, next->time + next->duration);
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return inFlight < VideoPlayer::DECODE_AHEAD || token.IsCancellationRequested(); });
            if (token.IsCancellationRequested()) return;
            ++inFlight;
        }
        post(std::move(next), Micros{0}, false);
    }
}

}  // namespace

void VideoPlayer::StartSession() {
    EndSession();
    prepared = false;
    frame = -1;
    playbackTime = Micros{0};

    const VideoDecoderFactory& factory = InstalledFactory();
    std::shared_ptr<VideoDecoder> decoder = factory ? std::shared_ptr<VideoDecoder>(factory()) : nullptr;
    if (!decoder) {
        Fail(nullptr, "no video decoder is installed");
        return;
    }

    auto s = std::make_shared<Session>();
    s->path = clip->Path();
    s->looping = looping;
    session = s;

    int width = 0, height = 0;
    if (Texture2D* t = target.Get()) {
        width = t->Width();
        height = t->Height();
    }
    std::shared_ptr<MainThreadQueue> queue = MainThread::Queue();
    Ref<VideoPlayer> self(this);
    // Only ids and shared state cross to the worker; the player is looked up again on the
    // main thread, where it may be gone.
    auto post = [queue, self, s](std::shared_ptr<VideoFrame> f, Micros endTime, bool rewound) {
        if (!queue) return;
        queue->Post([self, s, item = Item{std::move(f), endTime, rewound}]() mutable {
            VideoPlayer* player = self.Get();
            if (player && player->session == s) player->Receive(s, std::move(item));
            else if (item.frame) s->Release();
        });
    };
    Tasks::Run<bool>(
        [decoder, width, height, s, post](CancellationToken token) {
            DecodeLoop(*decoder, width, height, token, s->mutex, s->wake, s->inFlight, s->looping, s->sound, s->path,
                       post);
            return true;
        },
        [self, s](TaskResult<bool> result) {
            if (result.cancelled || result.error.empty()) return;
            VideoPlayer* player = self.Get();
            if (player && player->session == s) player->Fail(s, result.error);
        },
        s->cancel.Token());
}

void VideoPlayer::Receive(const std::shared_ptr<Session>&, Item item) { pending.push_back(std::move(item)); }

void VideoPlayer::Fail(const std::shared_ptr<Session>& from, const std::string& reason) {
    std::string path = from ? from->path.string() : (clip.Get() ? clip->Path().string() : std::string());
    std::string message = "video player: cannot play '" + path + "': " + reason;
    LogError(message);
    Stop();
    // The block must not keep showing an earlier clip's picture.
    if (Texture2D* t = target.Get()) {
        t->Clear();
        t->Apply();
    }
    errorReceived.Invoke(this, message);
}

void VideoPlayer::OnUpdate() {
    if (!session) return;
    if (state == State::Playing && prepared) playbackTime += Time::DeltaTime();
    Present();
    // The next frame is wanted when the next picture or the clip's end is due; the decoder's
    // hand-off wakes the loop when none has arrived yet.
    if (state == State::Playing && session && !pending.empty()) {
        const Item& next = pending.front();
        if (!prepared) FrameDemand::NextFrame();
        else FrameDemand::At(Time::Now() + std::max(Micros{0}, (next.frame ? next.frame->time : next.endTime) - playbackTime),
                             TimeBase::Scaled);
    }
}

void VideoPlayer::Present() {
    std::shared_ptr<VideoFrame> show;
    int wraps = 0;
    bool finished = false;
    while (!pending.empty()) {
        Item& item = pending.front();
        if (item.frame) {
            // The first frame shows as soon as it is there; the playback time starts at it.
            if (prepared && item.frame->time > playbackTime) break;
            if (!prepared) {
                prepared = true;
                playbackTime = item.frame->time;
            }
            show = std::move(item.frame);
            pending.pop_front();
            session->Release();
            continue;
        }
        if (!prepared || playbackTime < item.endTime) break;
        Item end = std::move(item);
        pending.pop_front();
        if (looping && end.rewound) {
            // The worker went on from the start: the next frames belong to the new pass.
            playbackTime -= end.endTime;
            ++wraps;
            continue;
        }
        if (looping) {
            // Looping was switched on after the worker had finished: start over.
            ++wraps;
            StartSession();
            break;
        }
        finished = true;
        break;
    }
    if (show) {
        Upload(*show);
        frame = show->index;
    }
    if (finished) {
        EndSession();
        state = State::Stopped;
    }
    // Events last: handlers may pause, stop or change the clip.
    for (int i = 0; i < wraps; ++i) loopPointReached.Invoke(this);
    if (show && sendFrameReadyEvents) frameReady.Invoke(this, show->index);
    if (finished) loopPointReached.Invoke(this);
    // After the handlers: one that pauses on the first frame keeps the sound from starting.
    UpdateSound();
}

void VideoPlayer::Upload(const VideoFrame& source) {
    Texture2D* t = target.Get();
    if (!t || source.width <= 0 || source.height <= 0 ||
        source.pixels.size() != static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height))
        return;
    const int w = t->Width(), h = t->Height();
    if (w == source.width && h == source.height) {
        t->SetPixels32(source.pixels);
        t->Apply();
        return;
    }
    // Frames are decoded at the target's size; a target resized since then gets the frame
    // scaled by nearest neighbour.
    for (int y = 0; y < h; ++y) {
        const int sy = h == source.height ? y : static_cast<int>(static_cast<std::int64_t>(y) * source.height / h);
        const Color32* row = source.pixels.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.width);
        for (int x = 0; x < w; ++x) {
            const int sx = w == source.width ? x : static_cast<int>(static_cast<std::int64_t>(x) * source.width / w);
            t->SetPixel(x, y, row[sx]);
        }
    }
    t->Apply();
}

}  // namespace engine
