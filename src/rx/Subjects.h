// Subjects, reactive commands and reactive properties: streams that code pushes into.
//
//     rx::ReactiveCommand<> onFinishShow;            // a member object
//     onFinishShow.First().Subscribe([this] { Init(); }).AddTo(this);
//     onFinishShow.Execute();
//
//     rx::ReactiveProperty<bool> isConnected{false};
//     isConnected.Where([](bool c) { return c; }).First().Subscribe(...);  // replays `false` first
//     isConnected.Value(true);                                             // emits true
//
// A ReactiveProperty set from inside its own notification starts a new round at once; the
// interrupted round is not resumed, so every subscriber's last value is the current one.
//
// Each of them is an Observable<T> itself, so every operator applies directly; copies
// taken as Observable<T> (AsObservable) are plain views without OnNext / Execute / Value.
//
// Edits while they notify: a subscriber removed during a notification is not called
// again, even later in the same notification. A subscriber added during a notification
// misses the value being delivered and gets the following ones (a ReactiveProperty still
// replays its current value to it at once, as at every subscribe).
//
// After OnCompleted / OnError a Subject ignores further values, and a late subscriber
// gets the end at once. When a subject, command or property is destroyed, its subscribers
// are let go without a notification (also from inside its own notification).
//
// Threading: main thread only. Not copyable or movable: views and subscriptions refer to it.
#pragma once

#include "rx/Observable.h"

#include <cstdint>
#include <memory>

namespace rx {

template <class T>
class Subject : public Observable<T> {
public:
    Subject() : Subject(std::make_shared<detail::SubjectState<T>>()) {}
    ~Subject() { state->OwnerGone(); }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    void OnNext(const T& value) { state->Next(value); }
    void OnNext()
        requires std::same_as<T, Unit>
    {
        state->Next(Unit{});
    }
    void OnError(std::exception_ptr error) { state->Error(std::move(error)); }
    void OnCompleted() { state->Completed(); }

    bool HasObservers() const { return state->ObserverCount() > 0; }
    bool IsCompleted() const { return state->IsStopped(); }

    // An observer that pushes into this subject, for Subscribe(subject.AsObserver()).
    // It does not keep the subject alive.
    ObserverPtr<T> AsObserver() const { return std::make_shared<Forward>(state); }

private:
    explicit Subject(std::shared_ptr<detail::SubjectState<T>> s) : Observable<T>(s), state(std::move(s)) {}

    class Forward final : public Observer<T> {
    public:
        explicit Forward(std::weak_ptr<detail::SubjectState<T>> s) : target(std::move(s)) {}
        void OnNext(const T& value) override {
            if (auto s = target.lock()) s->Next(value);
        }
        void OnError(std::exception_ptr error) override {
            if (auto s = target.lock()) s->Error(std::move(error));
        }
        void OnCompleted() override {
            if (auto s = target.lock()) s->Completed();
        }

    private:
        std::weak_ptr<detail::SubjectState<T>> target;
    };

    std::shared_ptr<detail::SubjectState<T>> state;
};

// A command that is always executable: Execute pushes the value to the current subscribers.
template <class T = Unit>
class ReactiveCommand : public Observable<T> {
public:
    ReactiveCommand() : ReactiveCommand(std::make_shared<detail::SubjectState<T>>()) {}
    ~ReactiveCommand() { state->OwnerGone(); }
    ReactiveCommand(const ReactiveCommand&) = delete;
    ReactiveCommand& operator=(const ReactiveCommand&) = delete;

    bool CanExecute() const { return true; }
    void Execute(const T& parameter) { state->Next(parameter); }
    void Execute()
        requires std::same_as<T, Unit>
    {
        state->Next(Unit{});
    }

private:
    explicit ReactiveCommand(std::shared_ptr<detail::SubjectState<T>> s) : Observable<T>(s), state(std::move(s)) {}
    std::shared_ptr<detail::SubjectState<T>> state;
};

namespace detail {

template <class T>
class PropertyState final : public SubjectState<T> {
public:
    explicit PropertyState(T initial) : value(std::move(initial)) {}

    // A subscriber that sets the property while it is notified starts a new round; the
    // old round then stops, so nobody receives the outdated value after the newer one.
    void Set(const T& next) {
        if (value == next) return;
        value = next;
        const std::uint64_t round = ++rounds;
        T sent = value;  // a copy: `value` may change while it goes out
        this->NextWhile(sent, [&] { return rounds == round; });
    }
    const T& Get() const { return value; }

protected:
    void AfterAdd(Observer<T>& observer) override {
        T sent = value;
        observer.OnNext(sent);
    }

private:
    T value;
    std::uint64_t rounds = 0;
};

}  // namespace detail

// A value that notifies its changes: subscribing emits the current value at once, then
// each change. Setting a value equal (==) to the current one emits nothing.
template <class T>
class ReactiveProperty : public Observable<T> {
public:
    ReactiveProperty() : ReactiveProperty(T{}) {}
    explicit ReactiveProperty(T initial) : ReactiveProperty(std::make_shared<detail::PropertyState<T>>(std::move(initial))) {}
    ~ReactiveProperty() { state->OwnerGone(); }
    ReactiveProperty(const ReactiveProperty&) = delete;
    ReactiveProperty& operator=(const ReactiveProperty&) = delete;

    const T& Value() const { return state->Get(); }
    void Value(const T& value) { state->Set(value); }

private:
    explicit ReactiveProperty(std::shared_ptr<detail::PropertyState<T>> s) : Observable<T>(s), state(std::move(s)) {}
    std::shared_ptr<detail::PropertyState<T>> state;
};

}  // namespace rx
