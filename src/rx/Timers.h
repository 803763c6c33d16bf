// Timers and per-frame streams, driven by the frame queue (see FrameQueue.h for the rules
// of frame placement).
//
//     rx::Timer(1s).Subscribe([this] { OpenPromo(); }).AddTo(this);          // once, 1 s later
//     rx::Timer(0ms, 100ms).Take(3).Subscribe(...);     // next frame, then every 100 ms
//     rx::NextFrame().Subscribe([this] { FitHeight(); }).AddTo(Owner());
//     rx::ObserveEveryValueChanged([] { return Services::IsInitialized(); }, this)
//         .Where([](bool up) { return up; }).Take(1).Subscribe(...);
//
// Due times count from the clock reading at subscribe time (Scaled and Unscaled are the
// frame's sampled readings), so "100 ms later" on the manual clock is exact. A periodic
// timer that falls behind (a long frame) fires once and skips to the next point of its
// grid after now: due + k × period, never a burst.
//
// Threading: main thread only; subscribing needs a running engine (InvalidOperationError).
#pragma once

#include "engine/Object.h"
#include "rx/Observable.h"

#include <cstdint>
#include <functional>

namespace rx {

// Emits 0 at the first tick of a later frame with now >= subscribe time + due, then
// completes:   +----due----0|
Observable<std::int64_t> Timer(engine::Micros dueTime, TimeKind kind = TimeKind::Scaled);
// Emits 0, 1, 2, ... at subscribe time + due + k × period (period 0: every frame); never
// completes:   +----due----0--p--1--p--2-- ...
Observable<std::int64_t> Timer(engine::Micros dueTime, engine::Micros period, TimeKind kind = TimeKind::Scaled);
// Timer(period, period).
Observable<std::int64_t> Interval(engine::Micros period, TimeKind kind = TimeKind::Scaled);
// Emits 0 in the tick of the n-th frame after the one it was subscribed in (n < 1 counts
// as 1), then completes.
Observable<std::int64_t> TimerFrame(int frames);
// Emits one Unit in the next frame's tick, then completes.
Observable<Unit> NextFrame();
// Emits the frame count in the tick of every frame after the one it was subscribed in.
Observable<std::int64_t> EveryUpdate();

namespace detail {

bool LifetimeGone(const engine::Ref<engine::Object>& lifetime);

template <class T>
class ValueWatch final : public FrameWork, public engine::IDisposable {
public:
    ValueWatch(ObserverPtr<T> to, std::function<T()> r, engine::Ref<engine::Object> l, bool b, T first)
        : observer(std::move(to)), read(std::move(r)), lifetime(l), bound(b), last(std::move(first)) {}

    bool IsDisposed() const override { return cancelled; }
    void Dispose() override { cancelled = true; }
    void Demand() const override {}  // it polls

    bool Tick() override {
        ObserverPtr<T> to = observer;  // the subscriber may dispose itself while called
        if (bound && LifetimeGone(lifetime)) {
            to->OnCompleted();
            return false;
        }
        std::optional<T> now;
        try {
            now.emplace(read());
        } catch (...) {
            to->OnError(std::current_exception());
            return false;
        }
        if (*now == last) return true;
        last = *now;
        // What the change set off may be watched in turn: the next frame looks.
        engine::FrameDemand::NextFrame();
        to->OnNext(*now);
        return !cancelled;
    }

private:
    ObserverPtr<T> observer;
    std::function<T()> read;
    engine::Ref<engine::Object> lifetime;
    bool bound;
    T last;
};

template <class T>
class ValueWatchSource final : public Observable<T>::Source {
public:
    ValueWatchSource(std::function<T()> r, engine::Object* owner) : read(std::move(r)), lifetime(owner), bound(owner != nullptr) {}

    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        if (bound && LifetimeGone(lifetime)) {
            observer->OnCompleted();
            return {};
        }
        std::optional<T> first;
        try {
            first.emplace(read());
        } catch (...) {
            observer->OnError(std::current_exception());
            return {};
        }
        auto watch = std::make_shared<ValueWatch<T>>(observer, read, lifetime, bound, *first);
        Schedule(watch);
        try {
            observer->OnNext(*first);
        } catch (...) {
            watch->Dispose();
            throw;
        }
        return WeakHandle(std::static_pointer_cast<engine::IDisposable>(watch));
    }

private:
    std::function<T()> read;
    engine::Ref<engine::Object> lifetime;
    bool bound;
};

}  // namespace detail

// Reads `read()` and emits it at subscribe, then reads it once in every frame's tick and
// emits it when it differs (==) from the last value emitted. With a `lifetime` object,
// completes in the first tick after that object is gone (it goes on while the object is
// inactive). An exception thrown by `read` ends the stream with that error.
//   value:   a a b b b a
//   stream:  a---b-----a-- ...  (|) once `lifetime` is gone
template <class F>
    requires std::invocable<F&>
Observable<std::decay_t<std::invoke_result_t<F&>>> ObserveEveryValueChanged(F read, engine::Object* lifetime = nullptr) {
    using T = std::decay_t<std::invoke_result_t<F&>>;
    return Observable<T>(std::make_shared<detail::ValueWatchSource<T>>(std::function<T()>(std::move(read)), lifetime));
}

}  // namespace rx
