/*
 * Checks when rx subscriptions and their containers run dispose actions, by counting the runs.
 * Handles go into a composite or serial container, and the count then tells whether the container
 * ended them, left them alone or refused them.
 */
#include "rx/Disposables.h"
#include "rx/Errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using rx::CompositeDisposable;
using rx::SerialDisposable;
using rx::Subscription;

// The action captures `this`, so a Counted must outlive its subscriptions. The tests declare it
// before the group, which may still dispose members as it is destroyed.
struct Counted {
    int disposed = 0;
    Subscription Make() {
        return rx::CreateDisposable([this] { ++disposed; });
    }
};

TEST(CompositeDisposable, ClearEndsTheMembersAndStaysUsable) {
    Counted c;
    CompositeDisposable group;
    group.Add(c.Make());
    group.Add(c.Make());
    EXPECT_EQ(group.Count(), 2u);
    group.Clear();
    EXPECT_EQ(c.disposed, 2);
    EXPECT_EQ(group.Count(), 0u);

    // AddTo hands the subscription back, so it can be bound and kept in one expression.
    Subscription later = c.Make().AddTo(group);
    EXPECT_FALSE(later.IsDisposed());
    EXPECT_FALSE(group.IsDisposed());
}

TEST(CompositeDisposable, DisposeRefusesNewcomersByDisposingThemAtOnce) {
    Counted c;
    CompositeDisposable group;
    group.Add(c.Make());
    group.Dispose();
    EXPECT_EQ(c.disposed, 1);
    Subscription late = c.Make();
    group.Add(late);
    EXPECT_TRUE(late.IsDisposed());
    // One from the member, one from the latecomer: unlike Clear, Dispose is final.
    EXPECT_EQ(c.disposed, 2);
    EXPECT_EQ(group.Count(), 0u);
}

TEST(CompositeDisposable, RemoveDisposesOnlyWhatItHeld) {
    Counted c;
    CompositeDisposable group;
    Subscription a = c.Make().AddTo(group);
    Subscription stranger = c.Make();
    EXPECT_TRUE(group.Remove(a));
    // A subscription the group does not hold gives false and stays alive.
    EXPECT_FALSE(group.Remove(stranger));
    EXPECT_EQ(c.disposed, 1);
    EXPECT_FALSE(stranger.IsDisposed());
}

TEST(CompositeDisposable, EndsItsMembersWhenDestroyed) {
    Counted c;
    {
        CompositeDisposable group;
        group.Add(c.Make());
    }
    EXPECT_EQ(c.disposed, 1);
}

TEST(CompositeDisposable, ToleratesAMemberThatAddsDuringClear) {
    Counted c;
    CompositeDisposable group;
    // The action changes the group while Clear is running, so Clear must not be walking a list
    // that this Add can upset.
    group.Add(rx::CreateDisposable([&] { group.Add(c.Make()); }));
    group.Clear();
    EXPECT_EQ(group.Count(), 1u);  // the newcomer arrived after the clear began
    EXPECT_EQ(c.disposed, 0);
}

TEST(SerialDisposable, ASetDisposesThePreviousAndAfterDisposeTheNewcomer) {
    Counted c;
    SerialDisposable serial;
    serial.Set(c.Make());
    serial.Set(c.Make());
    EXPECT_EQ(c.disposed, 1);
    serial.Dispose();
    EXPECT_EQ(c.disposed, 2);
    serial.Set(c.Make());
    // Replacing ends the first, Dispose the second, and the third ends as it is set.
    EXPECT_EQ(c.disposed, 3);
}

TEST(Subscription, AnEmptyHandleReadsDisposedAndActionsRunOnce) {
    EXPECT_TRUE(Subscription().IsDisposed());
    Counted c;
    Subscription s = c.Make();
    // Copies share one state: disposing either ends both, and the action runs once.
    Subscription copy = s;
    s.Dispose();
    copy.Dispose();
    EXPECT_EQ(c.disposed, 1);
    EXPECT_TRUE(copy.IsDisposed());
    // The cast makes the null an object pointer, to choose the overload of AddTo that binds to an
    // object.
    EXPECT_THROW(c.Make().AddTo(static_cast<engine::Object*>(nullptr)), rx::ArgumentError);
}

}  // namespace
