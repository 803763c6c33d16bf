// The catalogue's derived lists and lookups on a large generated catalogue.
//
//   BM_DeriveSectionsAndPages/N  the section and page lists (with their indexes) of a
//                                catalogue of N items (1k to 1M), of which many are listed by
//                                several sections; goal: at most 100 ms at 100,000, and each
//                                10× more items costing about 10× (n log n), not 100×
//   BM_GetItemByID/N             one lookup by id on that catalogue (sections first, then
//                                pages); goal: at most 100 ns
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

constexpr int ROOT_COUNT = 100;
constexpr int SHARED_PER_SECTION = 3;  // pages listed again by a random other section

struct Catalogue {
    engine::ManualClock clock;
    std::unique_ptr<engine::Engine> engine;
    std::vector<engine::Ref<Item>> roots;
    std::vector<std::string> ids;

    explicit Catalogue(int itemCount) {
        const int sectionCount = itemCount / 10;  // ROOT_COUNT of them at the root
        engine::EngineOptions options;
        options.clock = &clock;
        engine = std::make_unique<engine::Engine>(options);
        std::mt19937 random(7);
        std::vector<SectionItem*> sections;
        std::vector<ContentItem*> pages;
        // Ids in shuffled order, so that the sort has work to do.
        std::vector<int> numbers(itemCount);
        for (int i = 0; i < itemCount; ++i) numbers[i] = i;
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int i = 0; i < itemCount; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "item-%06d", numbers[i]);
            Item* item;
            if (i < sectionCount) item = sections.emplace_back(engine->New<SectionItem>());
            else item = pages.emplace_back(engine->New<ContentItem>());
            item->Id = id;
            ids.push_back(id);
        }
        // A tree of sections (each lists the next ones, breadth first), the pages spread over
        // them, and shared entries: pages listed again by other sections.
        std::vector<std::vector<engine::Ref<Item>>> children(sectionCount);
        for (int s = ROOT_COUNT; s < sectionCount; ++s) children[(s - ROOT_COUNT) / 10].emplace_back(sections[s]);
        for (std::size_t p = 0; p < pages.size(); ++p) children[p % sectionCount].emplace_back(pages[p]);
        std::uniform_int_distribution<std::size_t> anyPage(0, pages.size() - 1);
        for (int s = 0; s < sectionCount; ++s)
            for (int k = 0; k < SHARED_PER_SECTION; ++k) children[s].emplace_back(pages[anyPage(random)]);
        for (int s = 0; s < sectionCount; ++s) sections[s]->FillingItems(std::move(children[s]));
        for (int s = 0; s < ROOT_COUNT; ++s) roots.emplace_back(sections[s]);
        for (int p = 0; p < 50; ++p) roots.emplace_back(pages[p * 7]);  // a few pages at the root too
    }
};

// One catalogue at a time: a million items is a large share of the machine's memory.
Catalogue& Shared(int items) {
    static std::unique_ptr<Catalogue> catalogue;
    static int made = 0;
    if (made != items) {
        catalogue.reset();
        catalogue = std::make_unique<Catalogue>(items);
        made = items;
    }
    return *catalogue;
}

void BM_DeriveSectionsAndPages(benchmark::State& state) {
    Catalogue& c = Shared(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        AppSettings settings;  // fresh caches each time
        settings.rootItems = c.roots;
        found = settings.SectionItems().size() + settings.ContentItems().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(found);
    state.SetLabel("goal <= 100 ms at 100k, x10 per 10x");
}
BENCHMARK(BM_DeriveSectionsAndPages)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetItemByID(benchmark::State& state) {
    Catalogue& c = Shared(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_GetItemByID)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kNanosecond);

}  // namespace
