/*
 * Gives the shell's tests a throwaway folder to run in, a stream they can read back and a search
 * for coloured pixels. The options from Headless point into the RunDirectory, which deletes its
 * folder when destroyed, so it must outlive the run that uses them.
 */
#include "ShellTestSupport.h"

#include "support/FrameFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vtest {

RunDirectory::RunDirectory(const std::string& script) : dir(MakeTempDirectory("vellor-shell")) {
    // The smallest resources a run accepts: a scene with nothing in it.
    std::filesystem::create_directories(dir / "resources/Scenes");
    std::ofstream(dir / "resources/Scenes/Main.yaml") << "objects: []\n";
    // With no script the file is not created, yet Headless still names it; a caller must write one
    // or reset the option.
    if (!script.empty()) WriteScript(script);
}

RunDirectory::~RunDirectory() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void RunDirectory::WriteScript(const std::string& text) const { std::ofstream(Script(), std::ios::binary) << text; }

shell::Options RunDirectory::Headless(int width, int height) const {
    shell::Options o;
    o.headless = true;
    o.resources = dir / "resources";
    o.dataDir = dir / "data";
    o.script = Script();
    o.width = width;
    o.height = height;
    return o;
}

CapturedStream::CapturedStream() : file(std::tmpfile()) {}
CapturedStream::~CapturedStream() {
    if (file) std::fclose(file);
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string CapturedStream::Text() {
    // Pushes out pending writes before the stream turns to reading from its start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

std::optional<shell::PixelBox> BoxOf(const shell::Pixels& p, const std::function<bool(shell::Rgba)>& match) {
    // An inside-out box: the first match sets all four edges, and maxX stays -1 without one.
    int minX = p.width, minY = p.height, maxX = -1, maxY = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (match(p.At(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return std::nullopt;
    // Both edges are inclusive: columns 10 to 12 give a width of 3.
    return shell::PixelBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

std::function<bool(shell::Rgba)> Near(shell::Rgba c, int tolerance) {
    return [c, tolerance](shell::Rgba p) {
        return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
    };
}

}  // namespace vtest
