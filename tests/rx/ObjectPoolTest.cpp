/*
 * Checks how a pool of engine components makes, parks, hands out and destroys its instances. The
 * tests drive a small pool subclass that builds each widget on its own scene object, counts what
 * it makes, can fail at a chosen count and notes what is cleared. Frames are stepped by hand
 * because preloading and destruction finish in later frames, so a test has to run frames before it
 * looks at their results.
 */
#include "rx/ObjectPool.h"
#include "rx/Marbles.h"

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rx::Unit;
using rxtest::Marbles;
using rxtest::Stamp;

class Widget : public engine::Component {
public:
    Widget() : Component(engine::FrameUpdates::No) {}
};

class WidgetPool : public rx::ObjectPool<Widget> {
public:
    int made = 0;
    int failAt = 0;  // the made-count at which CreateInstance fails; 0: never
    std::vector<std::string> cleared;

protected:
    Widget* CreateInstance() override {
        // The check comes before the count, so a failed attempt leaves made as it was: with failAt
        // 3, w1 and w2 are built and each later attempt throws again.
        if (failAt && made + 1 == failAt) throw std::runtime_error("template missing");
        ++made;
        return engine::SceneObject::Create("w" + std::to_string(made))->AddComponent<Widget>();
    }
    void OnClear(Widget* instance) override {
        // The name is read before the base hook gets the instance. A parked instance that the
        // engine has already destroyed arrives here as null.
        cleared.push_back(instance ? instance->Owner()->Name() : "(gone)");
        ObjectPool::OnClear(instance);
    }
};

class ObjectPoolTest : public vtest::FrameFixture {};

TEST_F(ObjectPoolTest, RentsInTheOrderOfReturnAndTogglesActivity) {
    WidgetPool pool;
    Widget* fresh = pool.Rent();
    EXPECT_EQ(pool.made, 1);
    EXPECT_TRUE(fresh->Owner()->ActiveSelf());

    Widget* a = pool.Rent();
    Widget* b = pool.Rent();
    Widget* c = pool.Rent();
    for (Widget* w : {a, b, c}) pool.Return(w);
    EXPECT_FALSE(a->Owner()->ActiveSelf());
    // The first widget is still rented, so just the three returned ones count.
    EXPECT_EQ(pool.Count(), 3);

    EXPECT_EQ(pool.Rent(), a);
    EXPECT_EQ(pool.Rent(), b);
    EXPECT_EQ(pool.Rent(), c);
    EXPECT_TRUE(c->Owner()->ActiveSelf());
    EXPECT_EQ(pool.made, 4);  // nothing new was made for the three
}

TEST_F(ObjectPoolTest, PreloadMakesThePerFrameCountEachFrameThenEmitsOnce) {
    WidgetPool pool;
    Marbles m(Stamp::Frame);
    std::vector<int> countByFrame;
    RunFrames(1);
    pool.PreloadAsync(10, 1).Subscribe(m.Observer<Unit>());
    EXPECT_EQ(pool.made, 0);  // nothing inside Subscribe
    for (int i = 0; i < 11; ++i) {
        RunFrames(1);
        countByFrame.push_back(pool.Count());
    }
    // Frame 1 has passed before the subscription, so frames 2 to 11 make one instance each, and
    // the signal follows in frame 12, a frame after the tenth.
    EXPECT_EQ(countByFrame, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}));
    EXPECT_EQ(m.Str(), "12:() 12:|");
    for (auto& parked : Run().Engine().SceneObjects()) EXPECT_FALSE(parked->ActiveSelf()) << parked->Name();

    Marbles again(Stamp::Frame);
    const int madeBefore = pool.made;
    // Ten are parked already, so nothing is made, yet the signal still waits for the next frame.
    pool.PreloadAsync(10, 1).Subscribe(again.Observer<Unit>());
    RunFrames(1);
    EXPECT_EQ(again.Str(), "13:() 13:|");
    EXPECT_EQ(pool.made, madeBefore);
}

TEST_F(ObjectPoolTest, PreloadOnlyMakesWhatIsMissing) {
    WidgetPool pool;
    std::vector<Widget*> rented;
    for (int i = 0; i < 4; ++i) rented.push_back(pool.Rent());
    for (Widget* w : rented) pool.Return(w);
    bool done = false;
    // Four are parked, so six are missing: four come in the first frame, two in the second, and
    // the signal in the third.
    pool.PreloadAsync(10, 4).Subscribe([&] { done = true; });
    RunFrames(2);
    EXPECT_EQ(pool.made, 4 + 4 + 2);
    EXPECT_FALSE(done);
    RunFrames(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(pool.made, 10);
}

TEST_F(ObjectPoolTest, APreloadEndsWithTheFailureOfTheInstanceItCouldNotMake) {
    WidgetPool pool;
    pool.failAt = 3;
    Marbles m;
    pool.PreloadAsync(5, 1).Subscribe(m.Observer<Unit>());
    RunFrames(5);
    EXPECT_EQ(m.Str(), "X");
    // The two instances made before the failure stay parked and usable.
    EXPECT_EQ(pool.Count(), 2);
}

TEST_F(ObjectPoolTest, DisposeDestroysTheParkedAndRefusesFurtherWork) {
    WidgetPool pool;
    Widget* kept = pool.Rent();
    Widget* parked = pool.Rent();
    pool.Return(parked);
    engine::Ref<Widget> parkedRef = parked, keptRef = kept;
    Marbles preload;
    // Still pending when the pool is disposed, which ends it with an error.
    pool.PreloadAsync(3, 1).Subscribe(preload.Observer<Unit>());

    pool.Dispose();
    pool.Dispose();  // once only
    EXPECT_EQ(pool.cleared, std::vector<std::string>{"w2"});
    EXPECT_THROW(pool.Rent(), rx::ObjectDisposedError);
    EXPECT_THROW(pool.Return(kept), rx::ObjectDisposedError);
    RunFrames(1);
    EXPECT_FALSE(parkedRef);  // destroyed at the end of the frame
    EXPECT_TRUE(keptRef);     // in use: not the pool's to destroy
    EXPECT_EQ(preload.Str(), "X");
}

TEST_F(ObjectPoolTest, ReturningNothingIsAnArgumentFailure) {
    WidgetPool pool;
    EXPECT_THROW(pool.Return(nullptr), rx::ArgumentError);
    EXPECT_THROW(pool.PreloadAsync(3, 0), rx::ArgumentError);
}

TEST_F(ObjectPoolTest, AnInstanceDestroyedWhileParkedIsSkipped) {
    WidgetPool pool;
    Widget* a = pool.Rent();
    Widget* b = pool.Rent();
    pool.Return(a);
    pool.Return(b);
    engine::Destroy(a->Owner());
    RunFrames(1);
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.Rent(), b);
    pool.Return(b);
    engine::Destroy(b->Owner());
    RunFrames(1);
    pool.Clear();
    // The dead entry of a has left the pool by now, so clearing meets just b, whose object was
    // destroyed while parked.
    EXPECT_EQ(pool.cleared, std::vector<std::string>{"(gone)"});
    EXPECT_EQ(pool.Count(), 0);
}

}  // namespace
