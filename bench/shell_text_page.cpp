// Text layout: a 1,000-paragraph page of mixed scripts (Hebrew, Arabic, Hindi, Chinese,
// Japanese, emoji and Latin), laid out cold (shaping caches emptied), with every paragraph
// different, and in a steady frame where nothing changed; a word without spaces growing by
// 10× (the line breaker must stay linear); the glyph cache's memory after drawing a screen
// of the page.
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "shell/Renderer.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/text/GlyphCache.h"
#include "ui/text/Paragraph.h"
#include "ui/text/Shaping.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int PARAGRAPHS = 1000;
constexpr float WIDTH = 1000, SIZE = 32;
constexpr const char* SAMPLE =
    "עברית: שלום עולם. العربية: مرحبا بالعالم. हिन्दी: नमस्ते दुनिया। 中文：你好，世界。日本語：こんにちは。🦊🎉 "
    "And a sentence of Latin text, so that the page reads as a guide in several languages does.";

std::string Page(bool numbered) {
    std::string page;
    for (int i = 0; i < PARAGRAPHS; ++i) {
        if (i) page += '\n';
        if (numbered) page += std::to_string(i) + ". ";
        page += SAMPLE;
    }
    return page;
}

ui::TextLayout LayOut(const std::string& page) {
    ui::TextSpan span;
    span.text = page;
    span.size = SIZE;
    ui::TextSettings settings;
    settings.wrapWidth = WIDTH;
    return ui::LayoutText({span}, settings);
}

void ClearCaches() {
    ui::text::ClearParagraphCache();
    ui::text::ClearShapingCache();
}

void BM_MixedPageLayoutCold(benchmark::State& state) {
    const std::string page = Page(false);
    LayOut(page);  // faces opened once per process, not part of a layout
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearCaches();
        state.ResumeTiming();
        lines = LayOut(page).lines.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_MixedPageLayoutCold)->Unit(benchmark::kMillisecond);

void BM_MixedPageLayoutEveryParagraphDifferent(benchmark::State& state) {
    const std::string page = Page(true);
    LayOut(page);
    for (auto _ : state) {
        state.PauseTiming();
        ClearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(LayOut(page).lines.size());
    }
}
BENCHMARK(BM_MixedPageLayoutEveryParagraphDifferent)->Unit(benchmark::kMillisecond);

// A frame of the page as a label on a canvas when nothing changed: the frame loop with its
// layout pass, and the label's layout as the draw list asks for it.
void BM_MixedPageLayoutUnchanged(benchmark::State& state) {
    engine::ManualClock clock;
    engine::Engine engine(engine::EngineOptions{.clock = &clock});
    ui::Screen::SetSize(1080, 1920);
    engine::SceneObject* canvas = ui::CreateUiObject("Canvas");
    canvas->AddComponent<ui::Canvas>();
    engine::SceneObject* o = ui::CreateUiObject("Page", canvas->GetTransform());
    ui::RectOf(o)->SizeDelta({WIDTH, 1000});
    auto* label = o->AddComponent<ui::Label>();
    label->FontSize(SIZE);
    label->Text(Page(false));
    clock.Advance(engine::Micros{16'666});
    engine.RunFrame();
    std::size_t shapedBefore = ui::text::GetShapingStats().shaped;
    for (auto _ : state) {
        clock.Advance(engine::Micros{16'666});
        engine.RunFrame();
        benchmark::DoNotOptimize(label->Layout().lines.size());
    }
    state.counters["reshaped"] = static_cast<double>(ui::text::GetShapingStats().shaped - shapedBefore);
}
BENCHMARK(BM_MixedPageLayoutUnchanged)->Unit(benchmark::kMicrosecond);

void BM_WordWithoutSpaces(benchmark::State& state) {
    const std::string word(static_cast<std::size_t>(state.range(0)), 'x');
    ui::TextSpan span;
    span.text = word;
    span.size = 20;
    ui::TextSettings settings;
    settings.wrapWidth = 300;
    for (auto _ : state) {
        state.PauseTiming();
        ClearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ui::LayoutText({span}, settings).lines.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WordWithoutSpaces)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

// Drawing the first screen of the page at 540 × 960: glyphs rasterised once, then kept.
void BM_MixedPageDrawn(benchmark::State& state) {
    engine::ManualClock clock;
    engine::Engine engine(engine::EngineOptions{.clock = &clock});
    ui::Screen::SetSize(540, 960);
    engine::SceneObject* canvas = ui::CreateUiObject("Canvas");
    canvas->AddComponent<ui::Canvas>();
    engine::SceneObject* o = ui::CreateUiObject("Page", canvas->GetTransform());
    ui::RectOf(o)->SizeDelta({WIDTH, 1900});
    auto* label = o->AddComponent<ui::Label>();
    label->FontSize(SIZE);
    std::string screen;
    for (int i = 0; i < 12; ++i) screen += std::string(i ? "\n" : "") + SAMPLE;
    label->Text(screen);
    shell::Renderer renderer(540, 960);
    ui::DrawList list;
    ui::text::GlyphCache::Clear();
    for (auto _ : state) {
        clock.Advance(engine::Micros{16'666});
        engine.RunFrame();
        list.Clear();
        ui::BuildDrawList(list);
        renderer.Draw(list);
    }
    auto stats = ui::text::GlyphCache::GetStats();
    state.counters["glyphs"] = static_cast<double>(stats.glyphs);
    state.counters["glyphCacheKiB"] = static_cast<double>(stats.bytes) / 1024.0;
    state.counters["paragraphCacheKiB"] = static_cast<double>(ui::text::ParagraphCacheBytes()) / 1024.0;
}
BENCHMARK(BM_MixedPageDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
