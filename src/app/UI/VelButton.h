// The item button: one catalogue item (a section or a page) as a tinted button with its
// title, an optional icon (with an optional frame) and an optional image. A tap asks the
// navigation controller to open the item.
//
//     VelButton* b = pool.Rent();
//     b->Configurate(item);     // named after item->Id, tinted, sprites and title set
//     b->Dispose();             // white, no sprites, no title (before it waits in a pool)
//
// While extended content is off (ContentWizard::IsCanShowExtendedContent), the icon and its
// frame, and the image, are hidden when the item marks them with HideIconForModer /
// HideImageForModer; without a sprite they are hidden anyway. The rule is applied by
// Configurate and again when the button starts. A title beside no image takes the image's
// room as well (up to the image's right edge, for an image anchored to the right edge).
//
// Main-menu buttons carry their item as authored (`itemSettings`); pooled ones get it from
// Configurate. A tap goes to OnClickEvent through the UI button on the same object; a button
// without an item ignores taps.
//
// Threading: main thread only.
#pragma once

#include "app/Contents/Item.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <cstdint>
#include <optional>

namespace Vellor::UI {

class VelButton final : public engine::Cloneable<VelButton> {
public:
    VelButton() : Cloneable(engine::FrameUpdates::No) {}
    VelButton(const VelButton& other);

    // Fills the button for `itemSettings`; an absent (or destroyed) item changes nothing.
    void Configurate(Vellor::Contents::Item* itemSettings);
    // Shows or hides the icon, its frame and the image by the item and extended content.
    void ShowButtonModerationContent();
    // A tap: OnBtnClick of the navigation controller with the item, when there is one.
    void OnClickEvent();
    // White tint, no sprites, empty title; the item and the active states stay.
    void Dispose();

    Vellor::Contents::Item* ItemSettings() const { return itemSettings.Get(); }

    // Authored parts.
    engine::Ref<Vellor::Contents::Item> itemSettings;
    engine::Ref<engine::SceneObject> iconHolder;  // optional
    engine::Ref<ui::Image> imgIcon;
    engine::Ref<ui::Image> imgImage;
    engine::Ref<ui::Label> txtTitle;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;
    void OnStart() override { ShowButtonModerationContent(); }
    void OnDestroy() override;

private:
    // The image of the button's own object (cached).
    ui::Image* ImgButton();

    engine::Ref<ui::Image> imgButton;
    void WidenTitleWithoutImage(bool imageShown);
    std::optional<std::uint64_t> clickHandle;
    // The title's authored right edge (beside the image), taken at the first configuration.
    std::optional<float> titleRightOffset;
};

}  // namespace Vellor::UI
