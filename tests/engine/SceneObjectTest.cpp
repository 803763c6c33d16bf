/*
 * Exercises the scene hierarchy: placement under parents, component lookup, copying of subtrees,
 * scene changes and messages. The tests build small trees of SceneObjects inside the fixture's
 * running engine and read the results back through transforms and components. Tiny component types
 * stand in for real ones, so a query or a copy can be recognised by a value or a reference.
 */
#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using engine::IncludeInactive;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;
using engine::WorldPositionStays;

// `value` tells one instance from another. Deriving from Cloneable is what lets Instantiate copy a
// component; one without it makes the copy throw, as the end of the copying test shows.
struct Tag : engine::Cloneable<Tag> {
    explicit Tag(int v = 0) : value(v) {}
    int value;
};
// Attached to no object here, so a lookup for it has to come back null.
struct Other : engine::Cloneable<Other> {};

// Holds a reference into its own hierarchy, as authored widgets do.
struct Pointer : engine::Cloneable<Pointer> {
    engine::Ref<Tag> target;
    // Runs on the copy: Map yields the copied counterpart of a target inside the copied subtree
    // and leaves a target outside it as it is.
    void RemapReferences(const engine::CloneContext& c) override { target = c.Map(target); }
};

// Compares with a tolerance because turning by 90° goes through sines and cosines that are not
// exact in floats.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

using Hierarchy = vtest::FrameFixture;

TEST_F(Hierarchy, SetParentKeepsWorldOrLocalPlacementAndAppendsTheChild) {
    auto* a = SceneObject::Create("a")->GetTransform();
    a->LocalPosition({10, 0, 0});
    a->LocalRotation(Quaternion::AngleAxis(90, {0, 0, 1}));
    a->LocalScale({2, 2, 2});
    auto* b = SceneObject::Create("b")->GetTransform();
    auto* c = SceneObject::Create("c")->GetTransform();
    b->LocalPosition({10, 5, 0});

    b->SetParent(a, WorldPositionStays::Yes);
    ExpectNear(b->Position(), {10, 5, 0});
    // b stands (0, 5, 0) away from a. Turned by −90° about z this is (5, 0, 0), and divided by a's
    // scale of 2 it is (2.5, 0, 0).
    ExpectNear(b->LocalPosition(), {2.5f, 0, 0});  // turned back by 90° and halved

    // The local position (0, 0, 0) is kept, so c jumps to a's origin at (10, 0, 0) in the world.
    c->SetParent(a, WorldPositionStays::No);
    ExpectNear(c->LocalPosition(), {0, 0, 0});
    ExpectNear(c->Position(), {10, 0, 0});
    EXPECT_EQ(a->GetChild(0), b);
    EXPECT_EQ(a->GetChild(1), c);

    b->SetParent(a);  // moving to the same parent still makes it the last child
    EXPECT_EQ(a->GetChild(1), b);
    EXPECT_EQ(b->GetSiblingIndex(), 1);
    // b is a child of a, so this would close a cycle.
    EXPECT_THROW(a->SetParent(b), std::logic_error);
}

TEST_F(Hierarchy, ComponentQueriesWalkDepthFirstAndHonourActivity) {
    auto* root = SceneObject::Create("root");
    auto* first = SceneObject::Create("first", root->GetTransform());
    auto* deep = SceneObject::Create("deep", first->GetTransform());
    auto* second = SceneObject::Create("second", root->GetTransform());
    // The tree is root → first → deep (1) and root → second (2). With `first` switched off, value
    // 2 is the first active Tag and value 1 the first in depth-first order.
    deep->AddComponent<Tag>(1);
    second->AddComponent<Tag>(2);
    first->SetActive(false);

    EXPECT_EQ(root->GetComponentInChildren<Tag>()->value, 2) << "inactive subtrees are skipped";
    EXPECT_EQ(root->GetComponentInChildren<Tag>(IncludeInactive::Yes)->value, 1) << "depth first, child order";
    EXPECT_EQ(root->GetComponentsInChildren<Tag>(IncludeInactive::Yes).size(), 2u);
    EXPECT_EQ(deep->GetComponentInParent<Tag>()->value, 1) << "itself first";
    EXPECT_EQ(deep->GetComponentInParent<Other>(), nullptr);
    // ActiveSelf is the object's own flag; ActiveInHierarchy also needs its ancestors to be
    // active, and `first` is not.
    EXPECT_FALSE(deep->ActiveInHierarchy());
    EXPECT_TRUE(deep->ActiveSelf());

    EXPECT_EQ(engine::FindFirstActive<Tag>()->value, 2);
    EXPECT_EQ(SceneObject::Find("deep"), nullptr) << "only active objects are found";
    EXPECT_EQ(SceneObject::Find("root/second"), second);
    EXPECT_EQ(second->Path(), "root/second");

    auto* stranger = SceneObject::Create("stranger")->GetTransform();
    // The exception leaves the walk from inside the callback, so the ban on edits has to be lifted
    // during unwinding too. The SetParent after it would throw otherwise.
    EXPECT_THROW(root->WalkSubtree(IncludeInactive::Yes,
                                   [&](const SceneObject&) {
                                       stranger->SetParent(root->GetTransform());
                                       return true;
                                   }),
                 std::logic_error)
        << "a walk refuses edits of the hierarchy";
    stranger->SetParent(root->GetTransform());  // and allows them again afterwards
    EXPECT_EQ(stranger->Parent(), root->GetTransform());
}

TEST_F(Hierarchy, InstantiateCopiesTheSubtreeAndRemapsItsReferences) {
    auto* templ = SceneObject::Create("Button");
    auto* label = SceneObject::Create("Label", templ->GetTransform());
    label->AddComponent<Tag>(7);
    auto* outside = SceneObject::Create("Outside")->AddComponent<Tag>(9);
    // Two Pointers on the same object: one aims into the subtree that is copied, the other at an
    // object beside it. GetComponents returns the copies in the order of adding, which the indexes
    // below rely on.
    auto* inner = templ->AddComponent<Pointer>();
    inner->target = label->GetComponent<Tag>();
    auto* external = templ->AddComponent<Pointer>();
    external->target = outside;
    templ->SetActive(false);
    auto* parent = SceneObject::Create("List")->GetTransform();
    // Away from the origin, so that keeping the template's local position (1, 2, 3) can be told
    // from keeping its world position.
    parent->LocalPosition({100, 0, 0});
    templ->GetTransform()->LocalPosition({1, 2, 3});

    SceneObject* copy = SceneObject::Instantiate(*templ, parent);

    ASSERT_EQ(copy->GetTransform()->ChildCount(), 1);
    auto* copiedLabel = copy->GetTransform()->GetChild(0)->Owner();
    EXPECT_EQ(copiedLabel->Name(), "Label");
    EXPECT_NE(copiedLabel, label);
    auto pointers = copy->GetComponents<Pointer>();
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[0]->target.Get(), copiedLabel->GetComponent<Tag>()) << "inside the copy";
    EXPECT_EQ(pointers[1]->target.Get(), outside) << "outside references stay";
    ExpectNear(copy->GetTransform()->LocalPosition(), {1, 2, 3});
    EXPECT_FALSE(copy->ActiveSelf()) << "the template's activity is copied";
    // Derives from Component directly and so has no way to be copied.
    struct NotCloneable : engine::Component {};
    templ->AddComponent<NotCloneable>();
    EXPECT_THROW(SceneObject::Instantiate(*templ), std::logic_error);
}

TEST_F(Hierarchy, LoadingASceneKeepsOnlyPersistentObjects) {
    engine::SceneManager::RegisterBuilder("Next", [](const engine::Scene&) { SceneObject::Create("fresh"); });
    auto* keep = SceneObject::Create("[Keep]");
    keep->MarkPersistent();
    // Refs turn false once their object is destroyed, so they can be tested after the load, when a
    // raw pointer to "drop" would dangle.
    engine::Ref<SceneObject> keepRef(keep), dropRef(SceneObject::Create("drop"));
    std::vector<std::string> events;
    engine::SceneManager::SceneUnloaded().Add([&](const engine::Scene& s) { events.push_back("unloaded " + s.name); });
    engine::SceneManager::SceneLoaded().Add(
        [&](const engine::Scene& s, engine::LoadSceneMode) { events.push_back("loaded " + s.name); });

    // The change is complete when the call returns: the checks below run no frame in between. The
    // old scene's event comes before the new one's.
    engine::SceneManager::LoadScene("Next");

    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(dropRef);
    EXPECT_NE(SceneObject::Find("fresh"), nullptr);
    EXPECT_THAT(events, ::testing::ElementsAre("unloaded Main", "loaded Next"));
    // No builder is registered under this name.
    EXPECT_THROW(engine::SceneManager::LoadScene("Nowhere"), std::runtime_error);
}

TEST_F(Hierarchy, SendMessageReachesTheComponentsThatKnowIt) {
    struct Receiver : engine::Component {
        std::vector<std::string> got;
        // The return value says whether the component knows the message, and SendMessage hands it
        // on: "Unknown" gives false. A call without an argument arrives as an empty optional,
        // noted as "(none)".
        bool ReceiveMessage(std::string_view message, const std::optional<std::string>& arg) override {
            if (message != "OnPageFinished") return false;
            got.push_back(arg.value_or("(none)"));
            return true;
        }
    };
    auto* bridge = SceneObject::Create("InAppBrowserBridge");
    auto* r = bridge->AddComponent<Receiver>();
    engine::SetStderrThreshold(engine::LogType::Error);
    EXPECT_TRUE(bridge->SendMessage("OnPageFinished", "https://example.org/"));
    EXPECT_TRUE(bridge->SendMessage("OnPageFinished"));
    EXPECT_FALSE(bridge->SendMessage("Unknown"));
    EXPECT_THAT(r->got, ::testing::ElementsAre("https://example.org/", "(none)"));
}

}  // namespace
