/*
 * Checks the boxes that meshes and renderers report, from raw vertices up to world space. A
 * MeshRenderer takes its mesh from the MeshFilter on the same object and places the box with that
 * object's transform, including its parents. Without a usable mesh the box shrinks to a point. The
 * fixture supplies the running engine in which objects are created and frames advance.
 */
#include "engine/Engine.h"
#include "engine/Rendering.h"
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

namespace {

using engine::Bounds;
using engine::Vector3;

// The tolerance absorbs rounding from the rotation and scaling.
void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

class RenderingTest : public vtest::FrameFixture {};

TEST_F(RenderingTest, AMeshBoxesItsVertices) {
    engine::Mesh mesh({{1, 2, 3}, {-1, 0, 5}, {0, 4, 4}});
    // Along x the vertices run from -1 to 1, giving center 0 and size 2; y runs from 0 to 4 and z
    // from 3 to 5.
    ExpectNear(mesh.LocalBounds().center, {0, 2, 4});
    ExpectNear(mesh.LocalBounds().size, {2, 4, 2});
    // Replacing the vertices must refresh the box, and an empty mesh has size zero.
    mesh.Vertices({});
    ExpectNear(mesh.LocalBounds().size, {0, 0, 0});
}

TEST_F(RenderingTest, AMeshRendererReportsItsMeshPlacedByTheTransform) {
    auto* mesh = engine::Engine::Current().New<engine::Mesh>(std::vector<Vector3>{{-1, -1, -1}, {1, 1, 1}});
    auto* parent = engine::SceneObject::Create("Parent");
    parent->GetTransform()->LocalPosition({10, 0, 0});
    parent->GetTransform()->LocalScale({2, 2, 2});
    auto* go = engine::SceneObject::Create("Box", parent->GetTransform());
    go->GetTransform()->LocalPosition({0, 5, 0});
    // A turn about z leaves the depth alone, so z stays at 2 × 2 = 4.
    go->GetTransform()->LocalRotation(engine::Quaternion::AngleAxis(45, {0, 0, 1}));
    go->AddComponent<engine::MeshFilter>()->SharedMesh(mesh);
    auto* renderer = go->AddComponent<engine::MeshRenderer>();

    Bounds box = renderer->WorldBounds();
    // The parent doubles the local offset (0, 5, 0) and the unit cube; the 45° turn widens
    // the cube's square face to a diagonal of 2 × 2 × √2.
    ExpectNear(box.center, {10, 10, 0});
    ExpectNear(box.size, {4 * 1.41421356f, 4 * 1.41421356f, 4});
}

TEST_F(RenderingTest, WithoutAMeshTheBoxIsAPointAtTheObject) {
    auto* go = engine::SceneObject::Create("Empty");
    go->GetTransform()->LocalPosition({1, 2, 3});
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    auto* particles = go->AddComponent<engine::ParticleSystemRenderer>();
    // Calls go through the base class, so both renderer kinds must give the same fallback.
    for (const engine::Renderer* r : {static_cast<engine::Renderer*>(renderer), static_cast<engine::Renderer*>(particles)}) {
        ExpectNear(r->WorldBounds().center, {1, 2, 3});
        ExpectNear(r->WorldBounds().size, {0, 0, 0});
    }

    auto* mesh = engine::Engine::Current().New<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {2, 2, 2}});
    go->AddComponent<engine::MeshFilter>()->SharedMesh(mesh);
    ExpectNear(renderer->WorldBounds().size, {2, 2, 2});
    engine::Destroy(mesh);
    // Destruction takes effect as frames run, so the check waits for one.
    RunFrames(1);
    ExpectNear(renderer->WorldBounds().size, {0, 0, 0});  // a destroyed mesh reads as none
}

TEST_F(RenderingTest, ClonesKeepTheirMeshAndKind) {
    auto* mesh = engine::Engine::Current().New<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {1, 3, 1}});
    auto* go = engine::SceneObject::Create("Original");
    go->AddComponent<engine::MeshFilter>()->SharedMesh(mesh);
    go->AddComponent<engine::MeshRenderer>();
    go->AddComponent<engine::ParticleSystemRenderer>();
    auto* copy = engine::SceneObject::Instantiate(*go);
    copy->GetTransform()->LocalPosition({0, 10, 0});
    ASSERT_NE(copy->GetComponent<engine::MeshFilter>(), nullptr);
    // The clone points to the same mesh object, not to a copy of it.
    EXPECT_EQ(copy->GetComponent<engine::MeshFilter>()->SharedMesh(), mesh);
    // Asking for the base type finds both derived renderers.
    EXPECT_EQ(copy->GetComponents<engine::Renderer>().size(), 2u);
    // The mesh center (0.5, 1.5, 0.5) moves up by 10, which shows that the clone's renderer
    // follows the clone's own transform.
    ExpectNear(copy->GetComponent<engine::MeshRenderer>()->WorldBounds().center, {0.5f, 11.5f, 0.5f});
}

}  // namespace
