// The strategy objects behind the operators of Observable.h. Included by it; not for direct use.
//
// Each operator is a sink: an observer of its upstream that is also the disposable of its
// subscription. A sink is owned by what calls it (its upstream), and hands its downstream
// a weak handle, so a chain lives exactly as long as its source keeps it and dies with it.
// A sink that ended or was disposed sets `done` and ignores everything after.
//
// Threading: main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace rx {
namespace detail {

// ---- Sink bases -------------------------------------------------------------------------

template <class Out>
class SinkBase : public engine::IDisposable {
public:
    explicit SinkBase(ObserverPtr<Out> to) : downstream(std::move(to)) {}

    // A sink that ended by error or completion also counts as disposed, because one flag serves
    // both.
    bool IsDisposed() const final { return done; }
    // Disposal is silent: the downstream gets no completion. `done` is set before the upstream is
    // released, so a call that comes back in during the release returns at the first line.
    void Dispose() final {
        if (done) return;
        done = true;
        ReleaseUpstream();
    }
    // The upstream's handle arrives after its Subscribe returned; a sink that already
    // ended (a replayed value completed it) disposes it at once.
    void SetUpstream(Subscription from) {
        // The handle is stored before the check so that both cases use the same field. When the
        // sink ended during Subscribe, ReleaseUpstream ran while this field was still empty, so
        // the real handle has to be disposed here.
        upstream = std::move(from);
        if (done) upstream.Dispose();
    }

    // For sinks whose OnNext has no work of its own and for those fed by several upstreams, where
    // one may still send after another ended the sink.
    void EmitNext(const Out& value) {
        if (!done) downstream->OnNext(value);
    }
    void EmitError(std::exception_ptr error) {
        // The first ending wins: a later error, completion or Dispose finds `done` set and is
        // dropped.
        if (done) return;
        done = true;
        // The upstream is let go before the downstream hears of the end, so a handler that starts
        // something new no longer has the old subscription running beside it.
        ReleaseUpstream();
        downstream->OnError(std::move(error));
    }
    void EmitCompleted() {
        if (done) return;
        done = true;
        ReleaseUpstream();
        downstream->OnCompleted();
    }

    // Kept after the end: the downstream may be running right now (a handler that disposes
    // its own subscription); it goes with the sink when the source lets go of it.
    ObserverPtr<Out> downstream;
    // Empty until the upstream's Subscribe has returned, so ReleaseUpstream can run on an empty
    // handle when a source ends synchronously.
    Subscription upstream;
    bool done = false;

protected:
    // Runs at most once per sink, since the callers set `done` first. Sinks that hold more than
    // one subscription override it and must release all of them.
    virtual void ReleaseUpstream() { upstream.Dispose(); }

    // Runs a user function; when it throws, the stream ends with that error and false returns.
    template <class F>
    bool Run(F&& f) {
        // The error is sent from inside the catch block. The caller must return when this gives
        // false, because the downstream has then had its final notification.
        try {
            f();
            return true;
        } catch (...) {
            EmitError(std::current_exception());
            return false;
        }
    }
};

// Joins the observer side to the disposable side. Endings pass straight through by default, so a
// derived sink has to supply OnNext and overrides an ending only when it holds something back or
// changes it.
template <class In, class Out>
class OperatorSink : public Observer<In>, public SinkBase<Out> {
public:
    using SinkBase<Out>::SinkBase;
    void OnError(std::exception_ptr error) override { this->EmitError(std::move(error)); }
    void OnCompleted() override { this->EmitCompleted(); }
};

// The cast picks the disposable side of the sink. The handle is weak, so a subscriber that keeps
// it does not prolong the life of the chain.
template <class S>
Subscription HandleOf(const std::shared_ptr<S>& sink) {
    return WeakHandle(std::static_pointer_cast<engine::IDisposable>(sink));
}

// One sink per subscription, made by `make`, subscribed to `upstream`.
template <class In, class Out>
class LiftSource final : public Observable<Out>::Source {
public:
    using Factory = std::function<std::shared_ptr<OperatorSink<In, Out>>(const ObserverPtr<Out>&)>;
    LiftSource(Observable<In> from, Factory factory) : upstream(std::move(from)), make(std::move(factory)) {}

    // The factory runs for every subscription, so counters, buffers and last values held in a sink
    // are not shared between subscribers.
    Subscription Subscribe(const ObserverPtr<Out>& observer) override {
        std::shared_ptr<OperatorSink<In, Out>> sink = make(observer);
        // The local pointer keeps the sink alive while the upstream subscribes. A synchronous
        // source may deliver everything, the end included, before SetUpstream is reached. After
        // the return only the upstream's reference holds the sink.
        sink->SetUpstream(upstream.Subscribe(ObserverPtr<In>(sink)));
        return HandleOf(sink);
    }

private:
    Observable<In> upstream;
    Factory make;
};

// Out comes first so that callers can name it, as in Lift<U>(...), while In and F are deduced from
// the arguments.
template <class Out, class In, class F>
Observable<Out> Lift(const Observable<In>& upstream, F&& make) {
    return Observable<Out>(std::make_shared<LiftSource<In, Out>>(upstream, std::forward<F>(make)));
}

// ---- Subscriber -------------------------------------------------------------------------

template <class T>
class LambdaObserver final : public Observer<T> {
public:
    // Each of the three handlers may be empty. An empty next or completed handler is skipped, but
    // an empty error handler makes OnError throw.
    LambdaObserver(std::function<void(const T&)> next, std::function<void(std::exception_ptr)> error,
                   std::function<void()> completed)
        : onNext(std::move(next)), onError(std::move(error)), onCompleted(std::move(completed)) {}

    void OnNext(const T& value) override {
        if (!ended && onNext) onNext(value);
    }
    void OnError(std::exception_ptr error) override {
        if (ended) return;
        // Set before the handler runs, so a handler that causes another notification to this
        // observer does not get it.
        ended = true;
        // Without an error handler the exception is thrown again into whatever sent the
        // notification, so it surfaces there instead of being lost.
        if (!onError) std::rethrow_exception(error);
        onError(std::move(error));
    }
    void OnCompleted() override {
        if (ended) return;
        ended = true;
        if (onCompleted) onCompleted();
    }

private:
    std::function<void(const T&)> onNext;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;
    bool ended = false;
};

// Adapts a user callable to the one signature LambdaObserver stores. A callable that can take the
// value gets it, even when it could also be called with nothing.
template <class T, class F>
std::function<void(const T&)> NextHandler(F&& f) {
    if constexpr (std::is_invocable_v<F&, const T&>) {
        return std::function<void(const T&)>(std::forward<F>(f));
    } else {
        static_assert(std::is_invocable_v<F&>, "onNext takes the value or nothing");
        // The lambda is mutable because the stored callable may change its own state when called,
        // for example a counter captured by value.
        return [g = std::forward<F>(f)](const T&) mutable { g(); };
    }
}

// ---- Subject core -----------------------------------------------------------------------
// The list of observers of a subject, a reactive command or property and a shared stream.
// Edits during a notification: an observer removed is not called again, even later in
// the same notification (it is marked; the list is compacted when the outermost
// notification ends); an observer added is first called by the next notification.

template <class T>
class SubjectState : public Observable<T>::Source, public std::enable_shared_from_this<SubjectState<T>> {
public:
    // Has three outcomes: a subject whose owner is gone gives an empty handle and no notification,
    // a stopped one repeats its ending at once, and a live one adds the observer and then lets
    // AfterAdd replay to it.
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        if (ownerGone) return {};
        if (stopped) {
            if (error) observer->OnError(error);
            else observer->OnCompleted();
            return {};
        }
        auto self = this->shared_from_this();  // the owner may go during the replay
        // The observer is listed before the replay, so a value sent from inside the replay reaches
        // it too.
        std::uint64_t id = Add(observer);
        {
            Notifying guard(*this);  // a replay that ends a subscription defers the removal
            AfterAdd(*observer);
        }
        // The handle knows the state weakly and the entry by number, so it keeps neither the
        // subject nor the observer alive.
        return Subscription(std::make_shared<Handle>(this->weak_from_this(), id));
    }

    void Next(const T& value) {
        NextWhile(value, [] { return true; });
    }
    // Stops the round early once `keepGoing()` turns false.
    template <class KeepGoing>
    void NextWhile(const T& value, KeepGoing&& keepGoing) {
        if (stopped) return;
        // While the guard exists, Remove only marks entries and nothing is erased, so the index
        // below keeps pointing at the right observer. With observers A, B and C, if A removes B
        // during its call, B stays in slot 1 with id 0 and is skipped, and C is still found in
        // slot 2.
        Notifying guard(*this);
        // The count is fixed before the first call, so an observer appended by a handler lies
        // beyond it and waits for the next round.
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count && keepGoing(); ++i) {
            // Only the observer pointer is read before the call: the vector may grow
            // meanwhile, but the entry keeps its observer alive until compaction.
            if (entries[i].id != 0) entries[i].observer->OnNext(value);
        }
    }
    void Error(std::exception_ptr e) {
        if (stopped) return;
        // Set before anyone is told, so a handler that sends another value or ending is ignored,
        // and one that subscribes gets the ending directly instead of being added to the list.
        stopped = true;
        // Kept for late subscribers: Subscribe sends OnError when this is set and OnCompleted when
        // it is null.
        error = e;
        Notifying guard(*this);
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count; ++i)
            if (entries[i].id != 0) entries[i].observer->OnError(e);
        // Runs under the guard, so entries are only marked here. The observers are released when
        // the outermost guard ends, not while one of them may still be running.
        RemoveAll();
    }
    // Works like Error but leaves `error` null, which is how a later Subscribe recognises a normal
    // end.
    void Completed() {
        if (stopped) return;
        stopped = true;
        Notifying guard(*this);
        const std::size_t count = entries.size();
        for (std::size_t i = 0; i < count; ++i)
            if (entries[i].id != 0) entries[i].observer->OnCompleted();
        RemoveAll();
    }

    // An id that is no longer listed is ignored, which happens when the list was emptied before a
    // handle was disposed.
    void Remove(std::uint64_t id) {
        for (auto& e : entries) {
            if (e.id != id) continue;
            if (depth > 0) {
                e.id = 0;
                needsCompact = true;
            } else {
                // The index is worked out from the element's address. The erase invalidates the
                // loop's reference and iterator, so the function has to return right after it.
                entries.erase(entries.begin() + (&e - entries.data()));
            }
            return;
        }
    }

    // The owning subject is being destroyed: its observers are let go. When that happens
    // inside its own notification, the state keeps itself alive until the notification ends.
    void OwnerGone() {
        // Observers get no ending here, they are just dropped. From now on Subscribe returns an
        // empty handle and existing handles report themselves disposed.
        ownerGone = true;
        if (depth > 0) keepAlive = this->shared_from_this();
        RemoveAll();
    }

    // Entries marked during a running notification are still in the list, so they are left out of
    // the count.
    std::size_t ObserverCount() const {
        std::size_t n = 0;
        for (auto& e : entries) n += e.id != 0;
        return n;
    }
    bool IsStopped() const { return stopped; }

protected:
    // Hook for derived states that greet a new observer, such as with a current value. It runs
    // with the observer already listed and removals deferred, so the observer may end its
    // subscription from inside it.
    virtual void AfterAdd(Observer<T>&) {}

private:
    struct Entry {
        std::uint64_t id;  // 0: removed, compacted later
        ObserverPtr<T> observer;
    };

    // The disposable behind a subject subscription. Setting `id` to 0 marks it as used, so a
    // second Dispose does nothing.
    class Handle final : public engine::IDisposable {
    public:
        Handle(std::weak_ptr<SubjectState> s, std::uint64_t entry) : state(std::move(s)), id(entry) {}
        bool IsDisposed() const override {
            if (id == 0) return true;
            auto s = state.lock();
            // A live state can still mean a dead subscription: once the subject stopped or lost
            // its owner, its list was emptied.
            return !s || s->stopped || s->ownerGone;
        }
        void Dispose() override {
            if (id == 0) return;
            if (auto s = state.lock()) s->Remove(id);
            id = 0;
        }

    private:
        std::weak_ptr<SubjectState> state;
        std::uint64_t id;
    };

    // Counts nested notifications by scope, so the depth is restored even when a handler throws.
    // Only the outermost one settles the list, since inner rounds would otherwise shift entries
    // under the outer loop.
    struct Notifying {
        explicit Notifying(SubjectState& s) : state(s) { ++state.depth; }
        ~Notifying() {
            if (--state.depth == 0) state.Settle();
        }
        SubjectState& state;
    };

    std::uint64_t Add(const ObserverPtr<T>& observer) {
        // The first id is 1, because the counter is raised before use. This keeps 0 free as the
        // mark for a removed entry.
        entries.push_back({++lastId, observer});
        return lastId;
    }
    void RemoveAll() {
        if (depth > 0) {
            for (auto& e : entries) e.id = 0;
            needsCompact = true;
        } else {
            entries.clear();
        }
    }
    // Runs only when no notification is active, the one moment when entries may be erased without
    // upsetting a loop.
    void Settle() {
        if (needsCompact) {
            needsCompact = false;
            std::erase_if(entries, [](const Entry& e) { return e.id == 0; });
        }
        // Last: this may be the final reference to the state.
        if (keepAlive) std::shared_ptr<SubjectState> last = std::move(keepAlive);
    }

    std::vector<Entry> entries;
    // Only grows, so a handle left over from a removed entry cannot hit a newer observer.
    std::uint64_t lastId = 0;
    int depth = 0;
    bool needsCompact = false;
    bool stopped = false;
    bool ownerGone = false;
    std::exception_ptr error;
    // A reference of the state to itself, set only when the owner goes during a notification.
    // Settle must clear it, or the state would never be freed.
    std::shared_ptr<SubjectState> keepAlive;
};

// ---- Filtering and mapping --------------------------------------------------------------

template <class T>
class WhereSink final : public OperatorSink<T, T> {
public:
    WhereSink(const ObserverPtr<T>& to, std::function<bool(const T&)> p) : OperatorSink<T, T>(to), predicate(std::move(p)) {}
    void OnNext(const T& value) override {
        if (this->done) return;
        bool pass = false;
        // Only the predicate runs under Run. The value is passed on outside it, so an exception
        // thrown further down is not turned into an error of this stream.
        if (!this->Run([&] { pass = predicate(value); })) return;
        if (pass) this->downstream->OnNext(value);
    }

private:
    std::function<bool(const T&)> predicate;
};

template <class T, class U>
class SelectSink final : public OperatorSink<T, U> {
public:
    SelectSink(const ObserverPtr<U>& to, std::function<U(const T&)> s) : OperatorSink<T, U>(to), selector(std::move(s)) {}
    void OnNext(const T& value) override {
        if (this->done) return;
        // An optional lets the result be built inside the lambda without asking U to have a
        // default constructor.
        std::optional<U> mapped;
        if (!this->Run([&] { mapped.emplace(selector(value)); })) return;
        this->downstream->OnNext(*mapped);
    }

private:
    std::function<U(const T&)> selector;
};

// Passes the first `remaining` values and completes right after the last. With a count of 2, the
// first value leaves 1 and is only passed on, and the second leaves 0, is passed on and is
// followed by the completion.
template <class T>
class TakeSink final : public OperatorSink<T, T> {
public:
    TakeSink(const ObserverPtr<T>& to, int count) : OperatorSink<T, T>(to), remaining(count) {}
    void OnNext(const T& value) override {
        if (this->done || remaining <= 0) return;
        // Counted down before the value goes out, so a value that arrives from inside the
        // downstream's handler already sees the lower number. During the last delivery `done` is
        // not yet set, and the check for `remaining <= 0` is what drops such a value.
        const bool last = --remaining == 0;
        this->downstream->OnNext(value);
        if (last) this->EmitCompleted();
    }

private:
    int remaining;
};

// Ends the stream at the first value the predicate refuses. That value is not passed on, and later
// values are ignored even if they would pass.
template <class T>
class TakeWhileSink final : public OperatorSink<T, T> {
public:
    TakeWhileSink(const ObserverPtr<T>& to, std::function<bool(const T&)> p) : OperatorSink<T, T>(to), predicate(std::move(p)) {}
    void OnNext(const T& value) override {
        if (this->done) return;
        bool pass = false;
        if (!this->Run([&] { pass = predicate(value); })) return;
        if (pass) this->downstream->OnNext(value);
        else this->EmitCompleted();
    }

private:
    std::function<bool(const T&)> predicate;
};

template <class T>
class FirstSink final : public OperatorSink<T, T> {
public:
    using OperatorSink<T, T>::OperatorSink;
    void OnNext(const T& value) override {
        if (this->done) return;
        this->downstream->OnNext(value);
        // The completion follows the value, because a downstream that has ended ignores values. It
        // also releases the upstream, so an endless source is left after one element.
        this->EmitCompleted();
    }
    void OnCompleted() override {
        // An end without any value becomes an error. After a value has gone through and completed
        // the sink, `done` is set and EmitError drops this.
        this->EmitError(std::make_exception_ptr(InvalidOperationError("rx: First() on a sequence that ended without elements")));
    }
};

// Compares each value with the one before it, not with all earlier ones: 1, 1, 2, 2, 1 comes out
// as 1, 2, 1. T needs operator== and must be copyable.
template <class T>
class DistinctSink final : public OperatorSink<T, T> {
public:
    using OperatorSink<T, T>::OperatorSink;
    void OnNext(const T& value) override {
        if (this->done) return;
        if (last && *last == value) return;
        // Stored before it is passed on, so a value sent from the downstream's handler is compared
        // with this one.
        last = value;
        this->downstream->OnNext(value);
    }

private:
    std::optional<T> last;
};

// Groups values into vectors of `count`. With a count of 3 and seven values, two full vectors go
// out and the completion flushes a third holding just the seventh value. An error does not flush,
// so the partial vector is lost.
template <class T>
class BufferSink final : public OperatorSink<T, std::vector<T>> {
public:
    BufferSink(const ObserverPtr<std::vector<T>>& to, int n) : OperatorSink<T, std::vector<T>>(to), count(n) {
        buffer.reserve(static_cast<std::size_t>(count));
    }
    void OnNext(const T& value) override {
        if (this->done) return;
        buffer.push_back(value);
        if (buffer.size() < static_cast<std::size_t>(count)) return;
        // The buffer is emptied before the downstream runs, so a value that arrives during that
        // call starts the next group instead of joining the one being delivered.
        std::vector<T> full = std::exchange(buffer, {});
        buffer.reserve(static_cast<std::size_t>(count));
        this->downstream->OnNext(full);
    }
    void OnCompleted() override {
        if (this->done) return;
        // The rest goes out before the completion, and an empty buffer sends nothing, so
        // subscribers do not see an empty vector.
        if (!buffer.empty()) {
            std::vector<T> rest = std::exchange(buffer, {});
            this->downstream->OnNext(rest);
        }
        this->EmitCompleted();
    }

private:
    int count;
    std::vector<T> buffer;
};

// Runs side effects ahead of the downstream. Each handler may be empty, and one that throws ends
// the stream with its own exception.
template <class T>
class DoSink final : public OperatorSink<T, T> {
public:
    DoSink(const ObserverPtr<T>& to, std::function<void(const T&)> n, std::function<void(std::exception_ptr)> e,
           std::function<void()> c)
        : OperatorSink<T, T>(to), onNext(std::move(n)), onError(std::move(e)), onCompleted(std::move(c)) {}
    void OnNext(const T& value) override {
        if (this->done) return;
        // The exception of a throwing onNext goes straight downstream. It does not pass through
        // this sink's own onError handler.
        if (onNext && !this->Run([&] { onNext(value); })) return;
        this->downstream->OnNext(value);
    }
    void OnError(std::exception_ptr error) override {
        if (this->done) return;
        // If the error handler itself throws, its exception replaces the original one downstream.
        // The shared pointer is passed by copy because the original is still needed on the next
        // line.
        if (onError && !this->Run([&] { onError(error); })) return;
        this->EmitError(std::move(error));
    }
    void OnCompleted() override {
        if (this->done) return;
        // A throw here turns the completion into an error, since Run has already ended the sink
        // when it returns false.
        if (onCompleted && !this->Run([&] { onCompleted(); })) return;
        this->EmitCompleted();
    }

private:
    std::function<void(const T&)> onNext;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;
};

// ---- Time -------------------------------------------------------------------------------

template <class T>
class ThrottleFirstSink final : public OperatorSink<T, T> {
public:
    ThrottleFirstSink(const ObserverPtr<T>& to, engine::Micros d, TimeKind k) : OperatorSink<T, T>(to), duration(d), kind(k) {}
    void OnNext(const T& value) override {
        if (this->done) return;
        const engine::Micros now = Now(kind);
        // The window starts at the last value passed and dropped ones do not extend it. With a
        // duration of 100, values at 0, 50, 100 and 150 let 0 and 100 through, because the end of
        // the window itself counts as outside.
        if (passed && now < lastPassed + duration) return;
        passed = true;
        lastPassed = now;
        this->downstream->OnNext(value);
    }

private:
    engine::Micros duration;
    TimeKind kind;
    engine::Micros lastPassed{0};
    // Tells "nothing passed yet" apart from a time of 0. Without it a first value at time 30 with
    // a duration of 100 would be dropped.
    bool passed = false;
};

// Delay and DelayFrame: each notification becomes one item of the frame queue, so they
// arrive in order and in the frame the rule gives.
template <class T>
class DelaySink final : public OperatorSink<T, T>, public std::enable_shared_from_this<DelaySink<T>> {
public:
    // `byFrame` selects which members count: `frames` when it is true, `duration` and `kind` when
    // it is false.
    struct Due {
        bool byFrame;
        int frames;
        engine::Micros duration;
        TimeKind kind;
    };
    DelaySink(const ObserverPtr<T>& to, Due d) : OperatorSink<T, T>(to), due(d) {}

    void OnNext(const T& value) override {
        if (!this->done) Schedule(std::optional<T>(value));
    }
    // The completion queues behind the values already waiting. Errors are not overridden here, so
    // they go out at once, set `done` and thereby discard whatever is still pending.
    void OnCompleted() override {
        if (!this->done) Schedule(std::nullopt);
    }

private:
    class Pending final : public FrameWork {
    public:
        Pending(std::shared_ptr<DelaySink> s, std::optional<T> v) : sink(std::move(s)), value(std::move(v)) {}
        // Announces when a frame is needed: a frame count needs the very next one, while a time
        // only needs one when it falls due.
        void Demand() const override {
            if (sink->due.byFrame) engine::FrameDemand::NextFrame();
            else engine::FrameDemand::At(dueTime, BaseOf(sink->due.kind));
        }
        // Returns true while the item has to wait and false once it is delivered or its sink has
        // ended. An item is due when the clock reaches its mark, not only after it.
        bool Tick() override {
            if (sink->done) return false;
            const Due& d = sink->due;
            if (d.byFrame ? FrameNow() < dueFrame : Now(d.kind) < dueTime) return true;
            if (value) sink->downstream->OnNext(*value);
            else sink->EmitCompleted();
            return false;
        }
        std::int64_t dueFrame = 0;
        engine::Micros dueTime{0};

    private:
        // A strong reference, needed because a source may finish and let go of the sink while
        // items are still waiting.
        std::shared_ptr<DelaySink> sink;
        std::optional<T> value;  // empty: the completion
    };

    void Schedule(std::optional<T> value) {
        auto item = std::make_shared<Pending>(this->shared_from_this(), std::move(value));
        // The due point is fixed on arrival. With DelayFrame(2), a value arriving in frame 10 gets
        // dueFrame 12, waits through a tick in frame 11 and is delivered in frame 12.
        if (due.byFrame) item->dueFrame = FrameNow() + due.frames;
        else item->dueTime = Now(due.kind) + due.duration;
        // The namespace has to be written out, because the member function of the same name hides
        // the free one.
        detail::Schedule(std::move(item));
    }

    Due due;
};

// ---- Combining --------------------------------------------------------------------------

// A sink with any number of upstream subscriptions (Merge, SelectMany, WhenAll).
template <class Out>
class MultiSink : public SinkBase<Out> {
public:
    using SinkBase<Out>::SinkBase;
    void AddInner(Subscription s) {
        // An inner source may have ended the whole sink while it was being subscribed.
        // ReleaseUpstream has then already run, so this handle would not be released by anyone
        // else.
        if (this->done) {
            s.Dispose();
            return;
        }
        // Long-lived streams (SelectMany over clicks) would otherwise keep every ended inner.
        if (inners.size() >= compactAt) {
            std::erase_if(inners, [](const Subscription& each) { return each.IsDisposed(); });
            // The limit follows the number still alive, so the sweep does not run on each add:
            // with 8 live entries it next runs at 16, with 3 left it stays at 8.
            compactAt = std::max<std::size_t>(8, inners.size() * 2);
        }
        inners.push_back(std::move(s));
    }

protected:
    void ReleaseUpstream() override {
        this->upstream.Dispose();
        // The list is moved out before anything is disposed, so a Dispose that leads back into
        // this sink cannot change the vector being walked.
        std::vector<Subscription> ending = std::move(inners);
        inners.clear();
        for (auto& s : ending) s.Dispose();
    }

private:
    std::vector<Subscription> inners;
    std::size_t compactAt = 8;
};

template <class T>
class MergeSink final : public MultiSink<T> {
public:
    // The count starts at the full number of sources instead of growing with each subscription.
    // With two sources that complete synchronously, the first takes it from 2 to 1 and the merge
    // goes on to the second, where a growing count would already have reached 0.
    MergeSink(const ObserverPtr<T>& to, std::size_t count) : MultiSink<T>(to), active(count) {}
    void InnerCompleted() {
        if (--active == 0) this->EmitCompleted();
    }

private:
    std::size_t active;
};

// The observer given to one source. It owns the shared sink, so the merge lives while any source
// still holds its observer.
template <class T>
class MergeInner final : public Observer<T> {
public:
    explicit MergeInner(std::shared_ptr<MergeSink<T>> s) : sink(std::move(s)) {}
    void OnNext(const T& value) override { sink->EmitNext(value); }
    void OnError(std::exception_ptr error) override { sink->EmitError(std::move(error)); }
    void OnCompleted() override {
        // A source that completes twice must be counted once, or the merge would end while another
        // source is still running.
        if (ended) return;
        ended = true;
        sink->InnerCompleted();
    }

private:
    std::shared_ptr<MergeSink<T>> sink;
    bool ended = false;
};

template <class T>
class MergeSource final : public Observable<T>::Source {
public:
    explicit MergeSource(std::vector<Observable<T>> from) : sources(std::move(from)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        auto sink = std::make_shared<MergeSink<T>>(observer, sources.size());
        // With no sources nobody would ever call InnerCompleted, so the completion is sent here.
        if (sources.empty()) sink->EmitCompleted();
        for (auto& s : sources) {
            // A source that fails synchronously ends the merge, and the remaining sources are then
            // not subscribed at all.
            if (sink->done) break;
            sink->AddInner(s.Subscribe(ObserverPtr<T>(std::make_shared<MergeInner<T>>(sink))));
        }
        return HandleOf(sink);
    }

private:
    std::vector<Observable<T>> sources;
};

// Subscribes to one inner stream per upstream value and mixes their values as they come. An error
// from either level ends everything.
template <class T, class U>
class SelectManySink final : public Observer<T>, public MultiSink<U>, public std::enable_shared_from_this<SelectManySink<T, U>> {
public:
    SelectManySink(const ObserverPtr<U>& to, std::function<Observable<U>(const T&)> s) : MultiSink<U>(to), selector(std::move(s)) {}

    void OnNext(const T& value) override {
        if (this->done) return;
        Observable<U> inner;
        if (!this->Run([&] { inner = selector(value); })) return;
        // Counted before subscribing, because an inner stream may complete during Subscribe and
        // its handler lowers the count.
        ++active;
        auto observer = std::make_shared<Inner>(this->shared_from_this());
        // Subscribing runs under Run as well, so a selector that returns an empty Observable,
        // whose Subscribe throws, ends the stream with that error.
        this->Run([&] { this->AddInner(inner.Subscribe(ObserverPtr<U>(observer))); });
    }
    void OnError(std::exception_ptr error) override { this->EmitError(std::move(error)); }
    void OnCompleted() override {
        // The end of the outer stream alone is not enough. If it ends with two inner streams
        // active, the completion comes when the count has gone from 2 to 0.
        outerDone = true;
        if (active == 0) this->EmitCompleted();
    }

private:
    class Inner final : public Observer<U> {
    public:
        explicit Inner(std::shared_ptr<SelectManySink> s) : sink(std::move(s)) {}
        void OnNext(const U& value) override { sink->EmitNext(value); }
        void OnError(std::exception_ptr error) override { sink->EmitError(std::move(error)); }
        void OnCompleted() override {
            if (ended) return;
            ended = true;
            // Reaching 0 while the outer stream is still open does not end anything, since the
            // next value may start another inner stream.
            if (--sink->active == 0 && sink->outerDone) sink->EmitCompleted();
        }

    private:
        std::shared_ptr<SelectManySink> sink;
        bool ended = false;
    };

    std::function<Observable<U>(const T&)> selector;
    std::size_t active = 0;
    bool outerDone = false;
};

template <class T, class U>
class SelectManySource final : public Observable<U>::Source {
public:
    SelectManySource(Observable<T> from, std::function<Observable<U>(const T&)> s) : upstream(std::move(from)), selector(std::move(s)) {}
    Subscription Subscribe(const ObserverPtr<U>& observer) override {
        // The selector is copied into each sink, so the source can serve any number of
        // subscriptions.
        auto sink = std::make_shared<SelectManySink<T, U>>(observer, selector);
        sink->SetUpstream(upstream.Subscribe(ObserverPtr<T>(sink)));
        return HandleOf(std::static_pointer_cast<SinkBase<U>>(sink));
    }

private:
    Observable<T> upstream;
    std::function<Observable<U>(const T&)> selector;
};

template <class T, class U>
class TakeUntilSink final : public OperatorSink<T, T> {
public:
    using OperatorSink<T, T>::OperatorSink;
    // Follows the rule of SetUpstream: when the other stream already ended the sink during its
    // Subscribe, the handle is disposed on arrival.
    void SetOther(Subscription s) {
        other = std::move(s);
        if (this->done) other.Dispose();
    }
    void OnNext(const T& value) override { this->EmitNext(value); }

    // Listens to the stopping stream. Its first value completes the sink and its error is passed
    // on as the sink's own.
    class Other final : public Observer<U> {
    public:
        explicit Other(std::shared_ptr<TakeUntilSink> s) : sink(std::move(s)) {}
        void OnNext(const U&) override { sink->EmitCompleted(); }
        void OnError(std::exception_ptr error) override { sink->EmitError(std::move(error)); }
        // A stopping stream that completes without a value does not stop anything, and the
        // upstream continues.
        void OnCompleted() override {}

    private:
        std::shared_ptr<TakeUntilSink> sink;
    };

protected:
    // Whichever side ends the sink, both subscriptions are released, so the other one does not
    // keep running.
    void ReleaseUpstream() override {
        this->upstream.Dispose();
        other.Dispose();
    }

private:
    Subscription other;
};

template <class T, class U>
class TakeUntilSource final : public Observable<T>::Source {
public:
    TakeUntilSource(Observable<T> from, Observable<U> until) : upstream(std::move(from)), other(std::move(until)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        using Sink = TakeUntilSink<T, U>;
        auto sink = std::make_shared<Sink>(observer);
        // The stopping stream is subscribed first. If it replays a value at once, the sink
        // completes before any upstream value gets through, and the next line skips the upstream
        // altogether.
        sink->SetOther(other.Subscribe(ObserverPtr<U>(std::make_shared<typename Sink::Other>(sink))));
        if (!sink->done) sink->SetUpstream(upstream.Subscribe(ObserverPtr<T>(sink)));
        return HandleOf(sink);
    }

private:
    Observable<T> upstream;
    Observable<U> other;
};

// Share: the subscribers sit in a subject; the first one connects it to the upstream,
// the last one to leave disconnects it.
template <class T>
class ShareState final : public Observable<T>::Source, public std::enable_shared_from_this<ShareState<T>> {
public:
    explicit ShareState(Observable<T> from) : upstream(std::move(from)), subject(std::make_shared<SubjectState<T>>()) {}

    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        if (subject->IsStopped()) return subject->Subscribe(observer);  // the end, at once
        // The subscriber joins the subject before the upstream is connected, so it receives what a
        // synchronous source sends during the connection. Later subscribers get only what follows.
        Subscription inner = subject->Subscribe(observer);
        ++refCount;
        auto handle = std::make_shared<Handle>(this->weak_from_this(), std::move(inner));
        if (!connected) {
            // Set before subscribing, because the upstream may end during the call. Disconnect
            // then sets it back to false, and the handle that comes back is disposed below instead
            // of being stored.
            connected = true;
            Subscription c = upstream.Subscribe(ObserverPtr<T>(std::make_shared<Forwarder>(this->shared_from_this())));
            if (connected) connection = std::move(c);
            else c.Dispose();
        }
        return Subscription(handle);
    }

private:
    // The single observer the upstream sees. It owns the shared state, so the upstream keeps the
    // state alive while connected, whereas subscribers' handles refer to it weakly.
    class Forwarder final : public Observer<T> {
    public:
        explicit Forwarder(std::shared_ptr<ShareState> s) : state(std::move(s)) {}
        void OnNext(const T& value) override { state->subject->Next(value); }
        void OnError(std::exception_ptr error) override {
            // Disconnecting comes first, so the upstream is already released when the subscribers'
            // handlers run.
            state->Disconnect();
            state->subject->Error(std::move(error));
        }
        void OnCompleted() override {
            state->Disconnect();
            state->subject->Completed();
        }

    private:
        std::shared_ptr<ShareState> state;
    };

    class Handle final : public engine::IDisposable {
    public:
        Handle(std::weak_ptr<ShareState> s, Subscription in) : state(std::move(s)), inner(std::move(in)) {}
        bool IsDisposed() const override { return left || inner.IsDisposed(); }
        void Dispose() override {
            if (left) return;
            // Makes each handle lower the count at most once, however often it is disposed.
            left = true;
            inner.Dispose();
            if (auto s = state.lock())
                if (--s->refCount == 0) s->Disconnect();
        }

    private:
        std::weak_ptr<ShareState> state;
        Subscription inner;
        bool left = false;
    };

    void Disconnect() {
        connected = false;
        // The field is emptied before the disposal, so a nested Disconnect finds an empty handle.
        Subscription c = std::exchange(connection, Subscription());
        c.Dispose();
    }

    Observable<T> upstream;
    std::shared_ptr<SubjectState<T>> subject;
    Subscription connection;
    int refCount = 0;
    bool connected = false;
};

// Adds no sink: the observer goes straight to the upstream. The action runs once per subscription,
// and if it throws, the upstream is not subscribed and the exception leaves Subscribe.
template <class T>
class DoOnSubscribeSource final : public Observable<T>::Source {
public:
    DoOnSubscribeSource(Observable<T> from, std::function<void()> a) : upstream(std::move(from)), action(std::move(a)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        action();
        return upstream.Subscribe(observer);
    }

private:
    Observable<T> upstream;
    std::function<void()> action;
};

// ---- Factories --------------------------------------------------------------------------

template <class T>
class CreateSink final : public OperatorSink<T, T> {
public:
    using OperatorSink<T, T>::OperatorSink;
    void OnNext(const T& value) override { this->EmitNext(value); }
};

template <class T>
class CreateSource final : public Observable<T>::Source {
public:
    explicit CreateSource(std::function<Subscription(const ObserverPtr<T>&)> f) : subscribe(std::move(f)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        auto sink = std::make_shared<CreateSink<T>>(observer);
        // The user function may send values or finish before it returns. SetUpstream then disposes
        // the returned subscription immediately.
        sink->SetUpstream(subscribe(ObserverPtr<T>(sink)));
        // The function may keep the observer; the handle must not keep it alive.
        return HandleOf(sink);
    }

private:
    std::function<Subscription(const ObserverPtr<T>&)> subscribe;
};

// Serves both Return and Empty: without a value only the completion is sent. Everything happens
// inside Subscribe, so there is nothing left to dispose and the handle is empty.
template <class T>
class ReturnSource final : public Observable<T>::Source {
public:
    explicit ReturnSource(std::optional<T> v) : value(std::move(v)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        if (value) observer->OnNext(*value);
        observer->OnCompleted();
        return {};
    }

private:
    std::optional<T> value;
};

template <class T>
class NeverSource final : public Observable<T>::Source {
public:
    // The observer is not kept, so a chain of sinks above it is freed as soon as Subscribe has
    // returned.
    Subscription Subscribe(const ObserverPtr<T>&) override { return {}; }
};

template <class T>
class ThrowSource final : public Observable<T>::Source {
public:
    explicit ThrowSource(std::exception_ptr e) : error(std::move(e)) {}
    Subscription Subscribe(const ObserverPtr<T>& observer) override {
        observer->OnError(error);
        return {};
    }

private:
    std::exception_ptr error;
};

}  // namespace detail

// ---- Observable members -------------------------------------------------------------------

template <class T>
Subscription Observable<T>::Subscribe(const ObserverPtr<T>& observer) const {
    // A missing source is reported by throwing to the caller, not through the observer's OnError.
    if (!source) throw InvalidOperationError("rx: Subscribe on an empty Observable");
    return source->Subscribe(observer);
}

// The constraint sends anything that converts to an observer pointer to the overload above. The
// LambdaObserver made here relies on it, as this template would otherwise match its pointer
// exactly.
template <class T>
template <class OnNext>
    requires(!std::is_convertible_v<OnNext, ObserverPtr<T>>)
Subscription Observable<T>::Subscribe(OnNext&& onNext) const {
    return Subscribe(std::make_shared<detail::LambdaObserver<T>>(detail::NextHandler<T>(std::forward<OnNext>(onNext)),
                                                                 nullptr, nullptr));
}

// The second handler is recognised by what it accepts, and one that could serve as both is taken
// as the error handler. If it turns out to be the completion handler, errors are rethrown by
// LambdaObserver for want of an error handler.
template <class T>
template <class OnNext, class Second>
Subscription Observable<T>::Subscribe(OnNext&& onNext, Second&& second) const {
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;
    if constexpr (std::is_invocable_v<Second&, std::exception_ptr>) {
        onError = std::forward<Second>(second);
    } else {
        static_assert(std::is_invocable_v<Second&>, "the second handler takes an std::exception_ptr or nothing");
        onCompleted = std::forward<Second>(second);
    }
    return Subscribe(std::make_shared<detail::LambdaObserver<T>>(detail::NextHandler<T>(std::forward<OnNext>(onNext)),
                                                                 std::move(onError), std::move(onCompleted)));
}

template <class T>
template <class OnNext, class OnError, class OnCompleted>
Subscription Observable<T>::Subscribe(OnNext&& onNext, OnError&& onError, OnCompleted&& onCompleted) const {
    return Subscribe(std::make_shared<detail::LambdaObserver<T>>(
        detail::NextHandler<T>(std::forward<OnNext>(onNext)), std::function<void(std::exception_ptr)>(std::forward<OnError>(onError)),
        std::function<void()>(std::forward<OnCompleted>(onCompleted))));
}

template <class T>
Observable<T> Observable<T>::Where(std::function<bool(const T&)> predicate) const {
    // The lambda keeps the predicate and copies it into a new sink for every subscription.
    return detail::Lift<T>(*this, [predicate = std::move(predicate)](const ObserverPtr<T>& to) {
        return std::make_shared<detail::WhereSink<T>>(to, predicate);
    });
}

// The result type is decayed, so a selector that returns a const reference yields a stream of
// plain values, each copied from what it refers to.
template <class T>
template <class F>
    requires std::invocable<F&, const T&>
Observable<std::decay_t<std::invoke_result_t<F&, const T&>>> Observable<T>::Select(F selector) const {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    std::function<U(const T&)> f(std::move(selector));
    return detail::Lift<U>(*this, [f = std::move(f)](const ObserverPtr<U>& to) {
        return std::make_shared<detail::SelectSink<T, U>>(to, f);
    });
}

template <class T>
template <class F>
    requires std::invocable<F&, const T&>
Observable<typename detail::ObservableValue<std::invoke_result_t<F&, const T&>>::Type> Observable<T>::SelectMany(F selector) const {
    using U = typename detail::ObservableValue<std::invoke_result_t<F&, const T&>>::Type;
    return Observable<U>(std::make_shared<detail::SelectManySource<T, U>>(*this, std::function<Observable<U>(const T&)>(std::move(selector))));
}

// Subscribes to the same stream once more for every upstream value, so three values lead to three
// subscriptions of `other`.
template <class T>
template <class U>
Observable<U> Observable<T>::SelectMany(Observable<U> other) const {
    return SelectMany([other = std::move(other)](const T&) { return other; });
}

template <class T>
Observable<T> Observable<T>::Take(int count) const {
    // Completes at once without touching the upstream. TakeSink could not do this, because it
    // completes only when a value brings its count down to 0.
    if (count <= 0) return Empty<T>();
    return detail::Lift<T>(*this, [count](const ObserverPtr<T>& to) { return std::make_shared<detail::TakeSink<T>>(to, count); });
}

template <class T>
Observable<T> Observable<T>::TakeWhile(std::function<bool(const T&)> predicate) const {
    return detail::Lift<T>(*this, [predicate = std::move(predicate)](const ObserverPtr<T>& to) {
        return std::make_shared<detail::TakeWhileSink<T>>(to, predicate);
    });
}

template <class T>
template <class U>
Observable<T> Observable<T>::TakeUntil(Observable<U> other) const {
    return Observable<T>(std::make_shared<detail::TakeUntilSource<T, U>>(*this, std::move(other)));
}

template <class T>
Observable<T> Observable<T>::First() const {
    return detail::Lift<T>(*this, [](const ObserverPtr<T>& to) { return std::make_shared<detail::FirstSink<T>>(to); });
}

template <class T>
Observable<T> Observable<T>::First(std::function<bool(const T&)> predicate) const {
    // Ends with the error of First() when the sequence completes and no value satisfied the
    // predicate.
    return Where(std::move(predicate)).First();
}

template <class T>
Observable<T> Observable<T>::DistinctUntilChanged() const {
    return detail::Lift<T>(*this, [](const ObserverPtr<T>& to) { return std::make_shared<detail::DistinctSink<T>>(to); });
}

template <class T>
Observable<std::vector<T>> Observable<T>::Buffer(int count) const {
    // Checked when the operator is applied, not on subscribing. The sink converts the count to an
    // unsigned size, where a negative number would become a huge one.
    if (count < 1) throw ArgumentError("rx: Buffer needs a count of at least 1");
    return detail::Lift<std::vector<T>>(*this, [count](const ObserverPtr<std::vector<T>>& to) {
        return std::make_shared<detail::BufferSink<T>>(to, count);
    });
}

template <class T>
Observable<T> Observable<T>::Do(std::function<void(const T&)> onNext) const {
    return Do(std::move(onNext), nullptr, nullptr);
}

template <class T>
Observable<T> Observable<T>::Do(std::function<void(const T&)> onNext, std::function<void(std::exception_ptr)> onError,
                                std::function<void()> onCompleted) const {
    return detail::Lift<T>(*this, [n = std::move(onNext), e = std::move(onError), c = std::move(onCompleted)](const ObserverPtr<T>& to) {
        return std::make_shared<detail::DoSink<T>>(to, n, e, c);
    });
}

template <class T>
Observable<T> Observable<T>::DoOnSubscribe(std::function<void()> action) const {
    return Observable<T>(std::make_shared<detail::DoOnSubscribeSource<T>>(*this, std::move(action)));
}

template <class T>
Observable<T> Observable<T>::ThrottleFirst(engine::Micros duration, TimeKind kind) const {
    return detail::Lift<T>(*this, [duration, kind](const ObserverPtr<T>& to) {
        return std::make_shared<detail::ThrottleFirstSink<T>>(to, duration, kind);
    });
}

template <class T>
Observable<T> Observable<T>::Delay(engine::Micros duration, TimeKind kind) const {
    // A negative duration becomes 0. Even then the notifications go through the frame queue and
    // are not delivered inside the upstream's call.
    typename detail::DelaySink<T>::Due due{false, 0, std::max(duration, engine::Micros{0}), kind};
    return detail::Lift<T>(*this, [due](const ObserverPtr<T>& to) { return std::make_shared<detail::DelaySink<T>>(to, due); });
}

template <class T>
Observable<T> Observable<T>::DelayFrame(int frames) const {
    // With nothing to wait for, the stream itself is returned, so notifications stay synchronous,
    // unlike Delay with a duration of 0.
    if (frames <= 0) return *this;
    typename detail::DelaySink<T>::Due due{true, frames, engine::Micros{0}, TimeKind::Scaled};
    return detail::Lift<T>(*this, [due](const ObserverPtr<T>& to) { return std::make_shared<detail::DelaySink<T>>(to, due); });
}

template <class T>
Observable<T> Observable<T>::Merge(Observable<T> other) const {
    // This stream comes first in the list and is subscribed before `other`. The qualification is
    // needed because the member hides the free function.
    return rx::Merge(std::vector<Observable<T>>{*this, std::move(other)});
}

template <class T>
Observable<T> Observable<T>::Share() const {
    // Each call makes its own state with its own connection. To share one upstream subscription,
    // callers must keep and reuse the returned Observable.
    return Observable<T>(std::make_shared<detail::ShareState<T>>(*this));
}

template <class T>
Observable<Unit> Observable<T>::AsUnitObservable() const {
    return Select([](const T&) { return Unit{}; });
}

// ---- Factories ----------------------------------------------------------------------------

template <class T>
Observable<T> Return(T value) {
    return Observable<T>(std::make_shared<detail::ReturnSource<T>>(std::optional<T>(std::move(value))));
}

template <class T>
Observable<T> Empty() {
    // The missing value is what tells ReturnSource to send only the completion.
    return Observable<T>(std::make_shared<detail::ReturnSource<T>>(std::nullopt));
}

template <class T>
Observable<T> Never() {
    return Observable<T>(std::make_shared<detail::NeverSource<T>>());
}

template <class T>
Observable<T> Throw(std::exception_ptr error) {
    return Observable<T>(std::make_shared<detail::ThrowSource<T>>(std::move(error)));
}

template <class T>
Observable<T> Create(std::function<Subscription(const ObserverPtr<T>&)> subscribe) {
    return Observable<T>(std::make_shared<detail::CreateSource<T>>(std::move(subscribe)));
}

// Sources are subscribed in list order, and an empty list gives a stream that completes at once.
template <class T>
Observable<T> Merge(std::vector<Observable<T>> sources) {
    return Observable<T>(std::make_shared<detail::MergeSource<T>>(std::move(sources)));
}

}  // namespace rx
