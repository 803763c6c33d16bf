// Costs of the reactive layer's hot paths: one value through subject -> Where -> Select ->
// subscriber, and scheduling then firing many timers in one frame.
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

void SubjectWhereSelectSubscriber(benchmark::State& state) {
    rx::Subject<int> subject;
    long long sum = 0;
    // An even value such as 4 passes the filter, becomes 12 and is added to sum; an odd one would
    // stop at Where and skip the later stages.
    rx::Subscription s = subject.Where([](const int& v) { return (v & 1) == 0; })
                             .Select([](const int& v) { return v * 3; })
                             .Subscribe([&sum](const int& v) { sum += v; });
    int i = 0;
    for (auto _ : state) {
        subject.OnNext(i);
        i += 2;  // every value passes the filter
    }
    // Uses the sum, so the compiler cannot drop the additions as dead work.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SubjectWhereSelectSubscriber);

void ScheduleAndFireTimers(benchmark::State& state) {
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    engine::Engine run(options);
    // Runs before the timed loop, so the cost of the engine's first frame stays out of the result.
    run.RunFrame();
    const int count = static_cast<int>(state.range(0));
    long long fired = 0;
    for (auto _ : state) {
        // The returned subscriptions are discarded, and the count check below relies on the timers
        // firing all the same.
        for (int i = 0; i < count; ++i) rx::Timer(10ms).Subscribe([&fired](std::int64_t) { ++fired; });
        // Advances by exactly the timers' delay, so this one frame has to fire the whole batch and
        // none carry over into the next iteration.
        clock.Advance(10ms);
        run.RunFrame();
    }
    // With 10000 timers and 50 iterations, fired must be 500000; a lost or late timer turns the
    // run into an error.
    if (fired != static_cast<long long>(count) * state.iterations()) state.SkipWithError("timers did not all fire");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ScheduleAndFireTimers)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
