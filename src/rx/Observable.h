// Reactive streams: observers, type-erased observables and their operators.
//
//     rx::Subscription s = clicks.AsObservable()
//         .Where([](const Item& i) { return i.enabled; })
//         .ThrottleFirst(250ms)
//         .Subscribe([](const Item& i) { Open(i); })
//         .AddTo(this);
//
// An Observable<T> is a cheap, copyable handle to a source. Subscribing builds one small
// strategy object (a "sink") per operator, each an observer of the one above it; values
// then pass through plain virtual calls, with no allocation per value. Nothing is
// templated on the whole chain.
//
// Grammar: OnNext* (OnError | OnCompleted)?. After the end, or after Dispose(), a
// subscriber is not called again. An exception thrown by a predicate or selector becomes
// an OnError downstream. A subscriber without an onError handler rethrows the error from
// the OnError call, so it reaches whoever emitted (the engine logs exceptions per
// component call and phase hook).
//
// Ownership: a stream is owned by its source (a subject, the frame queue, an engine
// event), not by the Subscription handle; dropping the handle does not end the stream.
// Dispose() it, or bind it with AddTo(object).
//
// Marble diagrams read left to right in time: values, '|' completion, 'X' error.
//
// Threading: main thread only; no locks, no atomics of our own.
//
// Index: Unit, Observer, Observable (subscribing, operators), factories (Return, Empty,
// Never, Throw, Create), Merge, WhenAll. Subjects are in Subjects.h, timers and per-frame
// streams in Timers.h.
#pragma once

#include "engine/Clock.h"
#include "rx/Disposables.h"
#include "rx/Errors.h"
#include "rx/FrameQueue.h"

#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace rx {

// The value of streams that only say "it happened".
struct Unit {
    friend constexpr bool operator==(Unit, Unit) { return true; }
};

template <class T>
class Observer {
public:
    virtual ~Observer() = default;
    virtual void OnNext(const T& value) = 0;
    virtual void OnError(std::exception_ptr error) = 0;
    virtual void OnCompleted() = 0;
};

template <class T>
using ObserverPtr = std::shared_ptr<Observer<T>>;

template <class T>
class Observable;

namespace detail {
template <class T>
struct ObservableValue;
template <class T>
struct ObservableValue<Observable<T>> {
    using Type = T;
};
}  // namespace detail

template <class T>
class Observable {
public:
    using ValueType = T;

    // What an observable is made from. Subscribe hands the observer the notifications and
    // returns the handle that ends them.
    class Source {
    public:
        virtual ~Source() = default;
        virtual Subscription Subscribe(const ObserverPtr<T>& observer) = 0;
    };

    // An empty handle; subscribing to it fails with InvalidOperationError.
    Observable() = default;
    explicit Observable(std::shared_ptr<Source> from) : source(std::move(from)) {}

    // ---- Subscribing ----------------------------------------------------------------
    Subscription Subscribe(const ObserverPtr<T>& observer) const;
    // onNext takes the value (or nothing); the second handler is onError when it takes an
    // std::exception_ptr, onCompleted when it takes nothing.
    template <class OnNext>
        requires(!std::is_convertible_v<OnNext, ObserverPtr<T>>)
    Subscription Subscribe(OnNext&& onNext) const;
    template <class OnNext, class Second>
    Subscription Subscribe(OnNext&& onNext, Second&& onErrorOrCompleted) const;
    template <class OnNext, class OnError, class OnCompleted>
    Subscription Subscribe(OnNext&& onNext, OnError&& onError, OnCompleted&& onCompleted) const;

    // ---- Filtering and mapping --------------------------------------------------------
    // Where(odd):              +-1-2-3-4-|  ->  +-1---3---|
    Observable<T> Where(std::function<bool(const T&)> predicate) const;

    // Select(x10):             +-1-2-3-|    ->  +-10-20-30-|
    template <class F>
        requires std::invocable<F&, const T&>
    Observable<std::decay_t<std::invoke_result_t<F&, const T&>>> Select(F selector) const;

    // SelectMany(v -> inner(v)): every inner stream merged; completes when the source and
    // every inner stream have completed.
    //   source:   +-a-------b-----|
    //   inner(a):   +-1---2-|
    //   inner(b):           +-3-|
    //   result:   +---1---2---3---|
    template <class F>
        requires std::invocable<F&, const T&>
    Observable<typename detail::ObservableValue<std::invoke_result_t<F&, const T&>>::Type> SelectMany(F selector) const;
    template <class U>
    Observable<U> SelectMany(Observable<U> other) const;

    // Take(2):                 +-1-2-3-|    ->  +-1-2|       (Take(0) completes at once)
    Observable<T> Take(int count) const;
    // TakeWhile(<3):           +-1-2-3-1-|  ->  +-1-2-|
    Observable<T> TakeWhile(std::function<bool(const T&)> predicate) const;
    // TakeUntil(other): ends with the first value of `other` (its completion alone does not).
    //   source: +-1-2-3-4-|
    //   other:  +-----x---
    //   result: +-1-2-|
    template <class U>
    Observable<T> TakeUntil(Observable<U> other) const;

    // First():                 +---1-2-|    ->  +---1|
    //                          +-----|      ->  +-----X  (InvalidOperationError)
    // Use Take(1) when the source may end without a value.
    Observable<T> First() const;
    Observable<T> First(std::function<bool(const T&)> predicate) const;

    // DistinctUntilChanged():  +-1-1-2-2-1-| ->  +-1---2---1-|
    Observable<T> DistinctUntilChanged() const;

    // Buffer(2):               +-1-2-3-4-5-|  ->  +---[1,2]---[3,4]-[5]|
    // The rest is emitted at completion when not empty. Fails with ArgumentError for count < 1.
    Observable<std::vector<T>> Buffer(int count) const;

    // ---- Side effects -----------------------------------------------------------------
    // Runs the handlers, then passes each notification on unchanged.
    Observable<T> Do(std::function<void(const T&)> onNext) const;
    Observable<T> Do(std::function<void(const T&)> onNext, std::function<void(std::exception_ptr)> onError,
                     std::function<void()> onCompleted) const;
    // Runs `action` each time the stream is subscribed, before the source is.
    Observable<T> DoOnSubscribe(std::function<void()> action) const;

    // ---- Time (engine clock, see FrameQueue.h) ----------------------------------------
    // ThrottleFirst(250ms): a value passes, later values are dropped until
    // now >= lastPassed + duration.
    //   +-1-2-----3-4---|  ->  +-1-------3-----|
    Observable<T> ThrottleFirst(engine::Micros duration, TimeKind kind = TimeKind::Scaled) const;
    // Delay(d): each value and the completion arrive in the first tick with
    // now >= (its time) + d; an error passes at once and drops what is pending.
    //   +-1-2-|  ->  +---d---1-2-|
    Observable<T> Delay(engine::Micros duration, TimeKind kind = TimeKind::Scaled) const;
    // DelayFrame(n): each value and the completion arrive in the tick of the n-th frame
    // after the one they came in; an error passes at once. DelayFrame(0) changes nothing.
    //   frames:  | 1 | 2 | 3 |
    //   source:  +-a-----|
    //   (1):     +-----a-----|
    Observable<T> DelayFrame(int frames = 1) const;

    // ---- Combining --------------------------------------------------------------------
    // Merge(other):  +-1---3-|  and  +--2---4-|  ->  +-1-2-3-4-|   (ends when both ended)
    Observable<T> Merge(Observable<T> other) const;

    // Share(): one upstream subscription for all subscribers, made by the first, ended
    // when the last one leaves (a later subscriber connects anew). Once the upstream has
    // ended, a late subscriber gets that end at once and the upstream is not subscribed
    // again. A subscriber that comes while it runs sees only later values.
    //   upstream:  +-1-2-3-|
    //   A (at 0):  +-1-2-3-|
    //   B (after 1):   2-3-|
    //   C (after |):        |
    Observable<T> Share() const;

    // ---- Views ------------------------------------------------------------------------
    // The same stream as a plain Observable (of a subject: without its OnNext).
    Observable<T> AsObservable() const { return Observable<T>(source); }
    // +-a-b-|  ->  +-()-()-|
    Observable<Unit> AsUnitObservable() const;

    explicit operator bool() const { return source != nullptr; }

private:
    std::shared_ptr<Source> source;
};

// ---- Factories ------------------------------------------------------------------------
// Return(v):  (v|) at subscribe.   Empty():  (|) at subscribe.   Never():  nothing, ever.
// Throw(e):   (X) at subscribe.
template <class T>
Observable<T> Return(T value);
template <class T>
Observable<T> Empty();
template <class T>
Observable<T> Never();
template <class T>
Observable<T> Throw(std::exception_ptr error);

// A stream from a function that is given the observer at each subscription and returns
// what ends it. The observer handed over ignores calls after the end or after disposal.
template <class T>
Observable<T> Create(std::function<Subscription(const ObserverPtr<T>&)> subscribe);

// Every value of every source; completes when all have completed, fails with the first error.
template <class T>
Observable<T> Merge(std::vector<Observable<T>> sources);
template <class T>
Observable<T> Merge(std::initializer_list<Observable<T>> sources) {
    return Merge(std::vector<Observable<T>>(sources));
}

// One Unit after every source has completed (values are ignored; a source that completes
// empty counts), then completes. No sources: at once. Fails with the first error.
//   a:       +-()-|
//   b:       +--------|
//   result:  +--------()|
Observable<Unit> WhenAll(std::vector<Observable<Unit>> sources);

}  // namespace rx

#include "rx/Operators.h"
