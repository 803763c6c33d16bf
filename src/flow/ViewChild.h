// The four hooks that a view or popup calls on the components it holds.
//
// A component that wants to hear about the show and hide animations of its view or popup
// implements IViewChild next to engine::Component:
//
//     class Bar : public engine::Component, public flow::IViewChild {
//         void OnStartShow() override { ... }   // the show animation begins
//     };
//
// For each show: OnStartShow when the animation begins, OnFinishShow when it has ended;
// for each hide: OnStartHide, then OnFinishHide. The four always come in this order: a
// hide asked for during a show waits for the show to end, and the other way round.
// The hooks reach every IViewChild component of the view's or popup's scene object and
// its descendants, inactive ones included, but not those inside a nested view or popup.
// A hook that throws is reported to the log as an exception; the others still run and the
// animation goes on.
//
// Threading: main thread only.
#pragma once

namespace flow {

class IViewChild {
public:
    virtual ~IViewChild() = default;
    virtual void OnStartShow() {}
    virtual void OnFinishShow() {}
    virtual void OnStartHide() {}
    virtual void OnFinishHide() {}
};

}  // namespace flow
