// Renderers and meshes: just enough of them for the world bounds of what an object draws.
//
//     auto* go = engine::SceneObject::Create("Box");
//     go->AddComponent<engine::MeshFilter>()->SharedMesh(mesh);
//     auto* renderer = go->AddComponent<engine::MeshRenderer>();
//     engine::Bounds box = renderer->WorldBounds();   // the mesh's box, moved by the transform
//
// A Renderer is a component that draws something and knows the world-space box around it;
// the scene-object utilities walk them (and skip particle-system renderers). A Mesh is an
// asset (made with Engine::New) holding vertices; a MeshFilter gives an object its mesh,
// and a MeshRenderer on the same object reports that mesh's box.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

#include <vector>

namespace engine {

class Renderer : public Component {
public:
    Renderer() : Component(FrameUpdates::No) {}
    // The world-space box around what it draws. A renderer that knows no geometry reports a
    // box of size zero at its object's world position.
    virtual Bounds WorldBounds() const;
};

// Draws particles; its box is that of the base class (particles are not simulated here).
class ParticleSystemRenderer : public Cloneable<ParticleSystemRenderer, Renderer> {};

class Mesh : public Object {
public:
    Mesh() = default;
    explicit Mesh(std::vector<Vector3> vertices);

    const std::vector<Vector3>& Vertices() const { return vertices; }
    void Vertices(std::vector<Vector3> value);
    // The box around the vertices in the mesh's own space (size zero at the origin when empty).
    Bounds LocalBounds() const { return localBounds; }

private:
    std::vector<Vector3> vertices;
    Bounds localBounds;
};

class MeshFilter : public Cloneable<MeshFilter> {
public:
    MeshFilter() : Cloneable(FrameUpdates::No) {}
    // Empty when none was set or the mesh was destroyed. Clones share the mesh.
    Mesh* SharedMesh() const { return mesh.Get(); }
    void SharedMesh(Mesh* value) { mesh = value; }

private:
    Ref<Mesh> mesh;
};

class MeshRenderer : public Cloneable<MeshRenderer, Renderer> {
public:
    // The box around the eight corners of the mesh's local box, each placed in the world
    // by the object's transform; without a MeshFilter mesh, the base class's box.
    Bounds WorldBounds() const override;
};

}  // namespace engine
