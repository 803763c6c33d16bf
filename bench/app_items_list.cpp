// The items list screen with a section of many children, headless, with the shipped button
// template, at 60 frames a second on a manual clock.
//
//   BM_ItemsListComplete/N   from the show until the filling has ended and the whole list can
//                            be scrolled: the time a person waits (each frame lasts its 1/60 s
//                            or the work it does, whichever is longer); counters: first_row_ms
//                            (until the first button shows), worst_frame_ms, buttons (made)
//   BM_ItemsListDrag/N       the worst frame while a finger drags the completed list upwards,
//                            a fast swipe after another (1200 units in 12 frames, then let go)
#include "ScreenScene.h"

#include "app/Holders/ItemsListView.h"
#include "engine/Input.h"
#include "flow/GameEvents.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace std::chrono_literals;
using Vellor::Contents::ContentItem;
using Vellor::Contents::SectionItem;

constexpr engine::Micros FRAME{16667};
constexpr double FRAME_S = 1.0 / 60;

struct ListScene : bench::ScreenScene {
    Vellor::Holders::HolderItemsList* holder = nullptr;
    ui::ScrollView* scroll = nullptr;
    SectionItem* section = nullptr;

    explicit ListScene(int children) {
        engine::SceneObject* column = ScrollColumn(24, {40, 40, 40, 60});
        holder = column->AddComponent<Vellor::Holders::HolderItemsList>();
        scroll = column->GetTransform()->Parent()->Owner()->GetComponent<ui::ScrollView>();
        std::vector<engine::Ref<Vellor::Contents::Item>> items;
        for (int i = 0; i < children; ++i) {
            auto* page = running->New<ContentItem>();
            page->Id = "page-" + std::to_string(i);
            page->Title = "Page " + std::to_string(i) + " of the long section";
            items.emplace_back(page);
        }
        section = running->New<SectionItem>();
        section->Id = "long";
        section->FillingItems(std::move(items));
        for (int i = 0; i < 60; ++i) Frame(FRAME);  // the authored preload is done
    }

    struct Fill {
        double complete = 0, firstRow = -1, worst = 0;
    };
    // Shows the section and runs frames until the filling has ended (and two more frames).
    Fill Show() {
        Fill fill;
        ContentWizard::Instance()->Stack().push(section);
        flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
        auto start = std::chrono::steady_clock::now();
        holder->OnStartShow();
        holder->OnFinishShow();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fill.worst = elapsed;
        int after = 0;
        for (long frames = 0; after < 2 && frames < 2'000'000; ++frames) {
            double took = Frame(FRAME);
            fill.worst = std::max(fill.worst, took);
            elapsed += std::max(took, FRAME_S);
            if (fill.firstRow < 0 && !holder->Buttons().empty()) fill.firstRow = elapsed;
            if (!holder->PendingSection()) ++after;
        }
        fill.complete = elapsed;
        return fill;
    }
};

void BM_ItemsListComplete(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ListScene::Fill fill;
    std::size_t buttons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<ListScene>(n);
        state.ResumeTiming();
        fill = scene->Show();
        buttons = scene->holder->Buttons().size();
        state.SetIterationTime(fill.complete);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["first_row_ms"] = fill.firstRow * 1000;
    state.counters["worst_frame_ms"] = fill.worst * 1000;
    state.counters["buttons"] = static_cast<double>(buttons);
    state.SetLabel("goal: first rows <= 100 ms, whole list at once");
}
BENCHMARK(BM_ItemsListComplete)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ItemsListDrag(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto scene = std::make_unique<ListScene>(n);
    scene->Show();
    double worst = 0;
    for (auto _ : state) {
        const engine::Vector2 from{540, 400};
        engine::InputFeed::Pointer(engine::PointerAction::Down, from);
        double took = scene->Frame(FRAME);
        for (int step = 1; step <= 12; ++step) {
            engine::InputFeed::Pointer(engine::PointerAction::Move, {from.x, from.y + 100.0f * step});
            took = std::max(took, scene->Frame(FRAME));
        }
        engine::InputFeed::Pointer(engine::PointerAction::Up, {from.x, from.y + 1200});
        for (int coast = 0; coast < 6; ++coast) took = std::max(took, scene->Frame(FRAME));
        worst = std::max(worst, took);
        state.SetIterationTime(took);
    }
    if (scene->scroll->VerticalNormalizedPosition() >= 1) state.SkipWithError("the list did not scroll");
    state.counters["worst_frame_ms"] = worst * 1000;
    state.SetLabel("goal: worst frame <= 4 ms");
}
BENCHMARK(BM_ItemsListDrag)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
