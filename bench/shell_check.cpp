// `vellor check` on a guide of N pages in N/100 sections (1k, 10k), each page a description,
// a notice and one of ten shared pictures: the whole check as an author waits for it — the
// engine, the templates, the settings and catalogue with every problem recorded, the
// reachability walk, the pictures' headers and the scene built. The same guide written as
// Markdown pages, a folder per section (BM_CheckMarkdownGuide).
#include "shell/Check.h"
#include "shell/Png.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

enum class Written { Yaml, Markdown };

std::filesystem::path MakeGuide(int pages, Written written = Written::Yaml) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vellor-bench-check-" + std::to_string(getpid()) + "-" + std::to_string(pages));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Catalogue");
    std::filesystem::create_directories(dir / "Pictures");
    for (int p = 0; p < 10; ++p)
        shell::WritePng(dir / ("Pictures/p" + std::to_string(p) + ".png"), shell::Pixels{32, 32, std::vector<shell::Rgba>(32 * 32, {10, 20, 30, 255})});
    const int sections = std::max(1, pages / 100);
    std::ofstream settings(dir / "AppSettings.yaml");
    settings << "catalogue: [" << (written == Written::Markdown ? "pages" : "Catalogue/Big") << "]\nrootItems: [";
    for (int s = 0; s < sections; ++s) settings << (s ? ", " : "") << "s" << s;
    settings << "]\nprefabAppButton: VelButton\nprefabDescription: VelDescription\nprefabNotice: VelNotice\nprefabPicture: VelPicture\n";
    if (written == Written::Markdown) {
        for (int p = 0; p < pages; ++p) {
            std::filesystem::path page = dir / "pages" / ("s" + std::to_string(p % sections)) / ("p" + std::to_string(p) + ".md");
            std::filesystem::create_directories(page.parent_path());
            std::ofstream(page) << "---\ntitle: Page " << p << "\n---\nThe text of page " << p << ".\n\n> A notice.\n\n![](Pictures/p"
                                << p % 10 << ")\n";
        }
        return dir;
    }
    std::ofstream catalogue(dir / "Catalogue/Big.yaml");
    catalogue << "sections:\n";
    for (int s = 0; s < sections; ++s) {
        catalogue << "  - {id: s" << s << ", title: Section " << s << ", fillingItems: [";
        for (int p = s; p < pages; p += sections) catalogue << (p == s ? "" : ", ") << "p" << p;
        catalogue << "]}\n";
    }
    catalogue << "pages:\n";
    for (int p = 0; p < pages; ++p)
        catalogue << "  - id: p" << p << "\n    title: Page " << p << "\n    info:\n      - description: The text of page " << p
                  << ".\n      - notice: A notice.\n      - picture: Pictures/p" << p % 10 << "\n";
    return dir;
}

void BM_CheckGuide(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    std::filesystem::path dir = MakeGuide(pages);
    std::size_t found = 0;
    for (auto _ : state) found = shell::CheckGuide(dir).size();
    if (found != 0) state.SkipWithError("the generated guide should check clean");
    state.counters["pages"] = pages;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CheckGuide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckMarkdownGuide(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    std::filesystem::path dir = MakeGuide(pages, Written::Markdown);
    std::size_t found = 0;
    for (auto _ : state) found = shell::CheckGuide(dir).size();
    if (found != 0) state.SkipWithError("the generated guide should check clean");
    state.counters["pages"] = pages;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CheckMarkdownGuide)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
