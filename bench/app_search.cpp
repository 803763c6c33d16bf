// Search over a large guide: building the index for N pages (as a start without a cached
// index pays it, on a worker) and queries on it as a reader types them.
#include "app/Contents/SearchIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Vellor::Contents::SearchDocument;
using Vellor::Contents::SearchIndex;

// A vocabulary of 20,000 made-up words used with Zipf-like frequencies, as words are in
// real text: a few very common, most rare.
const std::vector<std::string>& Vocabulary() {
    static const std::vector<std::string> words = [] {
        const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "zel", "dra",
                                         "pin", "cor", "mar", "est", "ul", "gan", "bri", "tho", "qua", "fen"};
        std::vector<std::string> out;
        for (int i = 0; out.size() < 20000; ++i) {
            std::string w;
            for (int n = i; ; n /= 20) {
                w += syllables[n % 20];
                if (n < 20) break;
            }
            if (w.size() >= 3) out.push_back(w);
        }
        return out;
    }();
    return words;
}

std::vector<SearchDocument> Pages(int count) {
    std::vector<SearchDocument> docs;
    docs.reserve(static_cast<std::size_t>(count));
    std::uint32_t seed = 7;
    const auto& vocabulary = Vocabulary();
    auto word = [&] {
        seed = seed * 1664525u + 1013904223u;
        const double u = static_cast<double>(seed >> 8) / 16777216.0;
        // Zipf-like: rank ~ N^u, so rank 1 is drawn far more often than rank 10,000.
        const auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(vocabulary.size()), u)) - 1;
        return vocabulary[std::min(rank, vocabulary.size() - 1)];
    };
    for (int i = 0; i < count; ++i) {
        SearchDocument d;
        d.id = "page-" + std::to_string(i);
        d.title = word() + " " + word() + " " + std::to_string(i);
        d.path = "Section " + std::to_string(i / 100);
        for (int w = 0; w < 80; ++w) d.text += word() + (w % 12 == 11 ? ". " : " ");
        docs.push_back(std::move(d));
    }
    return docs;
}

void BM_BuildIndex(benchmark::State& state) {
    const auto docs = Pages(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SearchIndex::Open({}, docs));
    state.counters["pages"] = static_cast<double>(docs.size());
}
BENCHMARK(BM_BuildIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prefixes as they are typed, common and rare words, several words, a phrase, nothing.
const char* const QUERIES[] = {"ka", "kal", "kalo", "lo mi", "\"ka lo\"", "zelpin", "dracor estul",
                               "section 42", "quafen", "xyzzy"};

// One query of the set on an index of 100,000 pages; the median of the set and its worst
// are the figures to read.
void BM_Query(benchmark::State& state) {
    static const auto index = SearchIndex::Open({}, Pages(100000));
    const char* query = QUERIES[state.range(0)];
    for (auto _ : state) {
        auto hits = index->Query(query, 50);
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(query);
}
BENCHMARK(BM_Query)->DenseRange(0, std::size(QUERIES) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
