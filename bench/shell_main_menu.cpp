// One steady headless frame of the shipped main menu at 540 × 960, rendering included: the
// frame loop (input, update, layout), the draw list, and drawing it into the picture. The
// scene runs for a simulated second first, so that start-up work is over and the menu shows.
#include "app/Registration.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "shell/Renderer.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr int WIDTH = 540, HEIGHT = 960;

std::filesystem::path ShippedResources() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "resources"; }

void BM_MainMenuFrame(benchmark::State& state) {
    engine::ManualClock clock;
    engine::Engine engine(engine::EngineOptions{.clock = &clock, .resourcesDirectory = ShippedResources()});
    ui::Screen::SetSize(WIDTH, HEIGHT);
    Vellor::LoadApplicationScene();
    shell::Renderer renderer(WIDTH, HEIGHT);
    ui::DrawList list;
    auto frame = [&] {
        clock.Advance(engine::Micros{16'666});
        engine.RunFrame();
        list.Clear();
        ui::BuildDrawList(list);
        renderer.Draw(list);
    };
    for (int i = 0; i < 60; ++i) frame();
    for (auto _ : state) frame();
    state.counters["commands"] = static_cast<double>(renderer.LastStats().commands);
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
