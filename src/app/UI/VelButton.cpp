/*
 * Binds one item to a button's tint, sprites, title and click. Configurate stores the item first,
 * because ShowButtonModerationContent reads the stored item to decide what is visible and then
 * passes the image's visibility to WidenTitleWithoutImage. OnStart runs the same visibility step,
 * so a button with an authored item gets it without Configurate. OnCreate hooks the click,
 * OnDestroy unhooks it, and OnClickEvent hands the stored item to the wizard.
 */
#include "app/UI/VelButton.h"

#include "app/ContentWizard.h"
#include "ui/Button.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <algorithm>

namespace Vellor::UI {

// The cached background image, the click handle and the measured title offset are left out: a
// clone must find its own image, add its own handler and measure its own title.
VelButton::VelButton(const VelButton& other)
    : Cloneable(other),
      itemSettings(other.itemSettings),
      iconHolder(other.iconHolder),
      imgIcon(other.imgIcon),
      imgImage(other.imgImage),
      txtTitle(other.txtTitle) {}

ui::Image* VelButton::ImgButton() {
    if (!imgButton.IsAlive()) imgButton = GetComponent<ui::Image>();
    return imgButton.Get();
}

void VelButton::OnCreate() {
    // Stands in for the authored binding of the UI button's click to OnClickEvent.
    if (auto* button = GetComponent<ui::Button>()) {
        // The handler holds a Ref, not a raw this, so a click arriving after the component is gone
        // does nothing.
        engine::Ref<VelButton> self(this);
        clickHandle = button->OnClick().Add([self] {
            if (auto* b = self.Get()) b->OnClickEvent();
        });
    }
}

void VelButton::OnDestroy() {
    if (auto* button = GetComponent<ui::Button>(); button && clickHandle) button->OnClick().Remove(*clickHandle);
    clickHandle.reset();
}

void VelButton::Configurate(Vellor::Contents::Item* item) {
    if (!item || item->IsDestroyRequested()) return;
    itemSettings = item;
    Owner()->Name(item->Id);
    if (auto* background = ImgButton()) {
        background->Color(item->Color);
        background->Adapt(ui::ColorAdapt::Surface);  // the item's hue, on a dark surface in the dark theme
        background->DarkColor(item->ColorDark);      // unless the author gives one
    }
    if (auto* image = imgImage.Get()) image->Sprite(item->Image.Get());
    if (auto* icon = imgIcon.Get()) icon->Sprite(item->Icon.Get());
    ShowButtonModerationContent();
    if (auto* title = txtTitle.Get()) title->Text(item->Title);
}

void VelButton::ShowButtonModerationContent() {
    // A button without an item has nothing to show besides its tint.
    const Vellor::Contents::Item* item = itemSettings.Get();
    const bool extended = ContentWizard::IsCanShowExtendedContent();
    const bool showIcon = item && item->Icon.IsAlive() && (extended || !item->HideIconForModer);
    const bool showImage = item && item->Image.IsAlive() && (extended || !item->HideImageForModer);
    if (auto* icon = imgIcon.Get()) icon->Owner()->SetActive(showIcon);
    if (auto* holder = iconHolder.Get()) holder->SetActive(showIcon);
    if (auto* image = imgImage.Get()) image->Owner()->SetActive(showImage);
    WidenTitleWithoutImage(showImage);
}

void VelButton::WidenTitleWithoutImage(bool imageShown) {
    ui::Label* title = txtTitle.Get();
    ui::RectTransform* rect = title ? ui::RectOf(title->Owner()) : nullptr;
    if (!rect || rect->AnchorMax().x != 1) return;
    // Measured once, before the first write below: read again later, it could return an already
    // widened edge, and a reused button showing an image would not get its narrower title back.
    if (!titleRightOffset) titleRightOffset = rect->OffsetMax().x;
    float right = *titleRightOffset;
    // Without its image the title runs on to where the image's right edge is (an image
    // anchored to the right edge; another placement leaves the title as authored).
    if (ui::Image* image = imgImage.Get(); image && !imageShown) {
        // At position -60, pivot 0.5 and width 100 the image's right edge is -60 + 0.5 * 100 =
        // -10, so a title authored at -120 widens to -10. The max keeps the title from becoming
        // narrower than authored.
        ui::RectTransform* place = ui::RectOf(image->Owner());
        if (place && place->AnchorMin().x == 1 && place->AnchorMax().x == 1)
            right = std::max(right, place->AnchoredPosition().x + (1 - place->Pivot().x) * place->SizeDelta().x);
    }
    rect->OffsetMax({right, rect->OffsetMax().y});
}

void VelButton::OnClickEvent() {
    if (!itemSettings.IsAlive()) return;
    if (auto* wizard = ContentWizard::Instance()) wizard->OnBtnClick.Execute(itemSettings);
}

void VelButton::Dispose() {
    if (auto* background = ImgButton()) {
        background->Color({1, 1, 1, 1});
        background->DarkColor(std::nullopt);
    }
    if (auto* image = imgImage.Get()) image->Sprite(nullptr);
    if (auto* icon = imgIcon.Get()) icon->Sprite(nullptr);
    if (auto* title = txtTitle.Get()) title->Text("");
}

// itemSettings is not mapped, so a clone keeps the same item as its source.
void VelButton::RemapReferences(const engine::CloneContext& context) {
    iconHolder = context.Map(iconHolder);
    imgIcon = context.Map(imgIcon);
    imgImage = context.Map(imgImage);
    txtTitle = context.Map(txtTitle);
}

}  // namespace Vellor::UI
