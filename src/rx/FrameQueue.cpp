/*
 * Keeps one process-wide list of per-frame work and runs it from an Update phase hook. Schedule
 * appends to the list and installs the hook if the current engine run has none yet. Each tick
 * walks the list in order, sweeps out what has ended and lets the remaining items ask for the
 * frames they need. Now reads from the same object because real time is held still while a tick
 * runs.
 */
#include "rx/FrameQueue.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "rx/Errors.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace rx::detail {

class FrameQueue {
public:
    static FrameQueue& Instance() {
        static FrameQueue queue;
        return queue;
    }

    void Add(std::shared_ptr<FrameWork> work) {
        // Install comes first: it throws when no engine runs, before the item is touched, and it
        // empties the list on a new engine run, which would drop an item added earlier.
        Install();
        work->scheduledFrame = engine::Time::FrameCount();
        work->Demand();
        items.push_back(std::move(work));
    }

    engine::Micros Now(TimeKind kind) const {
        switch (kind) {
            case TimeKind::Scaled: return engine::Time::Now();
            case TimeKind::Unscaled: return engine::Time::UnscaledNow();
            // One reading serves the whole walk, so items see the same time however long earlier
            // ones take.
            case TimeKind::Real: return ticking ? tickReal : engine::Time::RealTimeSinceStart();
        }
        return engine::Time::Now();
    }

private:
    void Install() {
        engine::Engine* running = engine::Engine::TryCurrent();
        if (!running) throw InvalidOperationError("rx: timers and per-frame streams need a running engine");
        if (installedRun == engine::Engine::RunId()) return;
        // Work of an earlier run belongs to objects that are gone; drop it unrun.
        std::vector<std::shared_ptr<FrameWork>> stale = std::move(items);
        items.clear();
        // Set before `stale` is destroyed at the end of the function, so a destructor that
        // schedules work returns at the check above.
        installedRun = engine::Engine::RunId();
        // The queue is a process-wide static, so `this` outlives every engine and its hooks.
        running->AddPhaseHook(engine::FramePhase::Update, [this] { Tick(); });
    }

    void Tick() {
        if (installedRun != engine::Engine::RunId()) return;
        const std::int64_t frame = engine::Time::FrameCount();
        tickReal = engine::Time::RealTimeSinceStart();
        ticking = true;
        // Items added while the tick runs wait for the next frame (they are past `count`).
        const std::size_t count = items.size();
        bool finishedAny = false;
        for (std::size_t i = 0; i < count; ++i) {
            FrameWork* work = items[i].get();  // the vector may grow; the item stays put
            if (work->cancelled) {
                finishedAny = true;
                continue;
            }
            // An item scheduled in frame 7 is skipped by the tick of frame 7 (7 >= 7) and first
            // runs in frame 8.
            if (work->scheduledFrame >= frame) continue;
            try {
                if (!work->Tick()) work->cancelled = true;
            } catch (const std::exception& e) {
                work->cancelled = true;
                engine::Log(engine::LogType::Exception, e.what(), "at rx frame work");
            } catch (...) {
                work->cancelled = true;
                engine::Log(engine::LogType::Exception, "unknown failure", "at rx frame work");
            }
            // Read after the call, so an item cancelled during its own Tick counts even if it
            // returned true.
            finishedAny = finishedAny || work->cancelled;
        }
        ticking = false;
        if (finishedAny) {
            // Moved out first: destroying an item may release observers that schedule more.
            std::vector<std::shared_ptr<FrameWork>> done;
            auto keep = std::stable_partition(items.begin(), items.end(),
                                              [](const std::shared_ptr<FrameWork>& w) { return !w->cancelled; });
            done.assign(std::make_move_iterator(keep), std::make_move_iterator(items.end()));
            items.erase(keep, items.end());
        }
        for (const auto& work : items)
            if (!work->cancelled) work->Demand();
    }

    std::vector<std::shared_ptr<FrameWork>> items;
    std::uint64_t installedRun = 0;
    engine::Micros tickReal{0};
    bool ticking = false;
};

void FrameWork::Demand() const { engine::FrameDemand::NextFrame(); }

engine::TimeBase BaseOf(TimeKind kind) {
    switch (kind) {
        case TimeKind::Scaled: return engine::TimeBase::Scaled;
        case TimeKind::Unscaled: return engine::TimeBase::Unscaled;
        case TimeKind::Real: return engine::TimeBase::Real;
    }
    return engine::TimeBase::Scaled;
}

void Schedule(std::shared_ptr<FrameWork> work) { FrameQueue::Instance().Add(std::move(work)); }

engine::Micros Now(TimeKind kind) { return FrameQueue::Instance().Now(kind); }

std::int64_t FrameNow() { return engine::Time::FrameCount(); }

}  // namespace rx::detail
