// PersistentSingleton<T>: base of the components of which exactly one lives for the whole
// run and survives scene loads (the navigation controller, the services hub, the in-app
// browser receiver).
//
//     class ContentWizard : public PersistentSingleton<ContentWizard> {
//     protected:
//         void OnCreate() override { PersistentSingleton::OnCreate(); ... }
//     };
//     ContentWizard* wizard = ContentWizard::Instance();   // found, or made as "[ContentWizard]"
//
// Per closed type there are three states: empty (no instance yet), registered (an instance
// is set and alive) and ended (the registered instance was destroyed). A component of type T
// registers itself when the engine creates it (its object takes the name "[T]", T's name
// without namespaces, and is marked persistent); a second one destroys its own whole scene
// object. Instance() finds the first active T in the loaded scenes or makes one. Once the
// registered instance is destroyed (as at the end of the run) Instance() yields nullptr
// for the rest of the run and makes nothing: callers that may run during shutdown test it.
// A duplicate's destruction does not end the singleton: only the registered instance does.
//
// Derived classes that override OnCreate or OnDestroy call the base version first.
//
// Lifetime: the state is static per closed type, PersistentSingleton<A> and
// PersistentSingleton<B> share nothing. It belongs to one engine run: when a new engine has
// been made since it was last touched (engine::Engine::RunId() differs; tests make a new
// engine per test), it starts again empty. Without a running engine Instance() yields
// nullptr, since there is no scene to search or add to.
//
// Threading: the find-or-create of Instance() holds a per-type lock, so that two callers
// cannot make two objects. Everything else, and every scene-object operation, is for the
// main thread, which is where every caller is in practice.
#pragma once

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <typeinfo>

// "ContentWizard" for ::ContentWizard and for Vellor::UI::ContentWizard.
std::string PersistentSingletonTypeName(const std::type_info& type);

template <class T>
class PersistentSingleton : public engine::Component {
public:
    // The one instance of T: the registered one, else the first active T in the loaded
    // scenes, else a new scene object "[T]" carrying a new T. nullptr once ended.
    static T* Instance() {
        if (ApplicationIsDestroyed()) return nullptr;  // tested before the lock, as it never resets within a run
        std::lock_guard<std::mutex> lock(locker);
        if (!engine::Engine::TryCurrent()) return nullptr;
        if (!instance()) instance(engine::FindFirstActive<T>());
        if (!instance()) {
            engine::SceneObject* object = engine::SceneObject::Create(BracketedName());
            object->AddComponent<T>();  // its creation hook runs now and registers it
            instance(object->GetComponent<T>());
            if (engine::Application::IsPlaying()) object->MarkPersistent();
        }
        return instance();
    }

protected:
    using engine::Component::Component;

    void OnCreate() override {
        if (!engine::Application::IsPlaying()) return;
        T* self = static_cast<T*>(this);
        if (!instance()) {
            instance(self);
            Owner()->Name(BracketedName());
            Owner()->MarkPersistent();
        } else if (instance() != self) {
            engine::Destroy(Owner());  // the duplicate goes with everything on its object
        }
    }

    void OnDestroy() override {
        if (state().instance.Get() == static_cast<T*>(this)) ApplicationIsDestroyed(true);
    }

private:
    struct State {
        std::uint64_t runId = 0;
        bool applicationIsDestroyed = false;
        engine::Ref<T> instance;
    };

    // The state of the current engine run; a new run starts from empty.
    static State& state() {
        static State current;
        if (current.runId != engine::Engine::RunId()) current = State{engine::Engine::RunId()};
        return current;
    }

    static bool ApplicationIsDestroyed() { return state().applicationIsDestroyed; }
    static void ApplicationIsDestroyed(bool value) { state().applicationIsDestroyed = value; }
    // Reads nullptr once the engine has destroyed the instance.
    static T* instance() { return state().instance.Get(); }
    static void instance(T* value) { state().instance = value; }

    static std::string BracketedName() { return "[" + PersistentSingletonTypeName(typeid(T)) + "]"; }

    static inline std::mutex locker;
};
