// The worst frame while the item view fills a 500-block page (descriptions, notices,
// pictures, videos without a clip), headless, with the shipped widget templates: the time
// reported per iteration is the longest single frame of that fill, from the show to the
// relayout after the last block. Each iteration is a fresh run, so the widgets are made as
// they fill (the pools start with the authored preload only).
#include "ScreenScene.h"

#include "app/Holders/ItemView.h"
#include "engine/Device.h"
#include "flow/GameEvents.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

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

void BM_WorstFrameWhileA500BlockPageFills(benchmark::State& state) {
    engine::Device::OverrideLocale("de_DE");  // extended content on: every kind of block
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PageScene>();
        state.ResumeTiming();

        ContentWizard::Instance()->Stack().push(scene->page);
        flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
        double worst = 0;
        auto start = std::chrono::steady_clock::now();
        scene->holder->OnStartShow();
        worst = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const engine::Micros tick = std::chrono::milliseconds(AppSettings::DelayInstantiateContentPrefabsInMS());
        int frames = 0;
        while ((scene->holder->PendingPage() || frames < 3) && frames < BLOCKS * 4) {
            worst = std::max(worst, scene->Frame(tick));
            if (!scene->holder->PendingPage()) ++frames;  // the relayout and the last fits follow
            else frames = 0;
        }
        state.SetIterationTime(worst);
        if (scene->holder->Descriptions().size() != BLOCKS / 5 * 2) state.SkipWithError("the page did not fill");

        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    engine::Device::OverrideLocale(std::nullopt);
}
BENCHMARK(BM_WorstFrameWhileA500BlockPageFills)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
