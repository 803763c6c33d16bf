// The video block of a content page: the clip's first frame as a still with a play icon
// over it; a tap plays, the next tap pauses. At the end of the clip the icon shows again and
// the last frame stays; a tap then plays the clip from its start.
//
//     block->Video(clip);      // plays until the first frame is decoded, then pauses there
//     ...tap...                // playing, icon hidden; tap again: paused, icon shown
//     block->Dispose();        // stopped, texture released, icon shown
//
// The player on the block's object renders into a 480 × 270 texture of the block's own,
// which the block's raw image shows; the icon is the first image directly under the raw
// image. Taps are throttled to one per 250 ms and ignored while the block is parked.
//
// Failures: a template without a raw image among its descendants fails at creation, one
// without an icon under the raw image at the first tap or the first empty Video, both
// with MissingReferenceError. A block without a player gets one.
//
// Threading: main thread only (the player delivers its frame events there). Lifetime: the
// tap subscription and the texture end with the block.
#pragma once

#include "engine/Assets.h"
#include "engine/Component.h"
#include "engine/VideoPlayer.h"
#include "ui/Graphic.h"

#include <cstdint>
#include <optional>

namespace Vellor::UI {

class VelVideo final : public engine::Cloneable<VelVideo> {
public:
    static constexpr int TEXTURE_WIDTH = 480;
    static constexpr int TEXTURE_HEIGHT = 270;

    VelVideo() : Cloneable(engine::FrameUpdates::No) {}
    // A copy gets its own texture (made on first use), never the original's.
    VelVideo(const VelVideo& other);

    // Loads `value` and shows its first frame; empty (or destroyed) clears the block.
    void Video(engine::VideoClip* value);
    void Dispose() { Video(nullptr); }

    engine::VideoPlayer* VideoPlayer();
    ui::RawImage* RawImage();
    ui::Image* ImgPlay();
    engine::Texture2D* RenderTexture();

    // Authored parts (may stay empty; found or made on first use).
    engine::Ref<engine::VideoPlayer> videoPlayer;
    engine::Ref<ui::RawImage> rawImage;
    engine::Ref<ui::Image> imgPlay;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnFirstFrameReady(engine::VideoPlayer* source, std::int64_t frameIdx);
    void Toggle();

    engine::Ref<engine::Texture2D> renderTexture;
    std::optional<std::uint64_t> frameReadyHandle;
    std::optional<std::uint64_t> endHandle;
};

}  // namespace Vellor::UI
