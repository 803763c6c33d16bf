/*
 * Starts the services when the view has finished showing, and sends the ready event only once the
 * catalogue has been read as well.
 */
#include "app/Holders/ServicesView.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/Services.h"
#include "flow/GameEvents.h"
#include "rx/Rx.h"


namespace Vellor::Holders {

using Vellor::ExternalServices::Services;
using Vellor::ExternalServices::Analytics::AnalyticsNameEvents;

// Initialize runs on subscribing, so the watch is what triggers the start it waits for. Take(1)
// limits the event to one per finished show.
void ServicesView::OnFinishShow() {
    // The main menu needs the catalogue too, which may still be read on a worker.
    rx::ObserveEveryValueChanged([] { return Services::IsInitialized() && AppSettings::CatalogueReady(); }, Owner())
        .DoOnSubscribe([] { Services::Initialize(); })
        .Where([](bool up) { return up; })
        .Take(1)
        .DelayFrame(1)
        .Subscribe([](bool) { flow::GameEvents::Send(AppSettings::SERVICES_INITILIAZED); })
        .AddTo(Owner());
}

void ServicesView::OnStartHide() {
    if (auto* analytics = Services::Analytics()) analytics->AppEvent(AnalyticsNameEvents::AppEvent::Start);
}

}  // namespace Vellor::Holders
