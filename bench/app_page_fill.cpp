// The item view filling a 500-block page (descriptions, notices, pictures, videos without a
// clip), headless, with the shipped widget templates, each frame's draw list built. The
// worst-frame bench reports the longest single frame of that fill, from the show to the
// relayout after the last block; the until-complete bench the time until the page is there. Each iteration is a fresh run, so the widgets are made as
// they fill (the pools start with the authored preload only).
#include "ScreenScene.h"

#include "app/Holders/ItemView.h"
#include "engine/Device.h"
#include "flow/GameEvents.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Vellor::Contents::ContentItem;

constexpr int BLOCKS = 500;

// One run of the engine with the item view on a scroll view and a page of BLOCKS blocks.
struct PageScene : bench::ScreenScene {
    Vellor::Holders::HolderItemView* holder = nullptr;
    ContentItem* page = nullptr;

    PageScene() {
        holder = ScrollColumn(30, {40, 40, 40, 40})->AddComponent<Vellor::Holders::HolderItemView>();

        auto* texture = running->New<engine::Texture2D>(1000, 500);
        auto* sprite = running->New<engine::Sprite>(texture, engine::Rect{0, 0, 1000, 500});
        page = running->New<ContentItem>();
        for (int i = 0; i < BLOCKS; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 5) {
                case 0:
                case 2:
                    page->info.push_back(std::make_shared<ContentItem::Description>(
                        "Block " + n + ": a paragraph of the guide that wraps over two or three lines of the "
                                       "column, as the descriptions of a real page do."));
                    break;
                case 1: page->info.push_back(std::make_shared<ContentItem::Notice>("Notice " + n + ": tap a picture to zoom it.")); break;
                case 3: page->info.push_back(std::make_shared<ContentItem::Picture>(sprite)); break;
                default: page->info.push_back(std::make_shared<ContentItem::Video>(nullptr)); break;
            }
        }
        // Let the authored preload finish before the page is opened.
        for (int i = 0; i < 40; ++i) Frame(10ms);
    }
};

struct Fill {
    double worst = 0, complete = 0;
    int firstScreenFrames = -1;
};

// Shows the page and runs frames of `step` until the filling has ended and the relayout and
// the last fits have followed. `complete` counts each frame as max(step, its work).
Fill ShowPage(PageScene& scene, engine::Micros step) {
    Fill fill;
    ContentWizard::Instance()->Stack().push(scene.page);
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    auto start = std::chrono::steady_clock::now();
    scene.holder->OnStartShow();
    fill.worst = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fill.complete = fill.worst;
    const double stepS = std::chrono::duration<double>(step).count();
    const engine::Rect view = ui::RectOf(scene.holder->GetTransform()->Parent()->Owner())->WorldRect();
    int after = 0;
    for (int frames = 1; after < 3 && frames < BLOCKS * 4; ++frames) {
        const double took = scene.Frame(step);
        fill.worst = std::max(fill.worst, took);
        fill.complete += std::max(took, stepS);
        if (fill.firstScreenFrames < 0) {
            // The first screen is there once a block reaches the viewport's bottom edge.
            for (engine::Transform* child : scene.holder->GetTransform()->Children())
                if (child->Owner()->ActiveSelf() && ui::RectOf(child->Owner())->WorldRect().y <= view.y) {
                    fill.firstScreenFrames = frames;
                    break;
                }
        }
        after = scene.holder->PendingPage() ? 0 : after + 1;
    }
    if (scene.holder->Descriptions().size() != BLOCKS / 5 * 2) fill.worst = -1;
    return fill;
}

void BM_WorstFrameWhileA500BlockPageFills(benchmark::State& state) {
    engine::Device::OverrideLocale("de_DE");  // extended content on: every kind of block
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PageScene>();
        state.ResumeTiming();
        Fill fill = ShowPage(*scene, std::chrono::milliseconds(AppSettings::DelayInstantiateContentPrefabsInMS()));
        if (fill.worst < 0) state.SkipWithError("the page did not fill");
        state.SetIterationTime(fill.worst);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    engine::Device::OverrideLocale(std::nullopt);
}
BENCHMARK(BM_WorstFrameWhileA500BlockPageFills)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The same page at 60 frames a second, each frame drawn: the time until every block is there
// and laid out, as a person waits for it; counters: the frames until the first screen is
// full, the worst frame.
void BM_A500BlockPageUntilComplete(benchmark::State& state) {
    engine::Device::OverrideLocale("de_DE");
    Fill fill;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PageScene>();
        state.ResumeTiming();
        fill = ShowPage(*scene, engine::Micros{16667});
        if (fill.worst < 0) state.SkipWithError("the page did not fill");
        state.SetIterationTime(fill.complete);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["first_screen_frames"] = fill.firstScreenFrames;
    state.counters["worst_frame_ms"] = fill.worst * 1000;
    state.SetLabel("goal: complete <= 500 ms");
    engine::Device::OverrideLocale(std::nullopt);
}
BENCHMARK(BM_A500BlockPageUntilComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The filled page when the window changes size: the frame after the resize lays out the
// whole column again (every text re-wrapped to the new width) and builds its draw list, as
// a window pays it before it shows the new size. The sizes alternate between upright and
// wide, so each frame has a new width; counters: the median and the worst of those frames.
void BM_RelayoutOfA500BlockPageAfterAResize(benchmark::State& state) {
    engine::Device::OverrideLocale("de_DE");
    auto scene = std::make_unique<PageScene>();
    if (ShowPage(*scene, engine::Micros{16667}).worst < 0) state.SkipWithError("the page did not fill");
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1920, 1080}, {1080, 1920}, {1280, 800}, {800, 1280}};
    std::vector<double> frames;
    std::size_t next = 0;
    float lastWidth = ui::RectOf(scene->holder->Owner())->WorldRect().width;
    for (auto _ : state) {
        const auto size = sizes[next++ % std::size(sizes)];
        ui::Screen::SetSize(size.width, size.height);
        const double took = scene->Frame(engine::Micros{16667});
        // The column follows the window, or nothing was measured.
        const float width = ui::RectOf(scene->holder->Owner())->WorldRect().width;
        if (std::abs(width - lastWidth) < 1) state.SkipWithError("the page kept its width after a resize");
        lastWidth = width;
        frames.push_back(took);
        state.SetIterationTime(took);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2] * 1000;
        state.counters["worst_ms"] = frames.back() * 1000;
    }
    state.SetLabel("goal: <= 2 ms");
    scene.reset();
    ui::Screen::SetSize(1080, 1920);
    engine::Device::OverrideLocale(std::nullopt);
}
BENCHMARK(BM_RelayoutOfA500BlockPageAfterAResize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
