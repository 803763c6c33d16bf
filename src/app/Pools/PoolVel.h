// The widget pool of a screen: one per widget kind and screen. Widgets are cloned from a
// template, parked (inactive, emptied, nameless) when returned and rented again in
// first-in, first-out order, so a screen that shows and hides often never rebuilds them.
//
//     Vellor::Pools::PoolVel<VelButton> pool(AppSettings::PrefabAppButton(), GetTransform());
//     VelButton* b = pool.Rent();     // active, the last child of the holder
//     b->Configurate(item);
//     pool.Return(b);                 // Dispose(), no name, parked under "poolVelButton"
//
// The holder gets a child "pool<Type>" (inactive) that holds the waiting widgets, so they
// take no part in the holder's layout. The pool does not track rented widgets: the screen
// keeps its own lists and returns each.
//
// T is a component with a Dispose() that empties it. Failures: those of rx::ObjectPool
// (rent or return on a disposed pool, returning nullptr); renting with an empty template
// fails with InvalidOperationError.
//
// Threading: main thread only. Lifetime: the pool does not own the holder; dispose it when
// the screen's component is destroyed.
#pragma once

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "rx/ObjectPool.h"

#include <string_view>
#include <typeinfo>

namespace Vellor::Pools {

namespace detail {
// The parking object: a new inactive child of `holderItems` named "pool" + the type's name
// without namespaces, at the holder's origin.
engine::Transform* MakeParking(engine::Transform* holderItems, const std::type_info& type);
// A clone of the template's scene object under `holderItems`, keeping the template's local
// placement; nullptr for an empty template.
engine::SceneObject* CloneTemplate(const engine::Component* prefab, engine::Transform* holderItems);
// Moves a rented widget under the holder as its last child (world placement kept).
void PlaceRented(engine::Component* item, engine::Transform* holderItems);
// Nameless, parked at the parking object's origin.
void Park(engine::Component* item, engine::Transform* parking);
}  // namespace detail

template <class T>
class PoolVel : public rx::ObjectPool<T> {
public:
    PoolVel(T* templateWidget, engine::Transform* holder)
        : prefab(templateWidget), holderItems(holder), holderPooledItems(detail::MakeParking(holder, typeid(T))) {}

    // The parking object's transform (empty once the holder is gone).
    engine::Transform* Parking() const { return holderPooledItems.Get(); }

protected:
    T* CreateInstance() override {
        engine::SceneObject* clone = detail::CloneTemplate(prefab.Get(), holderItems.Get());
        return clone ? clone->GetComponent<T>() : nullptr;
    }
    void OnBeforeRent(T* item) override {
        rx::ObjectPool<T>::OnBeforeRent(item);
        detail::PlaceRented(item, holderItems.Get());
    }
    void OnBeforeReturn(T* item) override {
        rx::ObjectPool<T>::OnBeforeReturn(item);
        item->Dispose();
        detail::Park(item, holderPooledItems.Get());
    }
    void OnClear(T* item) override { rx::ObjectPool<T>::OnClear(item); }

private:
    engine::Ref<T> prefab;
    engine::Ref<engine::Transform> holderItems;
    engine::Ref<engine::Transform> holderPooledItems;
};

}  // namespace Vellor::Pools
