/*
 * Drives a widget pool through renting, returning, preloading and disposal. Returned widgets are
 * reset and wait under an inactive parking object; renting takes the longest waiting one, or
 * clones the template when none waits, and puts it last under the holder. Preloading fills the
 * parking object over several frames and signals once when the target is met. After Dispose, both
 * Rent and Return throw.
 */
#include "app/Pools/PoolVel.h"

#include "app/UI/WidgetFixture.h"
#include "rx/Errors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vellor::Pools::PoolVel;
using Vellor::UI::VelDescription;

class PoolVelTest : public vtest::WidgetFixture {
protected:
    // The holder comes from the base fixture, which is constructed before the pool member that
    // needs it.
    PoolVelTest() : pool(TextTemplate<VelDescription>(false), content->GetTransform()) {}

    engine::Transform* Holder() { return content->GetTransform(); }
    int IndexOf(VelDescription* w) { return w->GetTransform()->GetSiblingIndex(); }

    PoolVel<VelDescription> pool;
};

TEST_F(PoolVelTest, ParksReturnedWidgetsEmptyNamelessAndInactiveUnderAnInactiveChildOfTheHolder) {
    engine::Transform* parking = pool.Parking();
    ASSERT_NE(parking, nullptr);
    EXPECT_EQ(parking->Owner()->Name(), "poolVelDescription");
    EXPECT_EQ(parking->Parent(), Holder());
    EXPECT_FALSE(parking->Owner()->ActiveSelf());

    VelDescription* w = pool.Rent();
    // Text, name, position and scale each get a value unlike the default, so a reset that Return
    // leaves out shows up below.
    w->TextContent("Some text");
    w->Owner()->Name("Description");
    w->GetTransform()->LocalPosition({30, -40, 5});
    w->GetTransform()->LocalScale({2, 2, 2});
    pool.Return(w);

    EXPECT_EQ(w->Owner()->Name(), "");
    EXPECT_FALSE(w->Owner()->ActiveSelf());
    EXPECT_EQ(w->GetTransform()->Parent(), parking);
    EXPECT_EQ(w->GetTransform()->LocalPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(w->GetTransform()->LocalScale(), (engine::Vector3{1, 1, 1}));
    EXPECT_EQ(w->TxtTextContent()->Text(), "");
}

TEST_F(PoolVelTest, RentsANewWidgetWhenNoneWaitsAndTheReturnedOneAfterwards) {
    VelDescription* made = pool.Rent();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Owner()->ActiveInHierarchy());
    EXPECT_EQ(made->GetTransform()->Parent(), Holder());
    EXPECT_EQ(made->TxtTextContent()->Text(), "") << "a new widget holds the template's content";

    made->TextContent("shown");
    pool.Return(made);
    VelDescription* again = pool.Rent();
    EXPECT_EQ(again, made);
    EXPECT_TRUE(again->Owner()->ActiveInHierarchy());
    EXPECT_EQ(again->GetTransform()->Parent(), Holder());
    EXPECT_EQ(again->TxtTextContent()->Text(), "");
}

TEST_F(PoolVelTest, RentsInTheOrderOfReturnAndPlacesEachRentAfterTheOthers) {
    VelDescription* a = pool.Rent();
    VelDescription* b = pool.Rent();
    VelDescription* c = pool.Rent();
    pool.Return(a);
    pool.Return(b);
    pool.Return(c);

    VelDescription* fresh = nullptr;
    // A braced list evaluates its items from left to right, so the three rents happen in a known
    // order and must match the order of return.
    std::vector<VelDescription*> rented{pool.Rent(), pool.Rent(), pool.Rent()};
    EXPECT_EQ(rented, (std::vector<VelDescription*>{a, b, c}));
    fresh = pool.Rent();
    EXPECT_TRUE(fresh != a && fresh != b && fresh != c);
    EXPECT_LT(IndexOf(a), IndexOf(b));
    EXPECT_LT(IndexOf(b), IndexOf(c));
    EXPECT_LT(IndexOf(c), IndexOf(fresh));
    // The parking object is a child of the holder too, so the last place is found from the child
    // count, not from the number of widgets rented.
    EXPECT_EQ(IndexOf(fresh), Holder()->ChildCount() - 1);

    // A parked widget rented after a new one stands after it, too.
    pool.Return(b);
    EXPECT_EQ(pool.Rent(), b);
    EXPECT_EQ(IndexOf(b), Holder()->ChildCount() - 1);
}

TEST_F(PoolVelTest, PreloadMakesOneWidgetPerFrameUpToTheTargetThenEmitsOnce) {
    // The two numbers add up to the target of 10: with 4 waiting, 6 are still to be made.
    struct Case {
        int waiting;
        int made;
    };
    for (Case c : {Case{0, 10}, Case{4, 6}}) {
        SCOPED_TRACE(c.waiting);
        PoolVel<VelDescription> fresh(TextTemplate<VelDescription>(false), content->GetTransform());
        std::vector<VelDescription*> rented;
        // The widgets are rented together before any is returned; renting and returning one at a
        // time would reuse a single widget and leave just one waiting.
        for (int i = 0; i < c.waiting; ++i) rented.push_back(fresh.Rent());
        for (auto* w : rented) fresh.Return(w);

        int emitted = 0;
        bool completed = false;
        fresh.PreloadAsync(10, 1).Subscribe([&](rx::Unit) { ++emitted; }, [&] { completed = true; }).AddTo(canvas);
        for (int frame = 1; frame <= c.made; ++frame) {
            RunFrames(1);
            // With 4 waiting the count runs 5, 6 and so on to 10 in the sixth frame, and even then
            // nothing has been emitted.
            EXPECT_EQ(fresh.Count(), c.waiting + frame);
            EXPECT_EQ(emitted, 0);
        }
        // The signal comes after the last widget's frame, within these two.
        RunFrames(2);
        EXPECT_EQ(fresh.Count(), 10);
        EXPECT_EQ(emitted, 1);
        EXPECT_TRUE(completed);
        for (engine::Transform* parked : fresh.Parking()->Children()) EXPECT_FALSE(parked->Owner()->ActiveSelf());
        EXPECT_EQ(fresh.Parking()->ChildCount(), 10);

        // A second preload has nothing to make but must still signal, or a caller waiting on it
        // would hang.
        int again = 0;
        fresh.PreloadAsync(10, 1).Subscribe([&](rx::Unit) { ++again; }).AddTo(canvas);
        RunFrames(2);
        EXPECT_EQ(again, 1);
        EXPECT_EQ(fresh.Count(), 10) << "a full pool makes nothing";
    }
}

TEST_F(PoolVelTest, DisposeDestroysParkedWidgetsAndRefusesFurtherRents) {
    VelDescription* parked = pool.Rent();
    VelDescription* inUse = pool.Rent();
    pool.Return(parked);
    // Refs are taken before disposal, as the raw pointer to the parked widget is no longer valid
    // after it.
    engine::Ref<VelDescription> parkedRef(parked), inUseRef(inUse);

    pool.Dispose();
    RunFrames(1);
    EXPECT_FALSE(parkedRef);
    EXPECT_TRUE(inUseRef) << "widgets on screen belong to the screen";
    EXPECT_THROW(pool.Rent(), rx::ObjectDisposedError);
    EXPECT_THROW(pool.Return(inUse), rx::ObjectDisposedError);
}

TEST_F(PoolVelTest, RentingWithoutATemplateFails) {
    // A null template is accepted by the constructor; the error comes with the first rent that has
    // to make a widget.
    PoolVel<VelDescription> empty(nullptr, content->GetTransform());
    EXPECT_THROW(empty.Rent(), rx::InvalidOperationError);
}

}  // namespace
