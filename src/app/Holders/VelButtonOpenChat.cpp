#include "app/Holders/VelButtonOpenChat.h"

#include "app/AppSettings.h"
#include "ui/Button.h"

namespace Vellor::Holders {

void VelButtonOpenChat::OnCreate() { AddButtonsListenersEvent({{GetComponent<ui::Button>(), AppSettings::EVENT_OPEN_CHAT}}); }

}  // namespace Vellor::Holders
