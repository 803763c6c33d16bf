// The picture block of a content page: the picture at the full width of its image area,
// the block's height fitted to the picture's aspect one frame after it is set; a tap opens
// the picture in the zoom popup.
//
//     block->Picture(sprite);   // next frame: height = sprite h × (area width ÷ sprite w)
//     block->Dispose();         // no sprite, height 0 at once
//
// The image is the first image among the block's direct children; its rectangle is expected
// to stretch across the block. Taps are throttled to one per 250 ms and ignored while the
// block is parked.
//
// Threading: main thread only. Lifetime: the tap subscription and a scheduled fit end with
// the block's scene object.
#pragma once

#include "engine/Assets.h"
#include "engine/Component.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"

namespace Vellor::UI {

class VelPicture final : public engine::Cloneable<VelPicture> {
public:
    VelPicture() : Cloneable(engine::FrameUpdates::No) {}
    VelPicture(const VelPicture& other);

    // Shows `value`; a live sprite schedules the height fit for the next frame.
    void Picture(engine::Sprite* value);
    void Dispose();

    // Fails with MissingReferenceError when the block has no image among its children.
    ui::Image* ImgPicture();
    ui::RectTransform* RectPicture();
    ui::RectTransform* RectImgPicture();

    // Authored parts (may stay empty; found on first use).
    engine::Ref<ui::Image> imgPicture;
    engine::Ref<ui::RectTransform> rectPicture;
    engine::Ref<ui::RectTransform> rectImgPicture;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;

private:
    void FitHeight(const engine::Sprite& sprite);
    void OpenPopUp();
};

}  // namespace Vellor::UI
