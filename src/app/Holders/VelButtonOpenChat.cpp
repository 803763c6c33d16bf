#include "app/Holders/VelButtonOpenChat.h"

#include "app/AppSettings.h"
#include "engine/SceneObject.h"
#include "ui/Button.h"

namespace Vellor::Holders {

void VelButtonOpenChat::OnCreate() {
    if (!AppSettings::HasChat()) {
        Owner()->SetActive(false);  // a guide without a chat host has no chat to open
        return;
    }
    AddButtonsListenersEvent({{GetComponent<ui::Button>(), AppSettings::EVENT_OPEN_CHAT}});
}

}  // namespace Vellor::Holders
