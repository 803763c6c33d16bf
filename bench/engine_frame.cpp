// Frame-loop cost per component per frame, with components whose update does nothing.
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

#include <benchmark/benchmark.h>

namespace {

struct Empty : engine::Component {
    void OnUpdate() override {}
    void OnLateUpdate() override {}
};

void FramePerComponent(benchmark::State& state) {
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    engine::Engine engine(options);
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) {
        // Ten components per object, objects ten to a parent: a shallow, realistic tree.
        static engine::SceneObject* parent = nullptr;
        if (i % 100 == 0) parent = engine::SceneObject::Create("group");
        static engine::SceneObject* object = nullptr;
        if (i % 10 == 0) object = engine::SceneObject::Create("object", parent->GetTransform());
        object->AddComponent<Empty>();
    }
    engine.RunFrame();  // start hooks
    for (auto _ : state) {
        clock.Advance(std::chrono::milliseconds(16));
        engine.RunFrame();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FramePerComponent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
