// A headless frame of a scene with 2,000 visible elements, rendering included, at 540 × 960:
// the frame loop (input, update, layout), the draw list, and drawing it into the picture.
// Half the elements are plain rectangles, a quarter sprites, a quarter labels.
#include "engine/Assets.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "shell/Renderer.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int WIDTH = 540, HEIGHT = 960;

void BuildGrid(int count) {
    engine::SceneObject* canvas = ui::CreateUiObject("Canvas");
    canvas->AddComponent<ui::Canvas>();  // 1080 × 1920 units: half a pixel each
    std::vector<engine::Color32> pixels(16 * 16);
    for (int i = 0; i < 256; ++i) pixels[i] = {static_cast<std::uint8_t>(i), 128, static_cast<std::uint8_t>(255 - i), 255};
    auto* texture = engine::Engine::Current().New<engine::Texture2D>(16, 16, pixels);
    auto* sprite = engine::Engine::Current().New<engine::Sprite>(texture, engine::Rect{0, 0, 16, 16});
    const int columns = 40;
    const int rows = (count + columns - 1) / columns;
    const float cellW = 1080.0f / columns, cellH = 1920.0f / rows;
    for (int i = 0; i < count; ++i) {
        engine::SceneObject* o = ui::CreateUiObject("Cell" + std::to_string(i), canvas->GetTransform());
        auto* rt = ui::RectOf(o);
        rt->AnchorMin({0, 0});
        rt->AnchorMax({0, 0});
        rt->Pivot({0, 0});
        rt->AnchoredPosition({(i % columns) * cellW, (i / columns) * cellH});
        rt->SizeDelta({cellW - 2, cellH - 2});
        switch (i % 4) {
            case 0:
            case 1:
                o->AddComponent<ui::Image>()->Color({0.2f + 0.001f * (i % 500), 0.4f, 0.6f, i % 8 == 0 ? 0.5f : 1.0f});
                break;
            case 2:
                o->AddComponent<ui::Image>()->Sprite(sprite);
                break;
            case 3: {
                auto* label = o->AddComponent<ui::Label>();
                label->FontSize(18);
                label->Text(std::to_string(i));
                break;
            }
        }
    }
}

void HeadlessFrameWithRendering(benchmark::State& state) {
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    engine::Engine engine(options);
    ui::Screen::SetSize(WIDTH, HEIGHT);
    BuildGrid(static_cast<int>(state.range(0)));
    shell::Renderer renderer(WIDTH, HEIGHT);
    ui::DrawList list;
    auto frame = [&] {
        clock.Advance(engine::Micros{16'666});
        engine.RunFrame();
        list.Clear();
        ui::BuildDrawList(list);
        renderer.Draw(list);
    };
    frame();  // first layout, uploads and text renders
    for (auto _ : state) frame();
    state.counters["commands"] = static_cast<double>(renderer.LastStats().commands);
}
BENCHMARK(HeadlessFrameWithRendering)->Arg(2000)->Unit(benchmark::kMillisecond);

// The parts of the frame on their own: the engine's frame, the draw list, the drawing.
void FrameParts(benchmark::State& state) {
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    engine::Engine engine(options);
    ui::Screen::SetSize(WIDTH, HEIGHT);
    BuildGrid(2000);
    shell::Renderer renderer(WIDTH, HEIGHT);
    ui::DrawList list;
    engine.RunFrame();
    ui::BuildDrawList(list);
    renderer.Draw(list);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                clock.Advance(engine::Micros{16'666});
                engine.RunFrame();
                break;
            case 1:
                list.Clear();
                ui::BuildDrawList(list);
                break;
            default:
                renderer.Draw(list);
        }
    }
}
BENCHMARK(FrameParts)->ArgName("part")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Drawing one kind of command of the same frame: 0 rects, 1 sprites, 3 text runs (2, raw
// textures, has none: it measures the clear alone).
void DrawKind(benchmark::State& state) {
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    engine::Engine engine(options);
    ui::Screen::SetSize(WIDTH, HEIGHT);
    BuildGrid(2000);
    shell::Renderer renderer(WIDTH, HEIGHT);
    ui::DrawList all, list;
    engine.RunFrame();
    ui::BuildDrawList(all);
    for (auto& c : all.Commands()) if (c.kind == state.range(0)) list.Add(c);
    renderer.Draw(list);
    for (auto _ : state) renderer.Draw(list);
    state.counters["commands"] = static_cast<double>(list.Commands().size());
}
BENCHMARK(DrawKind)->ArgName("kind")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
