/*
 * Does the scene-object work of the pool template without knowing the widget type. Parking is made
 * once per pool; after that a widget is cloned if needed, placed under the holder on rent and
 * moved back to parking on return.
 */
#include "app/Pools/PoolVel.h"

#include "app/EssentialExtensions.h"
#include "app/PersistentSingleton.h"
#include "ui/RectTransform.h"

namespace Vellor::Pools::detail {

engine::Transform* MakeParking(engine::Transform* holderItems, const std::type_info& type) {
    const std::string name = "pool" + PersistentSingletonTypeName(type);
    // A rect transform under a canvas element, so the parked widgets keep canvas placement.
    engine::SceneObject* parking = ui::RectTransform::AsRect(holderItems)
                                       ? ui::CreateUiObject(name)
                                       : engine::SceneObject::Create(name);
    parking->GetTransform()->SetParent(holderItems, engine::WorldPositionStays::Yes);
    parking->SetActive(false);
    // SetParent kept the world placement, which can leave a local offset, so the reset comes after
    // it.
    EssentialExtensions::ResetLocal(parking->GetTransform());
    return parking->GetTransform();
}

engine::SceneObject* CloneTemplate(const engine::Component* prefab, engine::Transform* holderItems) {
    // The null result passes through CreateInstance to the base pool.
    if (!prefab || !prefab->Owner()) return nullptr;
    return engine::SceneObject::Instantiate(*prefab->Owner(), holderItems, engine::WorldPositionStays::No);
}

void PlaceRented(engine::Component* item, engine::Transform* holderItems) {
    item->GetTransform()->SetParent(holderItems, engine::WorldPositionStays::Yes);
}

void Park(engine::Component* item, engine::Transform* parking) {
    item->Owner()->Name("");
    item->GetTransform()->SetParent(parking, engine::WorldPositionStays::Yes);
    // Must follow the move: reset earlier, the local placement would be recomputed by the change
    // of parent.
    EssentialExtensions::ResetLocal(item->GetTransform());
}

}  // namespace Vellor::Pools::detail
