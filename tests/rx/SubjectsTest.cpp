/*
 * Covers the streams that are pushed from outside: the plain subject, the property that remembers
 * its value, and the command. The main concern is re-entrancy, that is, handlers which subscribe,
 * dispose, set a new value or even destroy the subject while it is still notifying. Delivery is
 * synchronous and in order of subscription, so a list of tagged strings shows exactly who was
 * called and when.
 */
#include "rx/Subjects.h"
#include "rx/Marbles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using rx::ReactiveCommand;
using rx::ReactiveProperty;
using rx::Subject;
using rx::Unit;
using rxtest::Marbles;

TEST(Subject, ToleratesSubscribeAndDisposeDuringANotification) {
    Subject<int> subject;
    std::vector<std::string> seen;
    rx::Subscription second;
    rx::Subscription added;
    subject.Subscribe([&](int v) {
        seen.push_back("a" + std::to_string(v));
        // Acts on the first value alone; otherwise the 2 would subscribe yet another handler.
        if (v == 1) {
            second.Dispose();  // not called again, not even later in this notification
            added = subject.Subscribe([&](int w) { seen.push_back("new" + std::to_string(w)); });
        }
    });
    second = subject.Subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
    subject.Subscribe([&](int v) { seen.push_back("c" + std::to_string(v)); });

    subject.OnNext(1);  // the newcomer misses the value being delivered
    subject.OnNext(2);
    // For 1, b is disposed before its turn and the new handler is not yet part of the round. For
    // 2, the new handler comes last, having subscribed last.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "c1", "a2", "c2", "new2"}));
}

TEST(Subject, ASubscriberMayDisposeItselfWhileCalled) {
    Subject<int> subject;
    int calls = 0;
    rx::Subscription self;
    // Assigned before the first OnNext, so the handler finds a live subscription to dispose.
    self = subject.Subscribe([&](int) {
        ++calls;
        self.Dispose();
    });
    subject.OnNext(1);
    subject.OnNext(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(subject.HasObservers());
}

TEST(Subject, AfterTheEndIgnoresValuesAndHandsLateSubscribersTheEnd) {
    Subject<int> subject;
    Marbles m, late;
    rx::Subscription s = subject.Subscribe(m.Observer<int>());
    subject.OnNext(1);
    subject.OnCompleted();
    subject.OnNext(2);
    subject.Subscribe(late.Observer<int>());
    EXPECT_EQ(m.Str(), "1 |");
    EXPECT_EQ(late.Str(), "|");
    // The end of the stream disposes the subscription without a call from its holder.
    EXPECT_TRUE(s.IsDisposed());

    Subject<int> failing;
    Marbles lateError;
    // Nobody is subscribed at this point, so the error is only kept for those who come later.
    failing.OnError(std::make_exception_ptr(std::runtime_error("x")));
    failing.Subscribe(lateError.Observer<int>());
    EXPECT_EQ(lateError.Str(), "X");
}

TEST(Subject, DestroyedInsideItsOwnNotificationLetsTheRestGo) {
    auto subject = std::make_unique<Subject<int>>();
    std::vector<std::string> seen;
    subject->Subscribe([&](int) {
        seen.push_back("first");
        // Frees the subject while its OnNext is still on the stack. The round must therefore not
        // touch the subject afterwards, and the second handler is skipped.
        subject.reset();
    });
    subject->Subscribe([&](int) { seen.push_back("second"); });
    subject->OnNext(1);
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

TEST(Subject, AsObserverPipesAStreamIn) {
    Subject<int> source, target;
    Marbles m;
    target.Subscribe(m.Observer<int>());
    // Completion is forwarded along with the values, so the end of source also ends target.
    source.Subscribe(target.AsObserver());
    source.OnNext(1);
    source.OnCompleted();
    EXPECT_EQ(m.Str(), "1 |");
}

TEST(ReactiveProperty, ReplaysTheCurrentValueThenEmitsOnlyChanges) {
    ReactiveProperty<int> property{5};
    Marbles m;
    property.Subscribe(m.Observer<int>());
    EXPECT_EQ(m.Str(), "5");
    // Equal to the current value, so nothing is emitted. The later return to 5 is a change from 6
    // and is reported.
    property.Value(5);
    property.Value(6);
    property.Value(6);
    property.Value(5);
    EXPECT_EQ(m.Str(), "5 6 5");
    EXPECT_EQ(property.Value(), 5);
}

TEST(ReactiveProperty, FirstOfTheReplayEndsAtSubscribe) {
    ReactiveProperty<bool> connected{true};
    Marbles m;
    // The current value true passes the filter during Subscribe and completes First there. The
    // later switch back to true finds no subscriber.
    connected.Where([](bool c) { return c; }).First().Subscribe(m.Observer<bool>());
    EXPECT_EQ(m.Str(), "T |");
    connected.Value(false);
    connected.Value(true);
    EXPECT_EQ(m.Str(), "T |");
}

TEST(ReactiveProperty, ASetDuringANotificationSupersedesTheRoundInProgress) {
    ReactiveProperty<int> property{0};
    std::vector<std::string> seen;
    property.Subscribe([&](int v) {
        seen.push_back("a" + std::to_string(v));
        // The test for 1 stops the recursion: the nested set calls this handler again with 2. That
        // inner round reaches both handlers before the outer call goes on.
        if (v == 1) property.Value(2);
    });
    property.Subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
    property.Value(1);
    // The nested set interrupts the round of 1: b never receives the outdated 1 after 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"a0", "b0", "a1", "a2", "b2"}));
    EXPECT_EQ(property.Value(), 2);
}

TEST(ReactiveCommand, ExecutePushesToCurrentSubscribers) {
    ReactiveCommand<> onFinishShow;
    ReactiveCommand<std::string> onClick;
    Marbles shows, clicks;
    EXPECT_TRUE(onFinishShow.CanExecute());
    onFinishShow.Execute();  // no subscriber yet: lost
    // First lets one of the two following executions through and then completes.
    onFinishShow.First().Subscribe(shows.Observer<Unit>());
    onClick.Subscribe(clicks.Observer<std::string>());
    onFinishShow.Execute();
    onFinishShow.Execute();
    onClick.Execute("item");
    EXPECT_EQ(shows.Str(), "() |");
    EXPECT_EQ(clicks.Str(), "item");
}

}  // namespace
