/*
 * Pins down what the stream operators deliver, when they end and when they let go of their source.
 * Most tests push values by hand through a subject, record the outcome as a marble string and then
 * ask the subject whether it still has observers, which shows whether the chain has unsubscribed.
 * Subjects deliver synchronously here, so results can be checked right after each push, with no
 * engine and no frames. The first test covers simple operators in a table; the later ones take
 * errors, early disposal, combining several sources, and sharing one subscription.
 */
#include "rx/Subjects.h"
#include "rx/Marbles.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rx::Observable;
using rx::Subject;
using rx::Unit;
using rxtest::Marbles;

// Emits the values one by one without completing, so the caller decides how the sequence ends.
void Push(Subject<int>& s, std::initializer_list<int> values) {
    for (int v : values) s.OnNext(v);
}

TEST(Operators, ShapeTheSequenceAsTheirMarblesSay) {
    // Source: 1 2 2 3 1 |
    struct Case {
        const char* name;
        // Each row subscribes the recorder itself, because the operators change the element type:
        // strings for Select, vectors for Buffer. Returning the subscription gives rows of
        // different types one common signature.
        std::function<rx::Subscription(const Observable<int>&, Marbles&)> apply;
        const char* expected;
    };
    // The strings also fix the edges: Take(0) completes without a value, TakeWhile drops the 3
    // that fails its test, First(pred) skips to 3, and Buffer(2) hands out the incomplete last
    // group [1] at completion.
    const Case cases[] = {
        {"Where", [](auto& s, auto& m) { return s.Where([](int v) { return v % 2 == 1; }).Subscribe(m.template Observer<int>()); },
         "1 3 1 |"},
        {"Select", [](auto& s, auto& m) { return s.Select([](int v) { return std::to_string(v * 10); }).Subscribe(m.template Observer<std::string>()); },
         "10 20 20 30 10 |"},
        {"Take", [](auto& s, auto& m) { return s.Take(2).Subscribe(m.template Observer<int>()); }, "1 2 |"},
        {"Take(0)", [](auto& s, auto& m) { return s.Take(0).Subscribe(m.template Observer<int>()); }, "|"},
        {"TakeWhile", [](auto& s, auto& m) { return s.TakeWhile([](int v) { return v < 3; }).Subscribe(m.template Observer<int>()); },
         "1 2 2 |"},
        {"First", [](auto& s, auto& m) { return s.First().Subscribe(m.template Observer<int>()); }, "1 |"},
        {"First(pred)", [](auto& s, auto& m) { return s.First([](int v) { return v > 2; }).Subscribe(m.template Observer<int>()); },
         "3 |"},
        {"DistinctUntilChanged", [](auto& s, auto& m) { return s.DistinctUntilChanged().Subscribe(m.template Observer<int>()); },
         "1 2 3 1 |"},
        {"Buffer", [](auto& s, auto& m) { return s.Buffer(2).Subscribe(m.template Observer<std::vector<int>>()); },
         "[1,2] [2,3] [1] |"},
        {"AsUnitObservable", [](auto& s, auto& m) { return s.AsUnitObservable().Subscribe(m.template Observer<Unit>()); },
         "() () () () () |"},
        {"SelectMany", [](auto& s, auto& m) { return s.SelectMany([](int v) { return rx::Return(v * 100); }).Subscribe(m.template Observer<int>()); },
         "100 200 200 300 100 |"},
        {"Merge(Empty)", [](auto& s, auto& m) { return s.Merge(rx::Empty<int>()).Subscribe(m.template Observer<int>()); },
         "1 2 2 3 1 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each row, since a completed subject would ignore the values of the
        // next one.
        Subject<int> source;
        Marbles m;
        c.apply(source, m);
        Push(source, {1, 2, 2, 3, 1});
        source.OnCompleted();
        EXPECT_EQ(m.Str(), c.expected);
        // Holds for both kinds of row: the operators that end early have left before the
        // completion, the others are released by it.
        EXPECT_FALSE(source.HasObservers());
    }
}

TEST(Operators, EndingEarlyLeavesTheSource) {
    Subject<int> source;
    Marbles m;
    // The one allowed value brings the completion with it, so the 7 both arrives and ends the
    // chain, and the 8 finds nobody listening.
    rx::Subscription s = source.Take(1).Subscribe(m.Observer<int>());
    source.OnNext(7);
    EXPECT_FALSE(source.HasObservers());
    EXPECT_TRUE(s.IsDisposed());
    source.OnNext(8);
    EXPECT_EQ(m.Str(), "7 |");
}

TEST(Operators, FirstFailsOnASequenceWithoutElements) {
    Subject<int> source;
    std::exception_ptr error;
    // The error is kept and rethrown below because a marble X would show that it failed, but not
    // with which type.
    source.First().Subscribe([](int) {}, [&](std::exception_ptr e) { error = e; });
    source.OnCompleted();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), rx::InvalidOperationError);
}

TEST(Operators, AThrowingSelectorBecomesAnErrorAndUnsubscribes) {
    Subject<int> source;
    Marbles m;
    source.Select([](int v) -> int {
              if (v == 2) throw std::runtime_error("bad");
              return v;
          })
        .Subscribe(m.Observer<int>());
    // 1 passes, 2 makes the selector throw, which reaches the observer as X, and 3 comes after the
    // chain has left the source.
    Push(source, {1, 2, 3});
    EXPECT_EQ(m.Str(), "1 X");
    EXPECT_FALSE(source.HasObservers());
}

TEST(Operators, AnErrorWithoutHandlerIsRethrownToTheEmitter) {
    Subject<int> source;
    int seen = 0;
    source.Where([](int) { return true; }).Subscribe([&](int) { ++seen; });
    source.OnNext(1);
    // With only a value handler there is nobody to take the error, so it surfaces as an exception
    // from the OnError call itself, after passing through Where.
    EXPECT_THROW(source.OnError(std::make_exception_ptr(std::runtime_error("boom"))), std::runtime_error);
    EXPECT_EQ(seen, 1);
}

TEST(Operators, SubscribeTakesNullaryHandlersAndACompletionHandler) {
    Subject<Unit> source;
    int values = 0, completions = 0;
    // A stream of units carries no information in its values, so its handlers may take no
    // argument. The second one here handles completion, not errors.
    source.Subscribe([&] { ++values; }, [&] { ++completions; });
    source.OnNext();
    source.OnNext();
    source.OnCompleted();
    EXPECT_EQ(values, 2);
    EXPECT_EQ(completions, 1);
}

TEST(Operators, DisposingFromInsideTheHandlerStopsTheChain) {
    Subject<int> source;
    std::vector<int> seen;
    rx::Subscription s;
    // The handler captures s by reference, and s must be assigned before the first value arrives.
    // That holds because a subject emits nothing during Subscribe. The pushed 1 becomes 2, and the
    // handler disposes the chain before the pushed 2 could arrive as 3.
    s = source.Where([](int) { return true; }).Select([](int v) { return v + 1; }).Subscribe([&](int v) {
        seen.push_back(v);
        s.Dispose();
    });
    Push(source, {1, 2});
    EXPECT_EQ(seen, std::vector<int>{2});
    EXPECT_FALSE(source.HasObservers());
}

TEST(TakeUntil, EndsWithTheFirstValueOfTheOther) {
    Subject<int> source;
    Subject<Unit> stop;
    Marbles m;
    source.TakeUntil(stop.AsObservable()).Subscribe(m.Observer<int>());
    source.OnNext(1);
    stop.OnCompleted();  // a completion alone does not end it
    source.OnNext(2);
    EXPECT_EQ(m.Str(), "1 2");

    Subject<Unit> stop2;
    Marbles m2;
    // The first chain is still subscribed to the same source, so a new recorder is needed to see
    // this one alone.
    source.TakeUntil(stop2.AsObservable()).Subscribe(m2.Observer<int>());
    source.OnNext(3);
    stop2.OnNext();
    source.OnNext(4);
    EXPECT_EQ(m2.Str(), "3 |");
    // Once ended, the operator releases the stopping stream as well as the source.
    EXPECT_FALSE(stop2.HasObservers());
}

TEST(TakeUntil, AnOtherThatFiresAtOnceLetsNothingThrough) {
    Subject<int> source;
    Marbles m;
    // The stopping stream emits during Subscribe, so the result is complete before the source can
    // push anything.
    source.TakeUntil(rx::Return(Unit{})).Subscribe(m.Observer<int>());
    source.OnNext(1);
    EXPECT_EQ(m.Str(), "|");
    EXPECT_FALSE(source.HasObservers());
}

TEST(SelectMany, CompletesWhenTheSourceAndEveryInnerHaveCompleted) {
    Subject<int> outer;
    Subject<std::string> innerA, innerB;
    Marbles m;
    // Outer value 1 selects innerA and any other value innerB. Both inner streams stay subscribed
    // side by side, so their values interleave in the order they are pushed.
    outer.SelectMany([&](int v) { return v == 1 ? innerA.AsObservable() : innerB.AsObservable(); })
        .Subscribe(m.Observer<std::string>());
    outer.OnNext(1);
    innerA.OnNext("a1");
    outer.OnNext(2);
    innerB.OnNext("b1");
    innerA.OnNext("a2");
    innerA.OnCompleted();
    outer.OnCompleted();
    // The outer stream and innerA are done, but innerB is still open and holds the completion
    // back.
    EXPECT_EQ(m.Str(), "a1 b1 a2");
    innerB.OnCompleted();
    EXPECT_EQ(m.Str(), "a1 b1 a2 |");
}

TEST(SelectMany, AnInnerErrorEndsEverything) {
    Subject<int> outer;
    Subject<int> inner;
    Marbles m;
    // This overload takes a stream instead of a function: each outer value subscribes to that same
    // stream, whatever the value is.
    outer.SelectMany(inner.AsObservable()).Subscribe(m.Observer<int>());
    outer.OnNext(0);
    outer.OnNext(0);  // two subscriptions to the same inner
    inner.OnNext(5);
    inner.OnError(std::make_exception_ptr(std::runtime_error("x")));
    // Each of the two subscriptions forwards the 5, but the error is passed on once, because the
    // first one ends the result.
    EXPECT_EQ(m.Str(), "5 5 X");
    EXPECT_FALSE(outer.HasObservers());
}

TEST(Merge, EndsWhenAllEndedAndFailsWithTheFirstError) {
    Subject<int> a, b;
    Marbles m;
    rx::Merge({a.AsObservable(), b.AsObservable()}).Subscribe(m.Observer<int>());
    a.OnNext(1);
    b.OnNext(2);
    a.OnCompleted();
    b.OnNext(3);
    // One of the two sources has completed and the merged stream stays open for the other.
    EXPECT_EQ(m.Str(), "1 2 3");
    b.OnCompleted();
    EXPECT_EQ(m.Str(), "1 2 3 |");

    Subject<int> c, d;
    Marbles m2;
    c.Merge(d.AsObservable()).Subscribe(m2.Observer<int>());
    c.OnError(std::make_exception_ptr(std::runtime_error("x")));
    d.OnNext(9);
    EXPECT_EQ(m2.Str(), "X");
    // The error of c also detaches the chain from d, which is why the 9 went nowhere.
    EXPECT_FALSE(d.HasObservers());
}

TEST(WhenAll, EmitsOnceAfterEverySourceCompletedEmptyOnesIncluded) {
    Subject<Unit> a, b;
    Marbles m;
    // The empty stream completes during Subscribe, leaving a and b to wait for. The value of a is
    // swallowed: the result emits one unit of its own when the last source completes.
    rx::WhenAll({a.AsObservable(), b.AsObservable(), rx::Empty<Unit>()}).Subscribe(m.Observer<Unit>());
    a.OnNext();
    a.OnCompleted();
    EXPECT_EQ(m.Str(), "");
    b.OnCompleted();  // completes without a value: still counts
    EXPECT_EQ(m.Str(), "() |");
}

TEST(WhenAll, OfNothingEmitsAtOnceAndAnErrorWins) {
    Marbles none;
    // With no source to wait for, the condition is met at Subscribe.
    rx::WhenAll({}).Subscribe(none.Observer<Unit>());
    EXPECT_EQ(none.Str(), "() |");

    Subject<Unit> a, b;
    Marbles m;
    rx::WhenAll({a.AsObservable(), b.AsObservable()}).Subscribe(m.Observer<Unit>());
    // A completed source does not protect the result: the later error of b replaces the unit and
    // the completion.
    a.OnCompleted();
    b.OnError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(m.Str(), "X");
}

TEST(Share, SubscribesUpstreamOnceAndCountsItsSubscribers) {
    Subject<int> source;
    int subscribes = 0;
    // The counter sits above Share, so it counts connections to the source and not subscribers of
    // the shared stream.
    Observable<int> shared = source.DoOnSubscribe([&] { ++subscribes; }).Share();

    Marbles a, b;
    rx::Subscription sa = shared.Subscribe(a.Observer<int>());
    source.OnNext(1);
    // Joins the running connection and gets no replay, so b misses the 1.
    rx::Subscription sb = shared.Subscribe(b.Observer<int>());
    source.OnNext(2);
    EXPECT_EQ(subscribes, 1);
    EXPECT_EQ(a.Str(), "1 2");
    EXPECT_EQ(b.Str(), "2");

    sa.Dispose();
    // One subscriber is left, which keeps the connection open.
    EXPECT_TRUE(source.HasObservers());
    sb.Dispose();
    EXPECT_FALSE(source.HasObservers());  // the last one left: disconnected

    Marbles c;
    shared.Subscribe(c.Observer<int>());
    source.OnNext(3);
    EXPECT_EQ(subscribes, 2);  // a new subscriber connects anew
    EXPECT_EQ(c.Str(), "3");
}

TEST(Share, ALateSubscriberAfterTheEndGetsTheEndWithoutResubscribing) {
    Subject<int> source;
    int subscribes = 0;
    Observable<int> shared = source.DoOnSubscribe([&] { ++subscribes; }).Share();
    Marbles early, late;
    shared.Subscribe(early.Observer<int>());
    source.OnNext(1);
    source.OnCompleted();
    // The source has ended, which differs from everyone leaving: the newcomer gets the stored
    // completion and no new connection is made.
    shared.Subscribe(late.Observer<int>());
    EXPECT_EQ(early.Str(), "1 |");
    EXPECT_EQ(late.Str(), "|");
    EXPECT_EQ(subscribes, 1);
}

TEST(Share, ASourceThatEndsInsideTheFirstSubscribeReachesThatSubscriber) {
    Observable<int> shared = rx::Return(4).Share();
    Marbles first, second;
    // The source emits 4 and completes while this call is still running, so the subscriber has to
    // be registered before the connection is made or it would miss the value.
    shared.Subscribe(first.Observer<int>());
    shared.Subscribe(second.Observer<int>());
    EXPECT_EQ(first.Str(), "4 |");
    EXPECT_EQ(second.Str(), "|");
}

TEST(Do, RunsItsHandlersBeforePassingOn) {
    Subject<int> source;
    std::vector<std::string> order;
    // The null in the middle is the place of the error handler, which may be left out.
    source.Do([&](int v) { order.push_back("do" + std::to_string(v)); }, nullptr, [&] { order.push_back("do|"); })
        .Subscribe([&](int v) { order.push_back("on" + std::to_string(v)); }, [&] { order.push_back("on|"); });
    source.OnNext(1);
    source.OnCompleted();
    EXPECT_EQ(order, (std::vector<std::string>{"do1", "on1", "do|", "on|"}));
}

TEST(Create, IgnoresCallsAfterTheEndAndDisposesWhatItReturned) {
    rx::ObserverPtr<int> kept;
    bool disposed = false;
    Observable<int> made = rx::Create<int>([&](const rx::ObserverPtr<int>& o) {
        // Keeping the observer lets the test call it after the subscription has ended. Each
        // Subscribe runs this function again and replaces the kept one.
        kept = o;
        return rx::CreateDisposable([&] { disposed = true; });
    });
    Marbles m;
    rx::Subscription s = made.Subscribe(m.Observer<int>());
    kept->OnNext(1);
    s.Dispose();
    kept->OnNext(2);
    EXPECT_TRUE(disposed);
    EXPECT_EQ(m.Str(), "1");

    Marbles m2;
    // From here kept belongs to the second subscription, so the completion below reaches m2 and
    // closes that observer against the 3.
    made.Subscribe(m2.Observer<int>());
    kept->OnCompleted();
    kept->OnNext(3);
    EXPECT_EQ(m2.Str(), "|");
}

TEST(Buffer, RefusesACountBelowOne) {
    Subject<int> source;
    // The refusal comes from the operator call itself, before anyone subscribes.
    EXPECT_THROW(source.Buffer(0), rx::ArgumentError);
}

}  // namespace
