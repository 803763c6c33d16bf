/*
 * Turns clock times and frame counts into integer streams that fire from the frame queue. The
 * public functions build a source object that holds just the settings; each Subscribe then makes
 * its own work item, fixes its start from the clock or frame reading at that moment, and schedules
 * it. A work item's Tick returns true to stay scheduled and false once it has ended. Dispose just
 * sets a flag, so Tick looks at it again after calling the subscriber.
 */
#include "rx/Timers.h"

#include <algorithm>

namespace rx {

namespace detail {

// An unset reference counts as gone too, so ValueWatch and its source test `bound` first;
// otherwise a stream with no lifetime object would complete at once.
bool LifetimeGone(const engine::Ref<engine::Object>& lifetime) {
    const engine::Object* o = lifetime.Get();
    return !o || o->LifetimeEnded();
}

}  // namespace detail

namespace {

using detail::FrameWork;

class TimerWork final : public FrameWork, public engine::IDisposable {
public:
    TimerWork(ObserverPtr<std::int64_t> to, engine::Micros dueAt, engine::Micros every, bool repeat, TimeKind k)
        : observer(std::move(to)), due(dueAt), period(every), periodic(repeat), kind(k) {}

    bool IsDisposed() const override { return cancelled; }
    void Dispose() override { cancelled = true; }

    void Demand() const override {
        // A repeating timer without a positive period asks for the next frame even while its first
        // due time is still ahead; the others name their due time and clock.
        if (periodic && period <= engine::Micros{0}) engine::FrameDemand::NextFrame();
        else engine::FrameDemand::At(due, detail::BaseOf(kind));
    }

    bool Tick() override {
        const engine::Micros now = detail::Now(kind);
        if (now < due) return true;
        ObserverPtr<std::int64_t> to = observer;  // the subscriber may dispose itself while called
        // What the tick sets off may be watched: the next frame looks.
        engine::FrameDemand::NextFrame();
        to->OnNext(fired++);
        // The subscriber may have disposed the timer during OnNext; it must then get no completion
        // and no further tick.
        if (cancelled) return false;
        if (!periodic) {
            to->OnCompleted();
            return false;
        }
        if (period <= engine::Micros{0}) {
            due = now;  // every frame
        } else {
            // Steps to the first grid point after now. With due 100, period 100 and now 350: due
            // becomes 200, then (150 / 100 + 1) × 100 = 200 is added, giving 400. If now is
            // exactly 200, the + 1 moves due on to 300.
            due += period;
            if (due <= now) due += ((now - due) / period + 1) * period;
        }
        return true;
    }

private:
    ObserverPtr<std::int64_t> observer;
    engine::Micros due;
    engine::Micros period;
    bool periodic;
    TimeKind kind;
    std::int64_t fired = 0;
};

class TimerSource final : public Observable<std::int64_t>::Source {
public:
    TimerSource(engine::Micros d, engine::Micros p, bool repeat, TimeKind k)
        : dueTime(std::max(d, engine::Micros{0})), period(p), periodic(repeat), kind(k) {}

    Subscription Subscribe(const ObserverPtr<std::int64_t>& observer) override {
        auto work = std::make_shared<TimerWork>(observer, detail::Now(kind) + dueTime, period, periodic, kind);
        detail::Schedule(work);
        return detail::WeakHandle(work);
    }

private:
    engine::Micros dueTime;
    engine::Micros period;
    bool periodic;
    TimeKind kind;
};

// Frame-counted work: emits `value()` once in the tick of frame `target`, or in every tick.
class FrameWorkItem final : public FrameWork, public engine::IDisposable {
public:
    FrameWorkItem(ObserverPtr<std::int64_t> to, std::int64_t targetFrame, bool every)
        : observer(std::move(to)), target(targetFrame), everyFrame(every) {}

    bool IsDisposed() const override { return cancelled; }
    void Dispose() override { cancelled = true; }

    void Demand() const override {
        // An every-frame item asks for no frames itself and emits in whichever ones run; a counted
        // item needs the frames up to its target to happen.
        if (!everyFrame) engine::FrameDemand::NextFrame();
    }

    bool Tick() override {
        const std::int64_t frame = detail::FrameNow();
        ObserverPtr<std::int64_t> to = observer;
        if (everyFrame) {
            to->OnNext(frame);
            return !cancelled;
        }
        // Subscribed in frame 10 with 3 frames, the target is 13: ticks 11 and 12 wait, 13 emits.
        if (frame < target) return true;
        to->OnNext(0);
        if (!cancelled) to->OnCompleted();
        return false;
    }

private:
    ObserverPtr<std::int64_t> observer;
    std::int64_t target;
    bool everyFrame;
};

class FrameSource final : public Observable<std::int64_t>::Source {
public:
    FrameSource(int n, bool every) : frames(std::max(n, 1)), everyFrame(every) {}

    Subscription Subscribe(const ObserverPtr<std::int64_t>& observer) override {
        auto work = std::make_shared<FrameWorkItem>(observer, detail::FrameNow() + frames, everyFrame);
        detail::Schedule(work);
        return detail::WeakHandle(work);
    }

private:
    int frames;
    bool everyFrame;
};

}  // namespace

Observable<std::int64_t> Timer(engine::Micros dueTime, TimeKind kind) {
    return Observable<std::int64_t>(std::make_shared<TimerSource>(dueTime, engine::Micros{0}, false, kind));
}

Observable<std::int64_t> Timer(engine::Micros dueTime, engine::Micros period, TimeKind kind) {
    return Observable<std::int64_t>(std::make_shared<TimerSource>(dueTime, period, true, kind));
}

Observable<std::int64_t> Interval(engine::Micros period, TimeKind kind) { return Timer(period, period, kind); }

Observable<std::int64_t> TimerFrame(int frames) {
    return Observable<std::int64_t>(std::make_shared<FrameSource>(frames, false));
}

Observable<Unit> NextFrame() { return TimerFrame(1).AsUnitObservable(); }

Observable<std::int64_t> EveryUpdate() { return Observable<std::int64_t>(std::make_shared<FrameSource>(1, true)); }

}  // namespace rx
