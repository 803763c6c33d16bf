// The canvas's events as reactive streams.
//
//     ui::OnClickAsObservable(btnSend)
//         .ThrottleFirst(250ms)
//         .Subscribe([this](rx::Unit) { Send(); })
//         .AddTo(this);
//
//   OnPointerClickAsObservable(object)  the pointer clicks that reach `object` (its
//                                       PointerClickTrigger is added at the subscription)
//   OnClickAsObservable(button)         each click of an interactable button
//   OnValueChangedAsObservable(field)   each text change of an input field
//   OnSubmitAsObservable(field)         each submit (Return in a single-line field)
//   OnValueChangedAsObservable(scroll)  each move of a scroll view's content
//
// Each subscription adds one listener to the element's event and removes it when it is
// disposed; an element that is destroyed ends its events without a completion. A stream of
// nullptr never emits.
//
// Threading: main thread only.
#pragma once

#include "engine/Math.h"
#include "rx/Observable.h"
#include "ui/Pointer.h"

#include <string>

namespace engine {
class SceneObject;
}

namespace ui {

class Button;
class InputField;
class ScrollView;

rx::Observable<PointerEventData> OnPointerClickAsObservable(engine::SceneObject* object);
rx::Observable<rx::Unit> OnClickAsObservable(Button* button);
rx::Observable<std::string> OnValueChangedAsObservable(InputField* field);
rx::Observable<std::string> OnSubmitAsObservable(InputField* field);
rx::Observable<engine::Vector2> OnValueChangedAsObservable(ScrollView* scroll);

}  // namespace ui
