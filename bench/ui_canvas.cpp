// Canvas costs: a layout pass over a long column, hit testing over many elements, and a long
// recycling list scrolled from top to bottom.
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/ListView.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

struct Run {
    engine::ManualClock clock;
    std::unique_ptr<engine::Engine> engine;
    engine::SceneObject* canvas = nullptr;
    Run() {
        engine::EngineOptions options;
        options.clock = &clock;
        engine = std::make_unique<engine::Engine>(options);
        ui::Screen::SetSize(1080, 1920);
        canvas = ui::CreateUiObject("Canvas");
        canvas->AddComponent<ui::Canvas>();
    }
    void Frame() {
        clock.Advance(std::chrono::milliseconds(16));
        engine->RunFrame();
    }
};

// A column along the top of `parent`, full width, as high as a fitter makes it, stacking its
// children with a vertical group.
ui::VerticalLayoutGroup* TopColumn(engine::SceneObject* parent, float spacing) {
    auto* column = ui::CreateUiObject("Content", parent->GetTransform());
    auto* rt = ui::RectOf(column);
    rt->AnchorMin({0, 1});
    rt->AnchorMax({1, 1});
    rt->Pivot({0.5f, 1});
    rt->SizeDelta({0, 0});
    auto* group = column->AddComponent<ui::VerticalLayoutGroup>();
    group->Spacing(spacing);
    column->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    return group;
}

// A content column of blocks (an image each, every tenth a two-line label), stacked by a
// vertical group and sized by a fitter: what an item page holds.
void LayoutColumnOfBlocks(benchmark::State& state) {
    Run run;
    auto* group = TopColumn(run.canvas, 10);
    group->Padding({20, 20, 20, 20});
    engine::SceneObject* column = group->Owner();
    auto* rt = ui::RectOf(column);
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) {
        auto* block = ui::CreateUiObject("Block" + std::to_string(i), column->GetTransform());
        ui::RectOf(block)->SizeDelta({100, 80 + static_cast<float>(i % 7) * 10});
        block->AddComponent<ui::Image>();
        if (i % 10 == 0) block->AddComponent<ui::Label>()->Text("A block with a line of text\nand a second one");
    }
    run.Frame();
    float height = rt->Height();
    for (auto _ : state) {
        // What a screen does after filling its column: the group off and on, one pass.
        group->Enabled(false);
        group->Enabled(true);
        benchmark::DoNotOptimize(ui::LayoutRebuilder::RunPass());
    }
    if (rt->Height() != height || height <= 0) state.SkipWithError("the column did not lay out");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(LayoutColumnOfBlocks)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A grid of image buttons covering the screen, clicked at random points.
void HitTestManyElements(benchmark::State& state) {
    Run run;
    const auto count = state.range(0);
    const int columns = 50;
    const int rows = static_cast<int>((count + columns - 1) / columns);
    const float w = 1080.0f / columns, h = 1920.0f / static_cast<float>(rows);
    auto* panel = ui::CreateUiObject("Panel", run.canvas->GetTransform());
    auto* prt = ui::RectOf(panel);
    prt->AnchorMin({0, 0});
    prt->AnchorMax({1, 1});
    prt->SizeDelta({0, 0});
    for (std::int64_t i = 0; i < count; ++i) {
        auto* cell = ui::CreateUiObject("Cell", panel->GetTransform());
        auto* rt = ui::RectOf(cell);
        rt->AnchorMin({0, 0});
        rt->AnchorMax({0, 0});
        rt->Pivot({0, 0});
        rt->SizeDelta({w - 1, h - 1});
        rt->AnchoredPosition({static_cast<float>(i % columns) * w, static_cast<float>(i / columns) * h});
        cell->AddComponent<ui::Image>();
        cell->AddComponent<ui::Button>();
    }
    run.Frame();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
    std::int64_t found = 0;
    for (auto _ : state) {
        ui::Graphic* g = ui::EventSystem::HitTest({x(random), y(random)});
        found += g != nullptr;
        benchmark::DoNotOptimize(g);
    }
    if (found == 0) state.SkipWithError("no element was hit");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HitTestManyElements)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Hit testing as a frame pays for it: the content of a masked scroll view (a column of
// blocks, each an image with a label and an icon, as a long page holds) moved by one unit, as
// a drag or inertia moves it every frame, then one hit test, which rebuilds the snapshot.
// Goal: at most 20 µs.
void HitTestFreshSnapshotOfAScrolledColumn(benchmark::State& state) {
    Run run;
    auto* view = ui::CreateUiObject("Scroll", run.canvas->GetTransform());
    auto* vrt = ui::RectOf(view);
    vrt->AnchorMin({0, 0});
    vrt->AnchorMax({1, 1});
    vrt->OffsetMin({0, 200});
    vrt->OffsetMax({0, 0});
    view->AddComponent<ui::Image>();
    view->AddComponent<ui::Mask>();
    auto* group = TopColumn(view, 30);
    group->ChildControlHeight(false);
    group->ChildForceExpandHeight(false);
    engine::SceneObject* content = group->Owner();
    auto* crt = ui::RectOf(content);
    const auto count = state.range(0);
    for (std::int64_t i = 0; i < count; ++i) {
        auto* block = ui::CreateUiObject("Block" + std::to_string(i), content->GetTransform());
        ui::RectOf(block)->SizeDelta({0, 200});
        block->AddComponent<ui::Image>();
        block->AddComponent<ui::Button>();
        auto* text = ui::CreateUiObject("Text", block->GetTransform());
        ui::RectOf(text)->AnchorMin({0, 0});
        ui::RectOf(text)->AnchorMax({1, 1});
        ui::RectOf(text)->SizeDelta({-40, -40});
        text->AddComponent<ui::Label>()->Text("Block " + std::to_string(i));
        auto* icon = ui::CreateUiObject("Icon", block->GetTransform());
        ui::RectOf(icon)->SizeDelta({100, 100});
        icon->AddComponent<ui::Image>();
    }
    run.Frame();
    crt->AnchoredPosition({0, 5000});  // a screen in the middle of the column
    run.Frame();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, 1080), y(200, 1920);
    std::int64_t found = 0;
    float shift = 0;
    for (auto _ : state) {
        shift = shift > 0 ? 0 : 1;
        crt->AnchoredPosition({0, 5000 + shift});
        ui::Graphic* g = ui::EventSystem::HitTest({x(random), y(random)});
        found += g != nullptr;
        benchmark::DoNotOptimize(g);
    }
    if (found == 0) state.SkipWithError("no element was hit");
    state.SetLabel("goal <= 20 us");
}
BENCHMARK(HitTestFreshSnapshotOfAScrolledColumn)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A list of 10,000 rows scrolled from the top to the bottom, 40 units a frame.
void ScrollLongList(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    int made = 0, visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        auto* view = ui::CreateUiObject("List", run.canvas->GetTransform());
        ui::RectOf(view)->SizeDelta({1000, 1500});
        view->AddComponent<ui::Mask>();
        auto* scroll = view->AddComponent<ui::ScrollView>();
        scroll->Horizontal(false);
        scroll->Inertia(false);
        auto* content = ui::RectOf(ui::CreateUiObject("Content", view->GetTransform()));
        content->AnchorMin({0, 1});
        content->AnchorMax({1, 1});
        content->Pivot({0.5f, 1});
        content->SizeDelta({0, 0});
        scroll->Content(content);
        auto* list = view->AddComponent<ui::RecyclingListView>();
        auto* row = ui::CreateUiObject("Row", view->GetTransform());
        ui::RectOf(row)->SizeDelta({1000, 100});
        row->AddComponent<ui::Image>();
        row->AddComponent<ui::Label>();
        list->AddTemplate(row);
        list->InitListView(count, [](ui::RecyclingListView& v, int index) -> ui::ListRow* {
            ui::ListRow* r = v.NewListViewItem("Row");
            if (r) r->Owner()->GetComponent<ui::Label>()->Text("Message " + std::to_string(index));
            return r;
        });
        visible = list->ShownItemCount();
        state.ResumeTiming();
        while (scroll->VerticalNormalizedPosition() > 0) {
            content->AnchoredPosition({0, content->AnchoredPosition().y + 40});
            run.Frame();
        }
        made = list->RowsMade();
        state.PauseTiming();
        run.engine.reset();
        state.ResumeTiming();
    }
    // 15 rows fill the view; 16 show while it is between rows.
    if (made > visible + 2) state.SkipWithError("the list made more rows than it shows");
    state.counters["rows_made"] = made;
    state.counters["rows_visible_at_start"] = visible;
}
BENCHMARK(ScrollLongList)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
