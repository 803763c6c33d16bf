/*
 * Wraps UI events as Rx streams. Each public function hands FromEvent an accessor that finds the
 * event on its owner and a translation from the event's arguments to the stream's value. Nothing
 * is attached until someone subscribes, and each subscription adds and later removes a listener of
 * its own.
 */
#include "ui/Streams.h"

#include "engine/SceneObject.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {

// A stream of the event that `get` finds on `owner` at each subscription. The listener is
// removed when the subscription ends, if the owner still exists.
template <class Owner, class Value, class Event, class Translate>
rx::Observable<Value> FromEvent(Owner* owner, Event& (*get)(Owner&), Translate translate) {
    // Both lambdas hold this reference instead of the raw pointer, so subscribing or unsubscribing
    // after the owner is gone does nothing. A late subscriber then gets an empty subscription and
    // no values or completion.
    engine::Ref<Owner> ref(owner);
    return rx::Create<Value>([ref, get, translate](const rx::ObserverPtr<Value>& observer) -> rx::Subscription {
        Owner* o = ref.Get();
        if (!o) return rx::Subscription{};
        auto handle = get(*o).Add([observer, translate](auto&&... args) { observer->OnNext(translate(args...)); });
        return rx::CreateDisposable([ref, get, handle] {
            if (Owner* alive = ref.Get()) get(*alive).Remove(handle);
        });
    });
}

// These plain functions give the differently named event getters the one signature, owner
// reference to event reference, that FromEvent takes as a function pointer.
engine::Event<const PointerEventData&>& ClicksOf(engine::SceneObject& o) { return PointerClicks(&o); }
engine::Event<>& ClicksOfButton(Button& b) { return b.OnClick(); }
engine::Event<const std::string&>& ChangesOf(InputField& f) { return f.OnValueChanged(); }
engine::Event<const std::string&>& SubmitsOf(InputField& f) { return f.OnSubmit(); }
engine::Event<engine::Vector2>& MovesOf(ScrollView& s) { return s.OnValueChanged(); }

}  // namespace

rx::Observable<PointerEventData> OnPointerClickAsObservable(engine::SceneObject* object) {
    // The event passes its data by reference, and the translation returns a copy for the stream.
    return FromEvent<engine::SceneObject, PointerEventData>(object, &ClicksOf,
                                                            [](const PointerEventData& e) { return e; });
}

rx::Observable<rx::Unit> OnClickAsObservable(Button* button) {
    // The click event has no arguments, so a Unit stands for each click.
    return FromEvent<Button, rx::Unit>(button, &ClicksOfButton, [] { return rx::Unit{}; });
}

rx::Observable<std::string> OnValueChangedAsObservable(InputField* field) {
    return FromEvent<InputField, std::string>(field, &ChangesOf, [](const std::string& s) { return s; });
}

rx::Observable<std::string> OnSubmitAsObservable(InputField* field) {
    return FromEvent<InputField, std::string>(field, &SubmitsOf, [](const std::string& s) { return s; });
}

rx::Observable<engine::Vector2> OnValueChangedAsObservable(ScrollView* scroll) {
    return FromEvent<ScrollView, engine::Vector2>(scroll, &MovesOf, [](engine::Vector2 v) { return v; });
}

}  // namespace ui
