// VelPopUpGDPR: the consent popup. The main panel asks whether the ad-mediation service may
// use personal data; a yes or a no stores the answer at once (AppSettings::
// GDPRStatus), fades the main panel out and the matching confirmation panel in (0.2 s each,
// unscaled time). The popup closes only through its content buttons (one per confirmation
// panel), which AppSettings::PopUpGDPR binds.
//
// Authored fields: mainPanel, yesPanel, noPanel (canvas groups), btnsPrivacyPolicy, btnsYes,
// btnsNo (lists of buttons). The privacy buttons are shown only when the settings have a
// privacy-policy address, which they open in the device's browser. Each list's clicks are
// thinned to one per 250 ms and end when the popup starts to hide.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

#include <vector>

namespace ui {
class Button;
class CanvasGroup;
}  // namespace ui

namespace Vellor::UI {

class VelPopUpGDPR : public engine::Cloneable<VelPopUpGDPR, Vellor::Holders::UIViewChildAbstract> {
public:
    static constexpr float durationFade = 0.2f;

    void OnStartShow() override;
    void OnFinishShow() override;
    void OnStartHide() override;
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<ui::CanvasGroup> mainPanel;
    engine::Ref<ui::CanvasGroup> yesPanel;
    engine::Ref<ui::CanvasGroup> noPanel;
    std::vector<engine::Ref<ui::Button>> btnsPrivacyPolicy;
    std::vector<engine::Ref<ui::Button>> btnsYes;
    std::vector<engine::Ref<ui::Button>> btnsNo;

private:
    void Answer(bool consent);
    rx::Observable<rx::Unit> Clicks(const std::vector<engine::Ref<ui::Button>>& buttons) const;
};

}  // namespace Vellor::UI
