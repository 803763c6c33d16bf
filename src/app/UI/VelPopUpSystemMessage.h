// VelPopUpSystemMessage: a small popup that tells the user about a condition of the
// application (an icon, a title and a message in one colour, and a close button). The texts
// of each condition are authored in the settings (SystemMessageInfo per type).
//
//     AppSettings::PopUpSystemMessage()->Show(SystemMessageType::ChatConnecting);
//
// A type without an entry shows nothing. While the popup is fully shown (and until it has
// finished hiding) the device back key is ignored.
//
// Authored fields, all optional: imgIcon, txtTitle, txtMessage, btnClose.
//
// Threading: main thread only.
#pragma once

#include "app/AppSettings.h"
#include "app/Holders/UIViewChildAbstract.h"

namespace flow {
class Popup;
}
namespace ui {
class Button;
class HorizontalLayoutGroup;
class Image;
class Label;
}  // namespace ui

namespace Vellor::UI {

class VelPopUpSystemMessage : public engine::Cloneable<VelPopUpSystemMessage, Vellor::Holders::UIViewChildAbstract> {
public:
    void Show(AppSettings::SystemMessageInfo::SystemMessageType messageType);

    void OnFinishShow() override;
    void OnFinishHide() override;
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<ui::Image> imgIcon;
    engine::Ref<ui::Label> txtTitle;
    engine::Ref<ui::Label> txtMessage;
    engine::Ref<ui::Button> btnClose;

protected:
    void OnCreate() override;

private:
    flow::Popup* Popup();

    engine::Ref<ui::HorizontalLayoutGroup> horizontalLayoutGroup;
    engine::Ref<flow::Popup> popup;
};

}  // namespace Vellor::UI
