// `vellor new`: the starter guide checks clean and runs; an author's folder is never written over.
#include "shell/Check.h"
#include "shell/Starter.h"

#include "ProcessRunner.h"
#include "ShellTestSupport.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(VellorNew, TheStarterChecksCleanAndRunsHeadless) {
    vtest::RunDirectory dir;
    // This folder does not exist yet; the command has to create it.
    auto guide = dir.Path() / "guide";
    auto made = vtest::RunProcess({VELLOR_BINARY, "new", guide.string()}, 60s);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_THAT(made.out, HasSubstr("vellor check " + guide.string()));
    // The tutorial by a name that opens here.
    const std::string TUTORIAL = "The tutorial is ";
    // Must hold before the cut below, since find would otherwise return npos and the offset would
    // be meaningless.
    ASSERT_THAT(made.out, HasSubstr(TUTORIAL));
    std::string tutorial = made.out.substr(made.out.find(TUTORIAL) + TUTORIAL.size());
    // Cuts at the full stop that ends the line, not at the first dot, so "a/b.md.\n" gives
    // "a/b.md" with its extension.
    tutorial = tutorial.substr(0, tutorial.find(".\n"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tutorial)) << tutorial;

    // Each finding becomes its own failure with its text; an empty list passes.
    for (const auto& d : shell::CheckGuide(guide)) ADD_FAILURE() << shell::FormatText(d);

    // Walks through the starter's pages in order. Each tap or key is followed by a wait, so that
    // the next line meets the page it opened. The two Back keys return from the item to the menu
    // that holds "About this guide".
    dir.WriteScript(
        "wait 1500ms\n"
        "expect visible \"My first guide\"\n"
        "expect visible \"Written in an afternoon\"\n"
        "tap \"Birds\"\n"
        "wait 800ms\n"
        "tap \"The robin\"\n"
        "wait 800ms\n"
        "expect visible \"A small bird with a red breast, often the first to sing in the morning.\"\n"
        "expect visible @MasterCanvas/Content/ItemView/Scroll/Content/Picture\n"
        // The Markdown page: its quote is a notice.
        "key Back\n"
        "wait 800ms\n"
        "key Back\n"
        "wait 800ms\n"
        "tap \"About this guide\"\n"
        "wait 800ms\n"
        "tap \"Writing your own pages\"\n"
        "wait 800ms\n"
        "expect visible \"vellor check lists every mistake with its file, line and column.\"\n"
        "quit\n");
    auto r = vtest::RunProcess({VELLOR_BINARY, "--headless", "--ads", "none", "--resources", guide.string(), "--data-dir",
                                (dir.Path() / "data").string(), "--script", dir.Script().string()},
                               60s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(VellorNew, LeavesAFolderWithFilesAsItWas) {
    vtest::RunDirectory dir;
    std::ofstream(dir.Path() / "notes.txt") << "mine";
    // An empty optional means the guide was written; value_or turns that into "", which fails the
    // match instead of throwing.
    EXPECT_THAT(shell::WriteStarterGuide(dir.Path()).value_or(""), HasSubstr("is not empty; nothing was written"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "AppSettings.yaml"));
    auto r = vtest::RunProcess({VELLOR_BINARY, "new"}, 60s);
    // A missing folder name is a usage error with its own exit code.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("usage: vellor new DIR"));
}

}  // namespace
