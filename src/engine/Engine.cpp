/*
 * Runs the frame loop and keeps the state that Time, Input, Application and SceneManager read
 * through CurrentState. InputFeed only stages events; RunFrame samples the clock, turns staged
 * events into this frame's input, runs handed-over work, then the start, update, layout and render
 * steps, and frees destroyed objects last. Destroy merely queues an id, and FlushDestruction calls
 * the hooks, ends the lifetimes and frees the memory, in that order. NextFrameDue works out from
 * what the last frame left behind when another one is needed.
 */
#include "engine/Engine.h"

#include "engine/EngineInternal.h"
#include "engine/FrameDemand.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "engine/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>

namespace engine {

namespace {
Engine* current = nullptr;

KeyMods HeldModifiers(const std::bitset<KEY_CODE_LIMIT>& held) {
    KeyMods mods = KeyMods::None;
    for (KeyCode k : {KeyCode::LeftShift, KeyCode::RightShift, KeyCode::LeftControl, KeyCode::RightControl,
                      KeyCode::LeftAlt, KeyCode::RightAlt})
        if (held.test(static_cast<std::size_t>(k))) mods = mods | ModifierOf(k);
    return mods;
}
// Grows by one with each engine constructed, so a remembered value tells whether the engine is
// still the one it was taken from.
std::uint64_t runId = 0;

using Staged = Engine::State::Staged;
bool IsKeyEvent(const Staged& e) { return e.kind == Staged::KeyDown || e.kind == Staged::KeyUp || e.kind == Staged::Text; }
bool IsPress(const Staged& e) { return e.kind == Staged::KeyDown || e.kind == Staged::Text; }

// Queues a key event that cannot be delivered yet. When MAX_WAITING_PRESSES presses already wait,
// a further press is dropped and its key marked in droppedPresses; the matching release then finds
// the mark and is dropped too, so the queue holds no release whose press was lost.
void WaitKey(Engine::State& st, Staged e) {
    const auto bit = static_cast<std::size_t>(e.key);
    if (e.kind == Staged::KeyUp) {
        if (st.droppedPresses.test(bit)) st.droppedPresses.reset(bit);
        else st.waitingKeys.push_back(std::move(e));
        return;
    }
    if (st.waitingPresses >= Input::MAX_WAITING_PRESSES) {
        if (e.kind == Staged::KeyDown) st.droppedPresses.set(bit);
        return;
    }
    // An accepted press clears the mark of an earlier dropped one, or its own release would be
    // swallowed.
    if (e.kind == Staged::KeyDown) st.droppedPresses.reset(bit);
    ++st.waitingPresses;
    st.waitingKeys.push_back(std::move(e));
}

// The waiting events up to and including the next press of a key that is not a modifier
// (or a text), with the text typed by that press. A press of a key that went down in the
// last frame waits a frame more, so that each press reads as a key going down anew.
void TakeStroke(Engine::State& st, std::vector<Staged>& into) {
    auto take = [&] {
        if (IsPress(st.waitingKeys.front())) --st.waitingPresses;
        into.push_back(std::move(st.waitingKeys.front()));
        st.waitingKeys.pop_front();
        return into.back();
    };
    while (!st.waitingKeys.empty()) {
        const Staged& next = st.waitingKeys.front();
        // st.down still holds the keys of the last frame. With A down, A up, A down waiting, one
        // frame takes the first press, the next only the release, and the one after it the second
        // press.
        if (next.kind == Staged::KeyDown && st.down.test(static_cast<std::size_t>(next.key))) return;
        // take() returns a copy, and it is needed: `next` refers to an element that has been moved
        // from and popped, and a second take() may reallocate the vector.
        const Staged& e = take();
        if (e.kind == Staged::Text) return;
        if (e.kind != Staged::KeyDown || ModifierOf(static_cast<KeyCode>(e.key)) != KeyMods::None) continue;
        // Text queued directly behind a press was typed by it, so both are delivered in the same
        // frame.
        if (!st.waitingKeys.empty() && st.waitingKeys.front().kind == Staged::Text) take();
        return;
    }
}

// This frame's events: fed ones, except keys that wait (held back, or queued behind keys
// that still wait), and after a hold one stroke of the waiting keys.
std::vector<Staged> FrameEvents(Engine::State& st) {
    const bool queueing = st.holdKeys || !st.waitingKeys.empty();
    std::vector<Staged> events;
    for (Staged& e : st.staged) {
        if (queueing && IsKeyEvent(e)) {
            WaitKey(st, std::move(e));
            continue;
        }
        // The release of a dropped press may arrive once the queue is empty and so pass here. Its
        // mark must go as well, or it would swallow a proper release during a later hold.
        if (e.kind == Staged::KeyUp) st.droppedPresses.reset(static_cast<std::size_t>(e.key));
        events.push_back(std::move(e));
    }
    st.staged.clear();
    if (!st.holdKeys) TakeStroke(st, events);
    return events;
}
}  // namespace

// Without an engine the calls work on one static state, so they can be made before or after a run.
// Values set there are not carried over: an engine makes its own State.
Engine::State& CurrentState() {
    if (current) return current->GetState();
    static Engine::State idle;
    return idle;
}

// Rethrows to get at the message; what is not a std::exception keeps the default text. `error`
// must hold an exception, as rethrowing a null pointer is undefined.
void ReportException(const char* where, const std::string& who, std::exception_ptr error) {
    std::string what = "unknown failure";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log(LogType::Exception, what, std::string("at ") + where + (who.empty() ? "" : " of '" + who + "'"));
}

// ---------------------------------------------------------------------------------------
// Engine

Engine::Engine(EngineOptions opts) : options(std::move(opts)), state(std::make_unique<State>()) {
    // Checked before `current` is set: a constructor that throws runs no destructor, and `current`
    // would be left pointing at an engine that does not exist.
    if (!options.clock) throw std::invalid_argument("engine: EngineOptions::clock is required");
    if (current) {
        std::fputs("engine: only one Engine may run at a time\n", stderr);
        std::abort();
    }
    current = this;
    ++runId;
    // Both start from one reading, so the first frame's delta is the time since construction.
    state->startClock = state->lastClock = options.clock->Now();
    state->targetFrameRate = options.targetFrameRate;
    state->queue = std::make_shared<MainThreadQueue>();
    MainThread::Install(state->queue);
}

Engine::~Engine() {
    // The order matters: listeners and OnApplicationQuit run while the objects still exist, and
    // the destruction hooks run while tasks and the queue are still there. `current` is cleared
    // last, because Destroy() does nothing without it.
    Guarded("Quitting", "", [&] { state->quitting.Invoke(); });
    // Walked by index with the size read anew each time, since a hook may add objects or
    // components and so invalidate iterators.
    for (std::size_t i = 0; i < sceneObjects.size(); ++i) {
        SceneObject* o = sceneObjects[i].get();
        for (std::size_t j = 0; j < o->components.size(); ++j) {
            Component* c = o->components[j].get();
            if (c->IsActiveAndEnabled()) Guarded("OnApplicationQuit", o->Name(), [&] { c->OnApplicationQuit(); });
        }
    }
    DestroyAll();
    Tasks::StopAll();
    state->queue->Close();
    MainThread::Install(nullptr);
    current = nullptr;
}

Engine& Engine::Current() {
    if (!current) {
        std::fputs("engine: no Engine runs (make one before using scene objects)\n", stderr);
        std::abort();
    }
    return *current;
}

Engine* Engine::TryCurrent() { return current; }

std::uint64_t Engine::RunId() { return runId; }

// Takes ownership. The returned pointer stays good until FlushDestruction frees the object.
Object* Engine::Adopt(std::unique_ptr<Object> object) {
    Object* raw = object.get();
    standalone.push_back(std::move(object));
    return raw;
}

std::uint64_t Engine::AddPhaseHook(FramePhase hookPhase, std::function<void()> hook) {
    hooks.push_back({++lastHookId, hookPhase, std::move(hook)});
    return lastHookId;
}

void Engine::RemovePhaseHook(std::uint64_t id) {
    for (auto& h : hooks)
        if (h.id == id) {
            h.id = 0;  // compacted after the walk that may be running
            h.fn = nullptr;
        }
    // Outside a walk the entry can go at once; during one, erasing would shift the entries under
    // the running loop.
    if (hookDepth == 0) std::erase_if(hooks, [](const Hook& h) { return h.id == 0; });
}

void Engine::RunPhaseHooks(FramePhase hookPhase) {
    phase = hookPhase;
    ++hookDepth;
    // Hooks added during the walk lie beyond this count and first run in a later one. Removal only
    // marks entries while hookDepth is above zero, so the indices stay in range.
    std::size_t count = hooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (hooks[i].id == 0 || hooks[i].phase != hookPhase) continue;
        auto fn = hooks[i].fn;  // the list may grow while it runs
        Guarded("phase hook", "", fn);
    }
    // A hook may start a nested walk; only the outermost one may compact the list.
    if (--hookDepth == 0) std::erase_if(hooks, [](const Hook& h) { return h.id == 0; });
}

// Only the start queue is guarded against duplicates. Registering a component twice would put it
// twice into updateList, and its OnUpdate would run twice a frame.
void Engine::RegisterComponent(Component* component) {
    if (component->wantsUpdates) updateList.push_back(component);
    if (!component->inStartQueue) {
        component->inStartQueue = true;
        startQueue.push_back(component);
    }
}

void Engine::RunFrame() {
    State& st = *state;

    // 1. Input: sample the clock, then turn fed input into this frame's state.
    Micros now = options.clock->Now();
    // A clock that was set back gives a delta of zero, so engine time does not run backwards.
    st.unscaledDelta = std::max(Micros{0}, now - st.lastClock);
    st.lastClock = now;
    // Rounded to the nearest microsecond, halves away from zero: 16667 at a scale of 0.5 is 8333.5
    // and becomes 8334.
    st.delta = Micros{static_cast<std::int64_t>(std::llround(st.unscaledDelta.count() * double(st.timeScale)))};
    st.unscaledNow += st.unscaledDelta;
    st.scaledNow += st.delta;
    ++st.frameCount;

    const std::vector<Staged> events = FrameEvents(st);  // reads the last frame's keys
    st.down.reset();
    st.up.reset();
    st.downWith.clear();
    st.pointerEvents.clear();
    st.typed.clear();
    st.scroll = st.pinch = 0;
    for (const Staged& e : events) {
        switch (e.kind) {
            case State::Staged::KeyDown:
                // The modifiers are read before this key is marked as held. For Ctrl then C, C is
                // recorded with Ctrl, while Ctrl itself is recorded with no modifier.
                st.downWith.emplace_back(e.key, HeldModifiers(st.held));
                st.down.set(e.key), st.held.set(e.key);
                break;
            // The down bit is left alone, so a key pressed and released within one frame reads as
            // both down and up, though not as held.
            case State::Staged::KeyUp: st.up.set(e.key), st.held.reset(e.key); break;
            case State::Staged::Pointer:
                st.pointerEvents.push_back(e.pointer);
                st.pointerPosition = e.pointer.position;
                if (e.pointer.action == PointerAction::Down) st.pointerHeld = true;
                if (e.pointer.action == PointerAction::Up) st.pointerHeld = false;
                break;
            case State::Staged::Text: st.typed += e.text; break;
            case State::Staged::Scroll: st.scroll += e.amount; break;
            case State::Staged::Pinch: st.pinch += e.amount; break;
        }
    }
    // st.touches still holds the last frame's touches here, so the frame in which the last finger
    // lifts counts as busy too.
    st.busyFrame = !events.empty() || st.touchesStaged || !st.touches.empty();
    // Cleared before the first hook runs: what is asked for during this frame is what NextFrameDue
    // will see, and a wish that still holds must be stated again.
    st.demand = {};
    if (st.touchesStaged) {
        st.touches = st.stagedTouches;
        st.touchesStaged = false;
    }
    RunPhaseHooks(FramePhase::Input);

    // 2. Work handed over by workers.
    RunPhaseHooks(FramePhase::MainThread);
    if (st.queue->Drain() > 0) st.busyFrame = true;

    // 3. Start hooks of new components, in creation order; those not yet active wait.
    RunPhaseHooks(FramePhase::Start);
    {
        // The queue is moved out first, so components made by an OnStart collect in the emptied
        // one. They get their own OnStart in the next frame at the earliest.
        std::vector<Component*> pending = std::move(startQueue);
        startQueue.clear();
        std::vector<Component*> waiting;
        for (Component* c : pending) {
            if (c->destroyed) continue;
            if (c->IsActiveAndEnabled()) {
                st.busyFrame = true;
                c->started = true;
                c->inStartQueue = false;
                Guarded("OnStart", c->owner->Name(), [&] { c->OnStart(); });
            } else {
                waiting.push_back(c);
            }
        }
        // Components made during the start phase were queued meanwhile; keep creation order.
        waiting.insert(waiting.end(), startQueue.begin(), startQueue.end());
        // Waiting components keep inStartQueue set, so RegisterComponent does not queue them
        // again.
        startQueue = std::move(waiting);
    }

    // 4. Update: the reactive layer's tick (a phase hook), then components.
    RunPhaseHooks(FramePhase::Update);
    {
        std::size_t count = updateList.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component* c = updateList[i];
            // RefreshActive keeps enabledCalled up to date, so a component that an earlier
            // OnUpdate of this walk disabled is skipped at once.
            if (c->started && c->enabledCalled) Guarded("OnUpdate", c->owner->Name(), [&] { c->OnUpdate(); });
        }
    }

    // 5. Late update.
    RunPhaseHooks(FramePhase::LateUpdate);
    {
        std::size_t count = updateList.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component* c = updateList[i];
            if (c->started && c->enabledCalled)
                Guarded("OnLateUpdate", c->owner->Name(), [&] { c->OnLateUpdate(); });
        }
    }

    // 6-7. Layout and render belong to the canvas and the shell.
    RunPhaseHooks(FramePhase::Layout);
    RunPhaseHooks(FramePhase::Render);

    // 8. Deferred destruction.
    RunPhaseHooks(FramePhase::Destruction);
    // Noted before the flush empties the queue. The frame after a destruction then comes without
    // delay.
    if (!destroyQueue.empty()) st.busyFrame = true;
    FlushDestruction();
    Tasks::Reap();
}

// The last clock reading means that a frame is due now, a later time that the loop may wait until
// then, and no value that nothing is scheduled.
std::optional<Micros> Engine::NextFrameDue() const {
    const State& st = *state;
    const Micros clockNow = st.lastClock;
    // While keys are held back a frame could not deliver them, so they do not ask for one.
    const bool keysWaiting = !st.holdKeys && !st.waitingKeys.empty();
    if (st.busyFrame || st.demand.nextFrame || !st.staged.empty() || keysWaiting || st.touchesStaged ||
        st.queue->Pending() > 0 || !destroyQueue.empty())
        return clockNow;
    std::optional<Micros> due;
    auto consider = [&](Micros at) { due = due ? std::min(*due, at) : at; };
    // Each time line maps back to the clock from this frame's readings.
    if (const auto& at = st.demand.due[static_cast<int>(TimeBase::Unscaled)])
        consider(clockNow + std::max(Micros{0}, *at - st.unscaledNow));
    // Real due times count from startClock and need no look at the frame's readings. The result
    // may lie in the past, which means due now.
    if (const auto& at = st.demand.due[static_cast<int>(TimeBase::Real)])
        consider(st.startClock + *at);
    // At a scale of zero scaled time stands still and its due time is not reached, so it asks for
    // no frame; the test also keeps the division below from dividing by zero.
    if (const auto& at = st.demand.due[static_cast<int>(TimeBase::Scaled)]; at && st.timeScale > 0) {
        // Rounded up: the frame at that reading has reached the due time.
        double left = static_cast<double>(std::max(Micros{0}, *at - st.scaledNow).count()) / st.timeScale;
        // With 1001 microseconds left at a scale of 2 the wait is 500.5, rounded up to 501; at 500
        // only 1000 would have passed.
        consider(clockNow + Micros{static_cast<std::int64_t>(std::ceil(left))});
    }
    return due;
}

// Does nothing when the value is unchanged. The state is set before anyone is told, so a listener
// that asks Application::IsFocused() gets the new value; the event comes first, then the active
// components.
void Engine::SetFocus(bool focused) {
    if (state->focused == focused) return;
    state->focused = focused;
    Guarded("focus changed", "", [&] { state->focusChanged.Invoke(focused); });
    for (std::size_t i = 0; i < sceneObjects.size(); ++i) {
        SceneObject* o = sceneObjects[i].get();
        for (std::size_t j = 0; j < o->components.size(); ++j) {
            Component* c = o->components[j].get();
            if (c->IsActiveAndEnabled()) Guarded("OnApplicationFocus", o->Name(), [&] { c->OnApplicationFocus(focused); });
        }
    }
}

// Follows the same steps as SetFocus: the new state, then the event, then the active components.
void Engine::SetPause(bool paused) {
    if (state->paused == paused) return;
    state->paused = paused;
    Guarded("pause changed", "", [&] { state->pauseChanged.Invoke(paused); });
    for (std::size_t i = 0; i < sceneObjects.size(); ++i) {
        SceneObject* o = sceneObjects[i].get();
        for (std::size_t j = 0; j < o->components.size(); ++j) {
            Component* c = o->components[j].get();
            if (c->IsActiveAndEnabled()) Guarded("OnApplicationPause", o->Name(), [&] { c->OnApplicationPause(paused); });
        }
    }
}

// ---------------------------------------------------------------------------------------
// Destruction

void Destroy(Object* object) {
    // Repeated requests for one object are ignored, as is a call without an engine. The object
    // itself stays usable until the queue is flushed.
    if (!object || object->destroyRequested) return;
    Engine* engine = Engine::TryCurrent();
    if (!engine) return;
    engine->RequestDestroy(object);
}

void Engine::RequestDestroy(Object* object) {
    object->destroyRequested = true;
    // The id is kept rather than the pointer, because the object may be freed with its parent
    // before its turn comes; the lookup then finds nothing and the entry is skipped.
    destroyQueue.push_back(object->Id());
}

void Engine::FlushDestruction() {
    // Destruction hooks may destroy more; bounded so a hook that destroys forever cannot hang.
    for (int pass = 0; pass < 64 && !destroyQueue.empty(); ++pass) {
        // Requests made by the hooks of this batch land in the emptied queue and form the next
        // pass. What is left after 64 passes stays queued for a later flush.
        std::vector<ObjectId> batch = std::move(destroyQueue);
        destroyQueue.clear();

        std::vector<SceneObject*> dyingObjects;   // whole subtrees
        std::vector<Component*> dyingComponents;  // single components on surviving objects
        std::vector<Object*> dyingStandalone;
        for (ObjectId id : batch) {
            Object* o = ObjectDB::Find(id);
            if (!o) continue;
            if (auto* so = dynamic_cast<SceneObject*>(o)) {
                // Happens when a parent and its child are both queued, parent first: the child was
                // marked by the parent's walk. With the child first, the parent's walk passes over
                // it, so each object is listed once.
                if (so->dying) continue;
                so->WalkSubtree(IncludeInactive::Yes, [&](const SceneObject& each) {
                    auto& e = const_cast<SceneObject&>(each);
                    if (!e.dying) {
                        e.dying = true;
                        dyingObjects.push_back(&e);
                    }
                    return true;
                });
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                // The owner's own destruction takes care of this component.
                if (c->owner && c->owner->dying) continue;
                if (dynamic_cast<Transform*>(c) && c->owner) {
                    Log(LogType::Error, "engine: a transform cannot be destroyed alone; destroy its scene object");
                    // Withdraws the request, since the transform lives on; with the flag left set,
                    // later requests for it would be ignored without a message.
                    c->destroyRequested = false;
                    continue;
                }
                dyingComponents.push_back(c);
            } else {
                dyingStandalone.push_back(o);
            }
        }

        // Hooks first: disable, then destroy (only components whose creation hook ran).
        auto hooksOf = [](Component* c) {
            // A component queued ahead of its own scene object is in both lists, and its hooks
            // must run only once.
            if (c->destroyed) return;
            const std::string who = c->owner ? c->owner->Name() : std::string();
            if (c->enabledCalled) {
                c->enabledCalled = false;
                Guarded("OnDisable", who, [&] { c->OnDisable(); });
            }
            bool wasCreated = c->created;
            // Set before OnDestroy: from here on component queries skip it and RefreshActive
            // returns early, so the hook cannot enable it again.
            c->destroyed = true;
            if (wasCreated) Guarded("OnDestroy", who, [&] { c->OnDestroy(); });
        };
        // This batch has freed nothing yet, so a hook may still reach the other objects that go
        // with it. The size is read anew because a hook may add components.
        for (SceneObject* o : dyingObjects)
            for (std::size_t i = 0; i < o->components.size(); ++i) hooksOf(o->components[i].get());
        for (Component* c : dyingComponents) hooksOf(c);

        // Then every subscription bound to their lifetimes, before any memory goes.
        for (SceneObject* o : dyingObjects) {
            for (auto& c : o->components) c->EndLifetime();
            o->EndLifetime();
        }
        for (Component* c : dyingComponents) c->EndLifetime();
        for (Object* o : dyingStandalone) o->EndLifetime();

        // Unlink from the frame loop and the hierarchy, then free.
        std::erase_if(updateList, [](Component* c) { return c->destroyed; });
        // Both lists hold plain pointers and the test reads the component itself, so this has to
        // happen before the memory is freed below.
        std::erase_if(startQueue, [](Component* c) { return c->destroyed; });
        for (SceneObject* o : dyingObjects) {
            Transform* p = o->transform->Parent();
            // Only the top of a dying subtree has a surviving parent that must let go of it; links
            // inside the subtree go with their objects.
            if (p && !p->Owner()->dying) o->transform->DetachFromParent();
        }
        // Comes before the scene objects are freed: an owner may be dying in the same batch, and
        // its component list is used here.
        for (Component* c : dyingComponents) {
            auto& list = c->owner->components;
            std::erase_if(list, [c](const std::unique_ptr<Component>& each) { return each.get() == c; });
        }
        if (!dyingObjects.empty())
            std::erase_if(sceneObjects, [](const std::unique_ptr<SceneObject>& o) { return o->dying; });
        if (!dyingStandalone.empty()) {
            // Standalone objects carry no dying mark, so the set tells which ones go. It also
            // absorbs an object that was queued twice.
            std::unordered_set<Object*> gone(dyingStandalone.begin(), dyingStandalone.end());
            std::erase_if(standalone, [&](const std::unique_ptr<Object>& o) { return gone.count(o.get()) > 0; });
        }
    }
}

// Destruction hooks may make new objects, which the next round picks up; the limit ends it when
// they keep doing so. Queuing the roots is enough, as FlushDestruction takes whole subtrees.
void Engine::DestroyAll() {
    for (int round = 0; round < 8 && (!sceneObjects.empty() || !standalone.empty()); ++round) {
        for (auto& o : sceneObjects)
            if (!o->transform->Parent()) RequestDestroy(o.get());
        for (auto& o : standalone) RequestDestroy(o.get());
        FlushDestruction();
    }
}

// ---------------------------------------------------------------------------------------
// Time

Micros Time::Now() { return CurrentState().scaledNow; }
Micros Time::UnscaledNow() { return CurrentState().unscaledNow; }
// Reads the clock itself, so it moves on within a frame, while Now() and UnscaledNow() stay at the
// values RunFrame set.
Micros Time::RealTimeSinceStart() {
    Engine* e = Engine::TryCurrent();
    if (!e) return Micros{0};
    return e->GetClock().Now() - e->GetState().startClock;
}
Micros Time::DeltaTime() { return CurrentState().delta; }
Micros Time::UnscaledDeltaTime() { return CurrentState().unscaledDelta; }
std::int64_t Time::FrameCount() { return CurrentState().frameCount; }
float Time::TimeScale() { return CurrentState().timeScale; }
// A negative scale becomes zero: scaled time may stand still but does not run backwards.
void Time::TimeScale(float scale) { CurrentState().timeScale = scale < 0 ? 0 : scale; }

// ---------------------------------------------------------------------------------------
// Input

namespace {
bool KeyBit(const std::bitset<KEY_CODE_LIMIT>& bits, KeyCode key) {
    int k = static_cast<int>(key);
    // std::bitset::test throws for an index out of range, so a key code outside the set has to be
    // turned away first and reads as not pressed.
    return k >= 0 && k < KEY_CODE_LIMIT && bits.test(static_cast<std::size_t>(k));
}
void Stage(Engine::State::Staged e) { CurrentState().staged.push_back(std::move(e)); }
}  // namespace

bool Input::GetKey(KeyCode key) { return KeyBit(CurrentState().held, key); }
bool Input::GetKeyDown(KeyCode key) { return KeyBit(CurrentState().down, key); }
bool Input::GetKeyUp(KeyCode key) { return KeyBit(CurrentState().up, key); }
bool Input::GetKeyDown(KeyCode key, KeyMods mods) {
    if (!GetKeyDown(key)) return false;  // a taken key reads as not down
    // Compares with the modifiers recorded as the key went down, and exactly: S pressed with Ctrl
    // and Shift does not match Ctrl alone, and a modifier pressed after S does not count.
    for (const auto& [k, with] : CurrentState().downWith)
        if (k == static_cast<int>(key) && with == mods) return true;
    return false;
}
KeyMods Input::Modifiers() { return HeldModifiers(CurrentState().held); }

KeyMods ModifierOf(KeyCode key) {
    switch (key) {
        case KeyCode::LeftShift:
        case KeyCode::RightShift: return KeyMods::Shift;
        case KeyCode::LeftControl:
        case KeyCode::RightControl: return KeyMods::Ctrl;
        case KeyCode::LeftAlt:
        case KeyCode::RightAlt: return KeyMods::Alt;
        default: return KeyMods::None;
    }
}
// Hides the key from later readers in this frame. The held bit goes too, so GetKey stays false
// until a new press is delivered. The entry in downWith may remain, because GetKeyDown looks at
// the down bit first.
void Input::TakeKey(KeyCode key) {
    int k = static_cast<int>(key);
    if (k <= 0 || k >= KEY_CODE_LIMIT) return;
    Engine::State& st = CurrentState();
    st.down.reset(static_cast<std::size_t>(k));
    st.held.reset(static_cast<std::size_t>(k));
    st.up.reset(static_cast<std::size_t>(k));
}
void Input::HoldKeys(bool hold) { CurrentState().holdKeys = hold; }
bool Input::KeysHeld() { return CurrentState().holdKeys; }
Vector2 Input::PointerPosition() { return CurrentState().pointerPosition; }
bool Input::PointerHeld() { return CurrentState().pointerHeld; }
const std::vector<PointerEvent>& Input::PointerEvents() { return CurrentState().pointerEvents; }
int Input::TouchCount() { return static_cast<int>(CurrentState().touches.size()); }
const std::vector<Touch>& Input::Touches() { return CurrentState().touches; }
const std::string& Input::TypedText() { return CurrentState().typed; }
float Input::ScrollDelta() { return CurrentState().scroll; }
float Input::PinchDelta() { return CurrentState().pinch; }

void InputFeed::KeyDown(KeyCode key) {
    int k = static_cast<int>(key);
    // RunFrame uses the code as a bitset index without a further check, so zero and codes out of
    // range are stopped here.
    if (k > 0 && k < KEY_CODE_LIMIT) Stage({Engine::State::Staged::KeyDown, k});
}
void InputFeed::KeyUp(KeyCode key) {
    int k = static_cast<int>(key);
    if (k > 0 && k < KEY_CODE_LIMIT) Stage({Engine::State::Staged::KeyUp, k});
}
void InputFeed::Pointer(PointerAction action, Vector2 position) {
    Engine::State::Staged e{Engine::State::Staged::Pointer};
    e.pointer = {action, position};
    Stage(std::move(e));
}
// Replaces the whole set instead of adding an event: of several calls before a frame the last one
// counts, and an empty list ends the touches.
void InputFeed::Touches(std::vector<Touch> touches) {
    auto& st = CurrentState();
    st.stagedTouches = std::move(touches);
    st.touchesStaged = true;
}
void InputFeed::Text(const std::string& utf8) {
    Engine::State::Staged e{Engine::State::Staged::Text};
    e.text = utf8;
    Stage(std::move(e));
}
void InputFeed::Scroll(float steps) {
    Engine::State::Staged e{Engine::State::Staged::Scroll};
    e.amount = steps;
    Stage(std::move(e));
}
void InputFeed::Pinch(float delta) {
    Engine::State::Staged e{Engine::State::Staged::Pinch};
    e.amount = delta;
    Stage(std::move(e));
}

// ---------------------------------------------------------------------------------------
// Application

const std::string& Application::Identifier() {
    // The function returns a reference, so the empty text must outlive the call.
    static const std::string none;
    Engine* e = Engine::TryCurrent();
    return e ? e->Options().identifier : none;
}
RuntimePlatform Application::Platform() {
    Engine* e = Engine::TryCurrent();
    return e ? e->Options().platform : RuntimePlatform::Headless;
}
bool Application::IsPlaying() { return Engine::TryCurrent() != nullptr; }
bool Application::IsFocused() { return CurrentState().focused; }
bool Application::IsPaused() { return CurrentState().paused; }
int Application::TargetFrameRate() { return CurrentState().targetFrameRate; }
void Application::TargetFrameRate(int framesPerSecond) { CurrentState().targetFrameRate = framesPerSecond; }
ScreenOrientation Application::Orientation() { return CurrentState().orientation; }
const std::string& Application::Title() { return CurrentState().title; }
void Application::Title(std::string value) { CurrentState().title = std::move(value); }
void Application::Orientation(ScreenOrientation value) { CurrentState().orientation = value; }
void Application::Quit() {
    if (Engine* e = Engine::TryCurrent()) e->RequestQuit();
}
Event<bool>& Application::FocusChanged() { return CurrentState().focusChanged; }
Event<bool>& Application::PauseChanged() { return CurrentState().pauseChanged; }
Event<>& Application::Quitting() { return CurrentState().quitting; }
Event<const std::string&, const std::string&, LogType>& Application::LogMessageReceived() {
    return CurrentState().logMessage;
}

// ---------------------------------------------------------------------------------------
// Scenes

Scene SceneManager::CreateScene(std::string name) {
    auto& st = CurrentState();
    // The handle comes from a counter, so two scenes of the same name remain distinct.
    Scene scene{st.nextSceneHandle++, std::move(name)};
    st.loaded.push_back(scene);
    // The first scene becomes active by itself; later ones do so only through SetActiveScene or
    // LoadScene.
    if (!st.active.IsValid()) st.active = scene;
    return scene;
}

Scene SceneManager::ActiveScene() { return CurrentState().active; }

void SceneManager::SetActiveScene(const Scene& scene) { CurrentState().active = scene; }

std::vector<Scene> SceneManager::LoadedScenes() { return CurrentState().loaded; }

void SceneManager::RegisterBuilder(std::string name, Builder builder) {
    CurrentState().builders[std::move(name)] = std::move(builder);
}

// Looks up the builder, unloads the present scenes in Single mode, builds the new one and then
// reports it. An unknown name throws before anything is unloaded, so the present scenes stay as
// they are.
Scene SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    Engine& engine = Engine::Current();
    auto& st = engine.GetState();
    auto it = st.builders.find(name);
    if (it == st.builders.end()) throw std::runtime_error("engine: no scene named '" + name + "' can be loaded");
    if (mode == LoadSceneMode::Single) {
        std::vector<Scene> old = std::move(st.loaded);
        st.loaded.clear();
        st.active = {};
        for (auto& o : engine.sceneObjects)
            if (!o->transform->Parent() && !(o->scene == st.persistentScene)) engine.RequestDestroy(o.get());
        // Flushed now instead of at the end of the frame, so the old objects have had their hooks
        // before sceneUnloaded is sent and before the builder runs.
        engine.FlushDestruction();
        for (auto& s : old) Guarded("scene unloaded", s.name, [&] { st.sceneUnloaded.Invoke(s); });
    }
    Scene scene = CreateScene(name);
    if (mode == LoadSceneMode::Single) st.active = scene;
    // Copied, so that a builder that registers another one under its own name does not replace the
    // function being run.
    Builder build = it->second;
    // If no scene was active, CreateScene has just made the new one active. `previous` is then
    // that scene, and it stays active after an additive load.
    Scene previous = st.active;
    st.active = scene;  // objects the builder makes belong to the new scene
    build(scene);
    if (mode == LoadSceneMode::Additive) st.active = previous;
    Guarded("scene loaded", name, [&] { st.sceneLoaded.Invoke(scene, mode); });
    return scene;
}

Event<const Scene&, LoadSceneMode>& SceneManager::SceneLoaded() { return CurrentState().sceneLoaded; }
Event<const Scene&>& SceneManager::SceneUnloaded() { return CurrentState().sceneUnloaded; }

}  // namespace engine
