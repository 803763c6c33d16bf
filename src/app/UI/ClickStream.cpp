/*
 * Turns an object's pointer clicks into a stream whose listener lives exactly as long as its
 * subscription. Both the object and its trigger are held by engine::Ref, so either may be
 * destroyed first.
 */
#include "app/UI/ClickStream.h"

#include "engine/SceneObject.h"
#include "rx/Disposables.h"

namespace Vellor::UI {

rx::Observable<ui::PointerEventData> ClickStream(engine::SceneObject* object) {
    engine::Ref<engine::SceneObject> target(object);
    return rx::Create<ui::PointerEventData>([target](const rx::ObserverPtr<ui::PointerEventData>& observer) {
        engine::SceneObject* o = target.Get();
        // With the object gone the observer hears nothing, neither a click nor a completion.
        if (!o) return rx::Subscription{};
        ui::PointerClicks(o);  // adds the trigger when there is none
        engine::Ref<ui::PointerClickTrigger> trigger(o->GetComponent<ui::PointerClickTrigger>());
        auto handle = trigger->Clicks().Add([observer](const ui::PointerEventData& e) { observer->OnNext(e); });
        return rx::CreateDisposable([trigger, handle] {
            if (auto* t = trigger.Get()) t->Clicks().Remove(handle);
        });
    });
}

}  // namespace Vellor::UI
