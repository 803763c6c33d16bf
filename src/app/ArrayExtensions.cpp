/*
 * Hands out a transform's direct children as a vector, throwing ArgumentError on a null pointer.
 */
#include "app/ArrayExtensions.h"

namespace ArrayExtensions {

std::vector<engine::Transform*> Childs(engine::Transform* transform) {
    if (!transform) throw ArgumentError("Childs: the transform is absent");
    return transform->Children();
}

}  // namespace ArrayExtensions
