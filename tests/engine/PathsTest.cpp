/*
 * Checks where the engine keeps its data: the default directory comes from the environment, and
 * the dataDirectory option of a running engine takes its place. Tests of the default run with no
 * engine and set the variables themselves. Tests of the option share a fixture that owns a
 * temporary base directory and start an engine with a path below it.
 */
#include "engine/Paths.h"
#include "support/FrameFixture.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

using vtest::ScopedEnv;

TEST(DataDirectory, FollowsXdgDataHomeElseTheHomeDirectory) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/xdg", "/home/ann", "/srv/xdg/vellor"},
        {nullptr, "/home/ann", "/home/ann/.local/share/vellor"},
        {"", "/home/ann", "/home/ann/.local/share/vellor"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share/vellor"},  // the XDG rules ignore relative values
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        // HOME is set in each row, so the fallback does not depend on the account that runs the
        // tests.
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(engine::Paths::DefaultDataDirectory(), std::filesystem::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DataDirectory, WithoutAnEngineOptionIsTheDefaultAndIsCreated) {
    std::filesystem::path base = vtest::MakeTempDirectory();
    ScopedEnv xdg("XDG_DATA_HOME", base.c_str());
    std::filesystem::path directory = engine::Paths::DataDirectory();
    EXPECT_EQ(directory, base / "vellor");
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    // The EXPECT checks above do not end the test when they fail, so this clean-up is still
    // reached.
    std::filesystem::remove_all(base);
}

class DataDirectoryOption : public ::testing::Test {
protected:
    std::filesystem::path base = vtest::MakeTempDirectory();
    // An engine started in a test body is a local there, so it is gone before its data directory
    // is removed.
    ~DataDirectoryOption() override { std::filesystem::remove_all(base); }
};

TEST_F(DataDirectoryOption, WinsOverTheEnvironmentAndIsCreatedWithItsParents) {
    ScopedEnv xdg("XDG_DATA_HOME", "/nonexistent-xdg");
    engine::EngineOptions options;
    // Neither "a" nor "b" exists yet, so both levels have to be created.
    options.dataDirectory = base / "a" / "b";
    vtest::TestEngine run(options);
    EXPECT_EQ(engine::Paths::DataDirectory(), base / "a" / "b");
    EXPECT_EQ(engine::Paths::DataSubdirectory("reports"), base / "a" / "b" / "reports");
    EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "b" / "reports"));
}

TEST_F(DataDirectoryOption, ThatCannotBeMadeFailsNamingIt) {
    // A regular file stands where a parent directory is needed, so creating "data" below it must
    // fail.
    std::ofstream(base / "file") << "in the way";
    engine::EngineOptions options;
    options.dataDirectory = base / "file" / "data";
    // The engine starts outside the try block: the bad path must surface in DataDirectory(), not
    // at start-up.
    vtest::TestEngine run(options);
    try {
        engine::Paths::DataDirectory();
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((base / "file" / "data").string()), std::string::npos) << e.what();
    }
}

}  // namespace
