// The settings accessors of the services, the consent popup and the system message popup
// are AppSettings' (declared there, defined in AppSettingsServices.cpp):
//
//     if (!AppSettings::GDPRStatus()) ...                 // the stored consent answer
//     AppSettings::PopUpGDPR().Subscribe(show, settled);  // the consent question
//     AppSettings::PopUpSystemMessage()->Show(SystemMessageType::ChatConnecting);
//
// The promotion endpoint: PromoEndpointBaseAddress is the scheme and host (and optional path
// prefix) under which "/_sdk/json/<app id>.json" is fetched; empty means that nothing is
// fetched and the promotion start ends at once. PromoFetchTimeLimitSec bounds the fetch
// (default 10 s; the fetch then ends as a failed one). Their setters override the asset for
// the current engine run only; a new run reads the asset again.
//
// Threading: main thread only.
#pragma once

#include "app/AppSettings.h"
#include "rx/Observable.h"

#include <memory>
#include <string>

namespace engine {
class SceneObject;
}
namespace Vellor::UI {
class VelPopUpGDPR;
class VelPopUpSystemMessage;
}  // namespace Vellor::UI
namespace Vellor::ExternalServices::Advertisement {
class IAdvertisement;
}


