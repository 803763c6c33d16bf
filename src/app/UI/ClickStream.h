// The pointer clicks that reach a scene object, as a stream for the widgets' taps.
//
//     Vellor::UI::ClickStream(image->Owner()).ThrottleFirst(250ms).Subscribe(...).AddTo(this);
//
// The object's click trigger is added at the subscription when it has none; the listener is
// removed from that same trigger when the subscription ends, and nothing is added then (a
// subscription that ends while its object is being destroyed must not add components to it).
//
// Threading: main thread only.
#pragma once

#include "rx/Observable.h"
#include "ui/Pointer.h"

namespace engine {
class SceneObject;
}

namespace Vellor::UI {

rx::Observable<ui::PointerEventData> ClickStream(engine::SceneObject* object);

}  // namespace Vellor::UI
