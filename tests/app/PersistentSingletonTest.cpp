/*
 * Checks a component type that keeps one persistent instance per class, found or made by
 * Instance(). The first component to register claims the role, and its object is renamed and made
 * to outlive scene loads; a later one takes its whole object down with it. Destroying the holder
 * ends the singleton for that engine run, and a new run starts afresh. Destruction and scene loads
 * are checked after RunFrames, since their effect is expected by the end of a frame.
 */
#include "app/PersistentSingleton.h"

#include "engine/Scene.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Alpha : public PersistentSingleton<Alpha> {
public:
    Alpha() : PersistentSingleton(engine::FrameUpdates::No) {}
};

class Beta : public PersistentSingleton<Beta> {};

// Something else on the same scene object, to see what goes with a duplicate.
class Passenger : public engine::Component {};

// An object already marked for destruction is left out, even while the scene list still holds it.
int CountNamed(const std::string& name) {
    int n = 0;
    for (auto& o : engine::Engine::Current().SceneObjects())
        if (o->Name() == name && !o->IsDestroyRequested()) ++n;
    return n;
}

std::size_t ObjectCount() { return engine::Engine::Current().SceneObjects().size(); }

}  // namespace

namespace demo::inner {
class Gamma : public PersistentSingleton<Gamma> {};
}  // namespace demo::inner

class PersistentSingletonTest : public vtest::FrameFixture {
protected:
    // Objects need a scene to live in, so one is created before a test body runs.
    PersistentSingletonTest() { engine::SceneManager::CreateScene("Main"); }
};

TEST_F(PersistentSingletonTest, InstanceMakesOnePersistentObjectNamedAfterTheType) {
    Alpha* first = Alpha::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Owner()->Name(), "[Alpha]");
    EXPECT_TRUE(first->Owner()->Persistent());
    EXPECT_EQ(Alpha::Instance(), first);
    RunFrames(1);
    EXPECT_EQ(Alpha::Instance(), first);
    EXPECT_EQ(CountNamed("[Alpha]"), 1);

    // The type's own name, without its namespaces.
    EXPECT_EQ(demo::inner::Gamma::Instance()->Owner()->Name(), "[Gamma]");
}

TEST_F(PersistentSingletonTest, TheInstanceSurvivesASceneLoad) {
    // The builder must be registered under the name before LoadScene asks for it.
    engine::SceneManager::RegisterBuilder("Next", [](const engine::Scene&) { engine::SceneObject::Create("Menu"); });
    // A Ref turns false once its object is destroyed, so survival can be tested where a raw
    // pointer would dangle.
    engine::Ref<Alpha> alpha = Alpha::Instance();
    engine::Ref<engine::SceneObject> other = engine::SceneObject::Create("Plain");
    engine::SceneManager::LoadScene("Next");
    RunFrames(1);
    EXPECT_FALSE(other);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(Alpha::Instance(), alpha.Get());
}

TEST_F(PersistentSingletonTest, APlacedComponentRegistersItselfWhenCreated) {
    auto* placed = engine::SceneObject::Create("Placed");
    auto* alpha = placed->AddComponent<Alpha>();
    EXPECT_EQ(placed->Name(), "[Alpha]");
    EXPECT_TRUE(placed->Persistent());
    // Counted after the component is placed, so an object made by Instance() would show as a
    // difference.
    const std::size_t objects = ObjectCount();
    EXPECT_EQ(Alpha::Instance(), alpha);
    EXPECT_EQ(ObjectCount(), objects);
}

TEST_F(PersistentSingletonTest, ADuplicateDestroysItsWholeObjectAndLeavesTheInstance) {
    Alpha* first = Alpha::Instance();
    auto* duplicateObject = engine::SceneObject::Create("Duplicate");
    engine::Ref<Passenger> passenger = duplicateObject->AddComponent<Passenger>();
    engine::Ref<engine::SceneObject> child = engine::SceneObject::Create("Child", duplicateObject->GetTransform());
    engine::Ref<engine::SceneObject> duplicate = duplicateObject;
    // Added last, so the passenger and the child are already there when the object turns out to be
    // a duplicate.
    duplicateObject->AddComponent<Alpha>();
    // A rejected object keeps its name; the bracketed name goes to the holder of the instance.
    EXPECT_EQ(duplicateObject->Name(), "Duplicate");
    RunFrames(1);
    EXPECT_FALSE(duplicate);
    EXPECT_FALSE(passenger);
    EXPECT_FALSE(child);
    // Its destruction did not end the singleton.
    EXPECT_EQ(Alpha::Instance(), first);
}

TEST_F(PersistentSingletonTest, AComponentOnAnInactiveObjectIsNotFound) {
    auto* hidden = engine::SceneObject::Create("Hidden");
    // Switched off before the component is added, so the component does not register on creation
    // and Instance() makes another.
    hidden->SetActive(false);
    engine::Ref<Alpha> dormant = hidden->AddComponent<Alpha>();
    Alpha* made = Alpha::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, dormant.Get());
    EXPECT_EQ(made->Owner()->Name(), "[Alpha]");
    // Woken later, it is a duplicate.
    hidden->SetActive(true);
    RunFrames(1);
    EXPECT_FALSE(dormant);
    EXPECT_EQ(Alpha::Instance(), made);
}

TEST_F(PersistentSingletonTest, AfterTheInstanceIsDestroyedInstanceYieldsNothingForGood) {
    engine::Destroy(Alpha::Instance()->Owner());
    RunFrames(1);
    // The count is taken once the destruction has gone through, so it can show that Instance()
    // makes no replacement.
    const std::size_t objects = ObjectCount();
    EXPECT_EQ(Alpha::Instance(), nullptr);
    RunFrames(1);
    EXPECT_EQ(Alpha::Instance(), nullptr);
    EXPECT_EQ(ObjectCount(), objects);
    EXPECT_EQ(CountNamed("[Alpha]"), 0);
}

TEST_F(PersistentSingletonTest, EachTypeHasItsOwnState) {
    // Ending Alpha first shows that the ended state is not shared with Beta.
    engine::Destroy(Alpha::Instance()->Owner());
    RunFrames(1);
    ASSERT_EQ(Alpha::Instance(), nullptr);
    Beta* beta = Beta::Instance();
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->Owner()->Name(), "[Beta]");
}

// Uses no fixture, because the test itself must end one engine run and start another.
TEST(PersistentSingletonRuns, ANewEngineRunStartsEmpty) {
    {
        vtest::TestEngine run;
        engine::SceneManager::CreateScene("Main");
        ASSERT_NE(Alpha::Instance(), nullptr);
        run.RunFrames(1);
    }  // the end of the run destroys the instance, which ends the singleton of that run
    EXPECT_EQ(Alpha::Instance(), nullptr);  // no engine runs
    vtest::TestEngine next;
    engine::SceneManager::CreateScene("Main");
    Alpha* again = Alpha::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Owner()->Name(), "[Alpha]");
}
