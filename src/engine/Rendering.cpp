/*
 * Works out the boxes around what renderers draw. Assigning vertices to a mesh also refreshes its
 * stored local box, so the two stay in step; a mesh renderer then carries that box into the world
 * afresh on each call.
 */
#include "engine/Rendering.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace engine {

Bounds Renderer::WorldBounds() const {
    const Transform* t = GetTransform();
    return Bounds{t ? t->Position() : Vector3::Zero(), Vector3::Zero()};
}

Mesh::Mesh(std::vector<Vector3> v) { Vertices(std::move(v)); }

void Mesh::Vertices(std::vector<Vector3> value) {
    vertices = std::move(value);
    if (vertices.empty()) {
        localBounds = {};
        return;
    }
    Vector3 lo = vertices.front(), hi = vertices.front();
    for (const Vector3& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    localBounds = Bounds{(lo + hi) * 0.5f, hi - lo};
}

Bounds MeshRenderer::WorldBounds() const {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->SharedMesh() : nullptr;
    const Transform* t = GetTransform();
    if (!mesh || !t) return Renderer::WorldBounds();
    Vector3 lo = mesh->LocalBounds().Min(), hi = mesh->LocalBounds().Max();
    Vector3 worldLo{}, worldHi{};
    // The bits of the counter pick low or high per axis: corner 5 (binary 101) is hi.x, lo.y,
    // hi.z. Corner 0 seeds both extremes, since starting from zero would stretch the box to the
    // world origin.
    for (int corner = 0; corner < 8; ++corner) {
        Vector3 local{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
        Vector3 world = t->TransformPoint(local);
        worldLo = corner == 0 ? world : Vector3::Min(worldLo, world);
        worldHi = corner == 0 ? world : Vector3::Max(worldHi, world);
    }
    return Bounds{(worldLo + worldHi) * 0.5f, worldHi - worldLo};
}

}  // namespace engine
