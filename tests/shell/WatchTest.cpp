// `vellor --watch`: the folder watch settles bursts of changes, and a watched run shows an
// edit on the page that was open, shows a change that does not load over the guide that
// runs, and loads the mended guide. Real time is waited for in bounded steps: the changes
// come from the file system.
#include "shell/Watch.h"

#include "ProcessRunner.h"
#include "ShellTestSupport.h"
#include "shell/Starter.h"

#include <gmock/gmock.h>

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Makes the missing folders on the way and replaces the file's whole content. The stream is a
// temporary, so the file is closed, with its text handed to the system, before the function
// returns. A watch may still see several changes from one call.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Polls until the watch says settled or `limit` has passed; how long it took, or nothing.
std::optional<Clock::duration> UntilSettled(shell::GuideWatch& watch, Clock::duration limit) {
    // Time runs from this call, not from the last change, so a caller that writes first and then
    // calls measures how long the watch held back after the write.
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        // Asking takes the change with it: once this has said yes, a further call finds nothing
        // until something else changes. The burst test relies on that.
        if (watch.Settled(Clock::now())) return Clock::now() - start;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// `vellor --watch` on the guide with the directory's script, on a thread of its own (the test
// edits the guide meanwhile); `result` is set when it ends.
std::thread RunWatched(const vtest::RunDirectory& dir, const std::filesystem::path& guide, vtest::ProcessResult& result) {
    // `guide` is copied into the thread, but `dir` and `result` are references. Both must outlive
    // the thread, and `result` may be read only after join().
    return std::thread([&dir, guide, &result] {
        result = vtest::RunProcess({VELLOR_BINARY, "--headless", "--watch", "--ads", "none", "--resources", guide.string(),
                                    "--data-dir", (dir.Path() / "data").string(), "--script", dir.Script().string()},
                                   120s);
    });
}

// A call that returns nothing is evidence only if its limit is longer than WATCH_QUIET, since a
// shorter one would end before a change could settle. Keep the short limits here above that
// constant.
TEST(GuideWatch, ABurstOfChangesSettlesOnceAndEditorFilesDoNotCount) {
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    std::filesystem::create_directories(guide / "pages");
    shell::GuideWatch watch(guide);
    // The folders made before the watch began are no change.
    EXPECT_FALSE(UntilSettled(watch, 100ms));

    // Three writes in a row to one file stand for an editor's burst. The measured time starts
    // after the third, so reaching WATCH_QUIET shows that the quiet time is not counted from the
    // first.
    for (int i = 0; i < 3; ++i) Write(guide / "pages/a.md", "text " + std::to_string(i));
    auto took = UntilSettled(watch, 2s);
    ASSERT_TRUE(took);
    EXPECT_GE(*took, shell::WATCH_QUIET);
    EXPECT_FALSE(UntilSettled(watch, 100ms)) << "one burst, one change";

    // A folder made after the watch began is watched too.
    Write(guide / "pages/birds/robin.md", "new");
    EXPECT_TRUE(UntilSettled(watch, 2s));
    // The first change could have been noticed through the new folder's appearance in pages alone.
    // This second write touches nothing but a file inside it, so it settles only if the new folder
    // is watched itself.
    Write(guide / "pages/birds/robin.md", "again");
    EXPECT_TRUE(UntilSettled(watch, 2s));

    Write(guide / "pages/.robin.md.swp", "swap");
    Write(guide / "pages/robin.md~", "backup");
    EXPECT_FALSE(UntilSettled(watch, 200ms));
}

// A run writes to its data directory while it watches. If those files counted, the run would take
// its own writes for edits of the guide.
TEST(GuideWatch, TheDataDirectoryInsideTheGuideIsLeftOut) {
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    std::filesystem::create_directories(guide / "data/cache");
    shell::GuideWatch watch(guide, guide / "data");
    Write(guide / "data/preferences.sqlite", "written by the run");
    Write(guide / "data/cache/catalogue.bin", "written by the run");
    EXPECT_FALSE(UntilSettled(watch, 200ms));
    // Shows that the silence before came from the left-out directory and not from a watch that
    // reports nothing at all.
    Write(guide / "AppSettings.yaml", "an edit");
    EXPECT_TRUE(UntilSettled(watch, 2s));
}

// The script and this thread take turns: the script dumps readyN.json once it has seen a state,
// and the test makes the next edit when that file exists. The script then awaits the effect of
// that edit on screen.
TEST(VellorWatch, AnEditShowsOnTheOpenPageAndABrokenOneShowsItsErrorOverTheGuide) {
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    ASSERT_FALSE(shell::WriteStarterGuide(guide));
    const auto ready = [&](int n) { return dir.Path() / ("ready" + std::to_string(n) + ".json"); };
    dir.WriteScript(
        "wait 1500ms\n"
        "tap \"Birds\"\n"
        "wait 800ms\n"
        "tap \"The robin\"\n"
        "await visible \"A small bird with a red breast, often the first to sing in the morning.\" 5s\n"
        "dump " + ready(1).string() + "\n"
        "await visible \"A robin, edited.\" 20s\n"
        "expect title \"The robin — Vellor\"\n"
        "dump " + ready(2).string() + "\n"
        "await visible @WatchOverlay/Panel/Message 20s\n"
        "expect visible \"A robin, edited.\"\n"
        "dump " + ready(3).string() + "\n"
        "await visible \"A robin, mended.\" 20s\n"
        "expect hidden @WatchOverlay/Panel\n"
        "expect title \"The robin — Vellor\"\n"
        "quit\n");
    vtest::ProcessResult result;
    std::thread run = RunWatched(dir, guide, result);
    auto awaitFile = [&](const std::filesystem::path& file) {
        // The loop's step is the sleep, so the file is looked for at once and then about every 20
        // ms, for a minute at most.
        for (auto start = Clock::now(); Clock::now() - start < 60s; std::this_thread::sleep_for(20ms))
            if (std::filesystem::exists(file)) return true;
        return false;
    };
    const auto catalogue = guide / "Catalogue/Guide.yaml";
    std::string text;
    {
        std::ifstream in(catalogue);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Starts from the text read at the beginning, not from the file as it is now, so edits do not
    // pile up. `from` must occur in that text: otherwise find gives npos and replace throws.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string robin = "A small bird with a red breast, often the first to sing in the morning.";
    // A wait that fails skips the later edits but falls through to the join, and the script's own
    // awaits then run out.
    if (awaitFile(ready(1))) {
        Write(catalogue, edited(robin, "A robin, edited."));
        if (awaitFile(ready(2))) {
            // The offset is looked up in the unedited text but used on the edited one, so the list
            // must stand before the robin sentence, whose length has changed. 13 is the length of
            // "[robin, wren]". The sentence says "mended" already, so "edited" staying visible
            // proves that the old guide still runs.
            Write(catalogue, edited(robin, "A robin, mended.").replace(text.find("[robin, wren]"), 13, "[robin, nobody]"));
            if (awaitFile(ready(3))) Write(catalogue, edited(robin, "A robin, mended."));
        }
    }
    // Destroying a thread that was not joined ends the process, so no ASSERT may return between
    // the start of the run and this line. The join also makes `result` ready to read.
    run.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The position belongs to the starter guide's catalogue, so a change to that text can move it.
    EXPECT_THAT(result.err, ::testing::HasSubstr("Catalogue/Guide.yaml:8:27: error: no catalogue item with id 'nobody'"));
    EXPECT_THAT(result.err, ::testing::HasSubstr("vellor: the guide changed; shown again "));
}

// The page stays where it was scrolled to: its first lines stay out of sight after the reload.
TEST(VellorWatch, AReloadKeepsThePageScrolled) {
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    ASSERT_FALSE(shell::WriteStarterGuide(guide));
    std::string page = "---\ntitle: Long\n---\n";
    // Sixty paragraphs make the page longer than the window, so that the first is out of sight
    // once the script has pressed End.
    for (int i = 1; i <= 60; ++i) page += "Paragraph " + std::to_string(i) + ".\n\n";
    Write(guide / "pages/long.md", page);
    {
        std::ifstream in(guide / "Catalogue/Guide.yaml");
        std::string text(std::istreambuf_iterator<char>(in), {});
        // Puts the new page into the catalogue, before the run starts. 8 is the length of
        // "[how-to]".
        text.replace(text.find("[how-to]"), 8, "[long, how-to]");
        Write(guide / "Catalogue/Guide.yaml", text);
    }
    const auto ready = dir.Path() / "ready.json";
    dir.WriteScript(
        "wait 1500ms\n"
        "tap \"About this guide\"\n"
        "wait 800ms\n"
        "tap \"Long\"\n"
        "wait 2s\n"
        "key End\n"
        "wait 1s\n"
        "expect hidden \"Paragraph 1.\"\n"
        "expect visible \"Paragraph 60.\"\n"
        "dump " + ready.string() + "\n"
        "await visible \"Paragraph 60, edited.\" 20s\n"
        "wait 1s\n"
        "expect hidden \"Paragraph 1.\"\n"
        "quit\n");
    vtest::ProcessResult result;
    std::thread run = RunWatched(dir, guide, result);
    for (auto start = Clock::now(); Clock::now() - start < 60s && !std::filesystem::exists(ready);) std::this_thread::sleep_for(20ms);
    // 13 is the length of "Paragraph 60.". The edit is in the last paragraph, so seeing it after
    // the reload already means the page is still at its end.
    page.replace(page.find("Paragraph 60."), 13, "Paragraph 60, edited.");
    Write(guide / "pages/long.md", page);
    run.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The settings file is moved out before the start and moved back once the script has seen the
// error message.
TEST(VellorWatch, AGuideThatDoesNotStartShowsWhyAndStartsOnceMended) {
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    ASSERT_FALSE(shell::WriteStarterGuide(guide));
    std::filesystem::rename(guide / "AppSettings.yaml", dir.Path() / "AppSettings.yaml");
    const auto ready = dir.Path() / "ready.json";
    dir.WriteScript(
        "await visible @WatchOverlay/Panel/Message 10s\n"
        "dump " + ready.string() + "\n"
        "await visible \"My first guide\" 20s\n"
        "expect hidden @WatchOverlay/Panel\n"
        "quit\n");
    vtest::ProcessResult result;
    std::thread run = RunWatched(dir, guide, result);
    for (auto start = Clock::now(); Clock::now() - start < 60s && !std::filesystem::exists(ready);) std::this_thread::sleep_for(20ms);
    // A rename within the temporary directory makes the file appear whole, so the watch cannot
    // catch it half written.
    std::filesystem::rename(dir.Path() / "AppSettings.yaml", guide / "AppSettings.yaml");
    run.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::HasSubstr("AppSettings.yaml"));
}

// --quit-after ends the run should it start in spite of the missing option.
TEST(VellorWatch, NeedsTheGuideItWatches) {
    auto r = vtest::RunProcess({VELLOR_BINARY, "--headless", "--watch", "--quit-after", "10"}, 30s);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr("--watch needs --resources DIR"));
}

}  // namespace
