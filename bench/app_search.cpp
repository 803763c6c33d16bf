// Search over a large guide: building the index for N pages (as a start without a cached
// index pays it, on a worker) and queries on it as a reader types them.
#include "app/Contents/SearchIndex.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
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
    std::int64_t memory = 0;
    for (auto _ : state) {
        auto index = SearchIndex::Open({}, docs);
        memory = index->MemoryUsed();
        benchmark::DoNotOptimize(index);
    }
    state.counters["pages"] = static_cast<double>(docs.size());
    // Kept in memory (a data directory that cannot be written), the whole index is held.
    state.counters["memory_MB"] = static_cast<double>(memory) / 1e6;
}
BENCHMARK(BM_BuildIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a reader types: a word letter by letter (common: most pages have it), several common
// words, a phrase, words of a few hundred pages and of a few dozen, a title word with a
// number, nothing that matches.
const std::vector<std::string>& Queries() {
    static const std::vector<std::string> queries = [] {
        const auto& v = Vocabulary();
        return std::vector<std::string>{"k", "ka", "kal", "kalo", "lo mi", "\"ka lo\"", "zelpin", "dracor estul",
                                        "section 42", "quafen", v[2000], v[15000], v[300] + " " + v[3000], "xyzzy"};
    }();
    return queries;
}

// The size of the index file FileIndex made.
std::uintmax_t fileBytes = 0;

// The index as a second start has it: built into a file once, then opened from it.
SearchIndex& FileIndex() {
    static const std::unique_ptr<SearchIndex> index = [] {
        const auto file = std::filesystem::temp_directory_path() / ("vellor-bench-search-" + std::to_string(::getpid()) + ".sqlite");
        const auto docs = Pages(100000);
        SearchIndex::Open(file, docs).reset();
        fileBytes = std::filesystem::file_size(file);
        auto reopened = SearchIndex::Open(file, docs);
        std::filesystem::remove(file);  // open files stay readable
        return reopened;
    }();
    return *index;
}

// One query of the set on the index of 100,000 pages.
void BM_Query(benchmark::State& state) {
    SearchIndex& index = FileIndex();
    const std::string& query = Queries()[static_cast<std::size_t>(state.range(0))];
    std::size_t found = 0;
    for (auto _ : state) {
        auto hits = index.Query(query, 50);
        found = hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(query);
    state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_Query)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// The whole set, each query timed on its own: the median of the queries' median times, the
// worst query's median, the slowest single run, and the memory SQLite holds for the open
// index afterwards (its file is not in memory: pages are read as queries need them).
void BM_QuerySet(benchmark::State& state) {
    SearchIndex& index = FileIndex();
    const auto& queries = Queries();
    std::vector<std::vector<double>> times(queries.size());
    for (auto _ : state) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const auto start = std::chrono::steady_clock::now();
            auto hits = index.Query(queries[q], 50);
            benchmark::DoNotOptimize(hits);
            times[q].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::vector<double> medians;
    double slowest = 0;
    for (const auto& t : times) {
        medians.push_back(median(t));
        for (double ms : t) slowest = std::max(slowest, ms);
    }
    state.counters["median_ms"] = median(medians);
    state.counters["worst_ms"] = *std::max_element(medians.begin(), medians.end());
    state.counters["slowest_run_ms"] = slowest;
    state.counters["index_memory_MB"] = static_cast<double>(index.MemoryUsed()) / 1e6;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
}
BENCHMARK(BM_QuerySet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
