#include "rx/EngineStreams.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Object.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace rx {

namespace {

// Engine events and lifetime ends call us outside the engine's guarded calls; a
// subscriber's failure is logged here so that it cannot cut the event (or the object's
// destruction) short.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        engine::Log(engine::LogType::Exception, e.what(), "at an rx stream of an engine event");
    } catch (...) {
        engine::Log(engine::LogType::Exception, "unknown failure", "at an rx stream of an engine event");
    }
}

// Bound to the object's lifetime: its disposal by the lifetime end is the signal.
class DestroyTrigger final : public engine::IDisposable {
public:
    explicit DestroyTrigger(ObserverPtr<Unit> to) : observer(std::move(to)) {}
    bool IsDisposed() const override { return ended; }
    void Dispose() override {
        if (ended) return;
        ended = true;
        ObserverPtr<Unit> to = std::move(observer);
        Guarded([&] {
            to->OnNext(Unit{});
            to->OnCompleted();
        });
    }
    // The subscriber left: end without a notification.
    void Cancel() {
        ended = true;
        observer.reset();
    }

private:
    ObserverPtr<Unit> observer;
    bool ended = false;
};

class DestroyCancel final : public engine::IDisposable {
public:
    explicit DestroyCancel(std::weak_ptr<DestroyTrigger> t) : trigger(std::move(t)) {}
    bool IsDisposed() const override {
        auto t = trigger.lock();
        return !t || t->IsDisposed();
    }
    void Dispose() override {
        if (auto t = trigger.lock()) t->Cancel();
        trigger.reset();
    }

private:
    std::weak_ptr<DestroyTrigger> trigger;
};

class DestroySource final : public Observable<Unit>::Source {
public:
    explicit DestroySource(engine::Object* o) : object(o) {}
    Subscription Subscribe(const ObserverPtr<Unit>& observer) override {
        engine::Object* o = object.Get();
        if (!o || o->LifetimeEnded()) {
            observer->OnNext(Unit{});
            observer->OnCompleted();
            return {};
        }
        auto trigger = std::make_shared<DestroyTrigger>(observer);
        o->BindToLifetime(trigger);
        return Subscription(std::make_shared<DestroyCancel>(trigger));
    }

private:
    engine::Ref<engine::Object> object;
};

// A listener on an event of the running engine. The handle removes it only while that
// engine still runs: the event goes with its engine. `id` reads 0 once it is removed.
template <class... Args>
class EventHandle final : public engine::IDisposable {
public:
    EventHandle(engine::Event<Args...>& (*e)(), std::shared_ptr<std::uint64_t> listener)
        : event(e), id(std::move(listener)), run(engine::Engine::RunId()) {}
    bool IsDisposed() const override { return *id == 0 || run != engine::Engine::RunId(); }
    void Dispose() override {
        if (*id == 0) return;
        if (run == engine::Engine::RunId() && engine::Engine::TryCurrent()) event().Remove(*id);
        *id = 0;
    }

private:
    engine::Event<Args...>& (*event)();
    std::shared_ptr<std::uint64_t> id;
    std::uint64_t run;
};

class QuitSource final : public Observable<Unit>::Source {
public:
    Subscription Subscribe(const ObserverPtr<Unit>& observer) override {
        if (!engine::Engine::TryCurrent()) return {};
        auto id = std::make_shared<std::uint64_t>(0);
        // Once only: the listener removes itself when it fires.
        *id = engine::Application::Quitting().Add([observer, id] {
            if (*id == 0) return;
            engine::Application::Quitting().Remove(*id);
            *id = 0;
            Guarded([&] {
                observer->OnNext(Unit{});
                observer->OnCompleted();
            });
        });
        return Subscription(std::make_shared<EventHandle<>>(&engine::Application::Quitting, id));
    }
};

class FlagEventSource final : public Observable<bool>::Source {
public:
    explicit FlagEventSource(engine::Event<bool>& (*e)()) : event(e) {}
    Subscription Subscribe(const ObserverPtr<bool>& observer) override {
        if (!engine::Engine::TryCurrent()) return {};
        auto id = std::make_shared<std::uint64_t>(0);
        *id = event().Add([observer](bool value) { Guarded([&] { observer->OnNext(value); }); });
        return Subscription(std::make_shared<EventHandle<bool>>(event, id));
    }

private:
    engine::Event<bool>& (*event)();
};

}  // namespace

Observable<Unit> OnDestroyAsObservable(engine::Object* object) {
    return Observable<Unit>(std::make_shared<DestroySource>(object));
}

Observable<Unit> OnApplicationQuitAsObservable() { return Observable<Unit>(std::make_shared<QuitSource>()); }

Observable<bool> OnApplicationFocusAsObservable() {
    return Observable<bool>(std::make_shared<FlagEventSource>(&engine::Application::FocusChanged));
}

Observable<bool> OnApplicationPauseAsObservable() {
    return Observable<bool>(std::make_shared<FlagEventSource>(&engine::Application::PauseChanged));
}

}  // namespace rx
