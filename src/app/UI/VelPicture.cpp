/*
 * Shows a sprite and sizes its block to match. Picture sets the sprite at once and leaves the
 * height to FitHeight on the next frame, while a tap passes the current sprite to the popup from
 * AppSettings. The three accessors look their parts up on demand and cache them, and the other
 * methods go through them.
 */
#include "app/UI/VelPicture.h"

#include "app/AppSettings.h"
#include "app/UI/ClickStream.h"
#include "app/UI/MissingReferenceError.h"
#include "app/UI/VelPopUpPicture.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "rx/Timers.h"

namespace Vellor::UI {

using namespace std::chrono_literals;

VelPicture::VelPicture(const VelPicture& other)
    : Cloneable(other), imgPicture(other.imgPicture), rectPicture(other.rectPicture), rectImgPicture(other.rectImgPicture) {}

ui::Image* VelPicture::ImgPicture() {
    if (!imgPicture.IsAlive()) {
        // A dead reference is cleared first so that the check after the loop catches a block
        // without an image. The first match in child order wins.
        imgPicture = nullptr;
        for (engine::Transform* child : GetTransform()->Children()) {
            if (auto* image = child->Owner()->GetComponent<ui::Image>()) {
                imgPicture = image;
                break;
            }
        }
    }
    if (!imgPicture) throw MissingReferenceError("a picture block (" + Owner()->Name() + ") has no image");
    return imgPicture.Get();
}

ui::RectTransform* VelPicture::RectPicture() {
    if (!rectPicture.IsAlive()) rectPicture = ui::RectOf(this);
    return rectPicture.Get();
}

ui::RectTransform* VelPicture::RectImgPicture() {
    if (!rectImgPicture.IsAlive()) rectImgPicture = ui::RectOf(ImgPicture());
    return rectImgPicture.Get();
}

void VelPicture::OnCreate() {
    engine::Ref<VelPicture> self(this);
    // Creation throws here if there is no image. Filtering before throttling keeps ignored taps
    // from starting the 250 ms window.
    ClickStream(ImgPicture()->Owner())
        .Where([self](const ui::PointerEventData&) { return self && self->Owner()->ActiveInHierarchy(); })
        .ThrottleFirst(250ms)
        .Subscribe([self](const ui::PointerEventData&) {
            if (auto* block = self.Get()) block->OpenPopUp();
        })
        .AddTo(Owner());
}

void VelPicture::Picture(engine::Sprite* value) {
    const bool live = value && !value->IsDestroyRequested();
    if (live) {
        engine::Ref<VelPicture> self(this);
        engine::Ref<engine::Sprite> sprite(value);
        rx::NextFrame()
            .Subscribe([self, sprite](rx::Unit) {
                if (self && sprite) self->FitHeight(*sprite);
            })
            .AddTo(Owner());
    }
    ImgPicture()->Sprite(live ? value : nullptr);
}

void VelPicture::FitHeight(const engine::Sprite& sprite) {
    ui::RectTransform* block = RectPicture();
    ui::RectTransform* area = RectImgPicture();
    const engine::Rect pixels = sprite.Rect();
    if (!block || !area || pixels.width <= 0) return;
    // An 800 x 400 sprite in an area 400 wide gives 400 / (800 / 400) = 200. The area's width is
    // read now, not when the sprite was set.
    block->Height(pixels.height / (pixels.width / area->Width()));
}

void VelPicture::Dispose() {
    Picture(nullptr);
    if (ui::RectTransform* block = RectPicture()) block->Height(0);
}

void VelPicture::OpenPopUp() {
    VelPopUpPicture* popup = AppSettings::PopUpPicture();
    flow::Popup* frame = popup->Popup();
    frame->Data().SetImageSprites({ImgPicture()->Sprite()});
    frame->Show();
}

// Without this a clone's references would still point at the parts of the block it was copied
// from.
void VelPicture::RemapReferences(const engine::CloneContext& context) {
    imgPicture = context.Map(imgPicture);
    rectPicture = context.Map(rectPicture);
    rectImgPicture = context.Map(rectImgPicture);
}

}  // namespace Vellor::UI
