// The catalogue's derived lists and lookups on a large generated catalogue.
//
//   BM_DeriveSectionsAndPages  the section and page lists (with their indexes) of a catalogue
//                              of 100,000 items, of which many are listed by several sections;
//                              goal: at most 100 ms
//   BM_GetItemByID             one lookup by id on that catalogue (sections first, then pages);
//                              goal: at most 100 ns
#include "app/AppSettings.h"
#include "engine/Clock.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

constexpr int ITEM_COUNT = 100000;
constexpr int SECTION_COUNT = 10000;
constexpr int ROOT_COUNT = 100;
constexpr int SHARED_PER_SECTION = 3;  // pages listed again by a random other section

struct Catalogue {
    engine::ManualClock clock;
    std::unique_ptr<engine::Engine> engine;
    std::vector<engine::Ref<Item>> roots;
    std::vector<std::string> ids;

    Catalogue() {
        engine::EngineOptions options;
        options.clock = &clock;
        engine = std::make_unique<engine::Engine>(options);
        std::mt19937 random(7);
        std::vector<SectionItem*> sections;
        std::vector<ContentItem*> pages;
        // Ids in shuffled order, so that the sort has work to do.
        std::vector<int> numbers(ITEM_COUNT);
        for (int i = 0; i < ITEM_COUNT; ++i) numbers[i] = i;
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int i = 0; i < ITEM_COUNT; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "item-%06d", numbers[i]);
            Item* item;
            if (i < SECTION_COUNT) item = sections.emplace_back(engine->New<SectionItem>());
            else item = pages.emplace_back(engine->New<ContentItem>());
            item->Id = id;
            ids.push_back(id);
        }
        // A tree of sections (each lists the next ones, breadth first), the pages spread over
        // them, and shared entries: pages listed again by other sections.
        std::vector<std::vector<engine::Ref<Item>>> children(SECTION_COUNT);
        for (int s = ROOT_COUNT; s < SECTION_COUNT; ++s) children[(s - ROOT_COUNT) / 10].emplace_back(sections[s]);
        for (std::size_t p = 0; p < pages.size(); ++p) children[p % SECTION_COUNT].emplace_back(pages[p]);
        std::uniform_int_distribution<std::size_t> anyPage(0, pages.size() - 1);
        for (int s = 0; s < SECTION_COUNT; ++s)
            for (int k = 0; k < SHARED_PER_SECTION; ++k) children[s].emplace_back(pages[anyPage(random)]);
        for (int s = 0; s < SECTION_COUNT; ++s) sections[s]->FillingItems(std::move(children[s]));
        for (int s = 0; s < ROOT_COUNT; ++s) roots.emplace_back(sections[s]);
        for (int p = 0; p < 50; ++p) roots.emplace_back(pages[p * 7]);  // a few pages at the root too
    }
};

Catalogue& Shared() {
    static Catalogue catalogue;
    return catalogue;
}

void BM_DeriveSectionsAndPages(benchmark::State& state) {
    Catalogue& c = Shared();
    std::size_t found = 0;
    for (auto _ : state) {
        AppSettings settings;  // fresh caches each time
        settings.rootItems = c.roots;
        found = settings.SectionItems().size() + settings.ContentItems().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(found);
    state.SetLabel("goal <= 100 ms");
}
BENCHMARK(BM_DeriveSectionsAndPages)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GetItemByID(benchmark::State& state) {
    Catalogue& c = Shared();
    auto* settings = c.engine->New<AppSettings>();
    settings->rootItems = c.roots;
    AppSettings::UseInstance(settings);
    AppSettings::GetItemByID("warm-up");  // derives the lists once
    std::mt19937 random(11);
    std::vector<const std::string*> queries;
    for (int i = 0; i < 4096; ++i) queries.push_back(&c.ids[random() % c.ids.size()]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppSettings::GetItemByID(*queries[i++ & 4095]));
    }
    state.SetLabel("goal <= 100 ns");
}
BENCHMARK(BM_GetItemByID)->Unit(benchmark::kNanosecond);

}  // namespace
