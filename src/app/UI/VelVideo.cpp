/*
 * Plays a clip into a texture and turns taps into play and pause. OnCreate wires the taps and the
 * end-of-clip event. Video starts a clip just long enough for OnFirstFrameReady to pause it on a
 * decoded frame, and Toggle takes over from there. The parts are found through accessors, which
 * search again once the part they hold is no longer alive. Callbacks that run later hold a Ref to
 * the block and test it, since the block may be gone by then.
 */
#include "app/UI/VelVideo.h"

#include "app/UI/ClickStream.h"
#include "app/UI/MissingReferenceError.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "rx/Observable.h"

namespace Vellor::UI {

using namespace std::chrono_literals;

// Leaves out both event handles too: with a copied handle, the copy's OnDestroy would remove a
// subscription it never made.
VelVideo::VelVideo(const VelVideo& other)
    : Cloneable(other), videoPlayer(other.videoPlayer), rawImage(other.rawImage), imgPlay(other.imgPlay) {}

engine::VideoPlayer* VelVideo::VideoPlayer() {
    if (!videoPlayer.IsAlive()) {
        auto* own = GetComponent<engine::VideoPlayer>();
        videoPlayer = own ? own : Owner()->AddComponent<engine::VideoPlayer>();
    }
    return videoPlayer.Get();
}

ui::RawImage* VelVideo::RawImage() {
    if (!rawImage.IsAlive()) rawImage = GetComponentInChildren<ui::RawImage>(engine::IncludeInactive::Yes);
    if (!rawImage) throw MissingReferenceError("a video block (" + Owner()->Name() + ") has no raw image");
    return rawImage.Get();
}

ui::Image* VelVideo::ImgPlay() {
    if (!imgPlay.IsAlive()) {
        // Drops a reference to a destroyed image, so a search that finds nothing ends in the error
        // below.
        imgPlay = nullptr;
        for (engine::Transform* child : RawImage()->GetTransform()->Children()) {
            if (auto* image = child->Owner()->GetComponent<ui::Image>()) {
                imgPlay = image;
                break;
            }
        }
    }
    if (!imgPlay) throw MissingReferenceError("a video block (" + Owner()->Name() + ") has no play icon");
    return imgPlay.Get();
}

engine::Texture2D* VelVideo::RenderTexture() {
    if (!renderTexture.IsAlive()) renderTexture = engine::Engine::Current().New<engine::Texture2D>(TEXTURE_WIDTH, TEXTURE_HEIGHT);
    return renderTexture.Get();
}

void VelVideo::OnCreate() {
    engine::Ref<VelVideo> self(this);
    // The player stops on the last frame; the icon says a tap plays it again (from the start).
    endHandle = VideoPlayer()->LoopPointReached().Add([self](engine::VideoPlayer* source) {
        // A looping player also reaches this point but plays on, so its icon stays hidden.
        if (auto* block = self.Get(); block && !source->IsLooping() && !source->IsPlaying()) block->ImgPlay()->Enabled(true);
    });
    // Parked blocks are filtered out before the throttle, so an ignored tap starts no 250 ms
    // window. Taps at 0, 100 and 300 ms toggle at 0 and 300.
    ClickStream(RawImage()->Owner())
        .DoOnSubscribe([self] {
            self->RawImage()->Texture(self->RenderTexture());
            self->VideoPlayer()->TargetTexture(self->RenderTexture());
        })
        .Where([self](const ui::PointerEventData&) { return self && self->Owner()->ActiveInHierarchy(); })
        .ThrottleFirst(250ms)
        .Subscribe([self](const ui::PointerEventData&) {
            if (auto* block = self.Get()) block->Toggle();
        })
        .AddTo(Owner());
}

void VelVideo::OnDestroy() {
    // Reads the field and not VideoPlayer(), which could add a new player to an object being
    // destroyed.
    if (auto* player = videoPlayer.Get(); player && frameReadyHandle) player->FrameReady().Remove(*frameReadyHandle);
    if (auto* player = videoPlayer.Get(); player && endHandle) player->LoopPointReached().Remove(*endHandle);
    frameReadyHandle.reset();
    endHandle.reset();
    engine::Destroy(renderTexture.Get());
}

// Asks the player for its state and keeps no flag, so a tap after the clip has ended goes to Play.
void VelVideo::Toggle() {
    engine::VideoPlayer* player = VideoPlayer();
    if (player->IsPlaying()) {
        player->Pause();
        ImgPlay()->Enabled(true);
    } else {
        player->Play();
        ImgPlay()->Enabled(false);
    }
}

void VelVideo::Video(engine::VideoClip* value) {
    engine::VideoPlayer* player = VideoPlayer();
    if (value && value->IsDestroyRequested()) value = nullptr;
    player->Clip(value);
    if (!value) {
        player->Stop();
        // The same texture stays the target of the player and the raw image for the next clip.
        engine::Texture2D* texture = RenderTexture();
        texture->Clear();
        texture->Apply();
        ImgPlay()->Enabled(true);
        return;
    }
    player->SendFrameReadyEvents(true);
    // One first-frame handler at a time, however often a clip is set before it runs.
    if (frameReadyHandle) player->FrameReady().Remove(*frameReadyHandle);
    engine::Ref<VelVideo> self(this);
    // Attached before Play, so the first frame cannot arrive unheard.
    frameReadyHandle = player->FrameReady().Add([self](engine::VideoPlayer* source, std::int64_t frameIdx) {
        if (auto* block = self.Get()) block->OnFirstFrameReady(source, frameIdx);
    });
    player->Play();
}

// Removes its own handler and turns the frame events off, so that playing resumed by Toggle is not
// paused again at the next frame.
void VelVideo::OnFirstFrameReady(engine::VideoPlayer* source, std::int64_t /*frameIdx*/) {
    if (frameReadyHandle) source->FrameReady().Remove(*frameReadyHandle);
    frameReadyHandle.reset();
    source->SendFrameReadyEvents(false);
    source->Pause();
}

void VelVideo::RemapReferences(const engine::CloneContext& context) {
    videoPlayer = context.Map(videoPlayer);
    rawImage = context.Map(rawImage);
    imgPlay = context.Map(imgPlay);
}

}  // namespace Vellor::UI
