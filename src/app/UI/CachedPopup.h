// The component of a popup made from the popup database on first use and cached in a field
// of the settings asset: the accessors AppSettings::PopUp…() share this.
//
//     return Vellor::UI::CachedPopup<VelPopUpSearch>(settings->popUpSearch, NamePopup::SEARCH);
//
// The popup's root is named as its popup (so that scripts find it by that path). Fails with
// a runtime error naming the popup when it has no such component.
//
// Threading: main thread only.
#pragma once

#include "engine/SceneObject.h"
#include "flow/Popup.h"

#include <stdexcept>
#include <string>

namespace Vellor::UI {

template <class T>
T* CachedPopup(engine::Ref<engine::Object>& cache, const char* name) {
    if (auto* cached = dynamic_cast<T*>(cache.Get())) return cached;
    flow::Popup* popup = flow::PopupDatabase::GetPopup(name);
    T* found = popup->Owner()->template GetComponent<T>();
    if (!found) throw std::runtime_error(std::string("The popup '") + name + "' has no " + name + " component");
    popup->Owner()->Name(name);
    cache = found;
    return found;
}

}  // namespace Vellor::UI
