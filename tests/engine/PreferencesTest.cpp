#include "engine/Application.h"
#include "engine/Preferences.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::PreferenceStore;
using ::testing::HasSubstr;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void RunSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Files next to `file` whose names say they are a moved-aside store.
std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
            found.push_back(entry.path());
    return found;
}

// The store needs no engine; one runs only to catch the log.
class PreferenceStoreTest : public vtest::FrameFixture {
protected:
    PreferenceStoreTest() {
        engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Error) errors.push_back(message);
            });
    }
    std::filesystem::path file = DataDirectory() / "prefs.sqlite";
    std::vector<std::string> errors;
};

TEST_F(PreferenceStoreTest, KeepsEveryTypeAcrossReopening) {
    const std::string withNul("a\0b", 3);
    const std::string hostileKey = "k'); DELETE FROM preferences; --";
    {
        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        EXPECT_TRUE(store.SetInt("zero", 0));
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        store.SetFloat("tenth", 0.1f);
        store.SetFloat("inf", std::numeric_limits<float>::infinity());
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.SetString("empty", "");
        store.SetString("utf8", "Grüße ✓ 🚀");
        store.SetString("nul", withNul);
        store.SetString(hostileKey, "x' OR '1'='1");
        store.SetString("", "empty key");
    }
    PreferenceStore store(file);
    EXPECT_EQ(store.GetInt("zero", 5), 0);
    EXPECT_EQ(store.GetInt("min"), INT_MIN);
    EXPECT_EQ(store.GetInt("max"), INT_MAX);
    EXPECT_EQ(store.GetFloat("tenth"), 0.1f);
    EXPECT_EQ(store.GetFloat("inf"), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(store.GetFloat("nan", 1.0f)));
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_EQ(store.GetString("utf8"), "Grüße ✓ 🚀");
    EXPECT_EQ(store.GetString("nul"), withNul);
    EXPECT_EQ(store.GetString(hostileKey), "x' OR '1'='1");
    EXPECT_EQ(store.GetString(""), "empty key");
}

TEST_F(PreferenceStoreTest, ReadsAKeyOfAnotherTypeAsTheDefault) {
    PreferenceStore store(file);
    store.SetFloat("k", 1.5f);
    EXPECT_TRUE(store.HasKey("k"));
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    EXPECT_EQ(store.GetFloat("k"), 1.5f);

    store.SetString("k", "12");  // a new type replaces the old value
    EXPECT_EQ(store.GetFloat("k", -1.0f), -1.0f);
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetString("k"), "12");
}

TEST_F(PreferenceStoreTest, DeletesOneKeyOrAll) {
    PreferenceStore store(file);
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetString("c", "3");
    EXPECT_TRUE(store.DeleteKey("a"));
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("a", -1), -1);
    EXPECT_EQ(store.GetInt("b"), 2);
    EXPECT_TRUE(store.DeleteKey("never-set"));

    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_FALSE(store.HasKey("c"));
    store.SetInt("after", 4);  // still usable
    EXPECT_EQ(PreferenceStore(file).GetInt("after"), 4);
}

TEST_F(PreferenceStoreTest, AWriteIsStoredWhenTheCallReturns) {
    // The child stops dead right after the call: no destructor, no close, no flush.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore store(file);
        store.SetInt("written", 42);
        _exit(store.GetInt("written") == 42 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(PreferenceStore(file).GetInt("written"), 42);
}

TEST_F(PreferenceStoreTest, AnUnusableStoreIsMovedAsideAndReplaced) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    } cases[] = {
        {"not a database", [](const auto& f) { WriteFile(f, std::string(4096, 'x')); }},
        {"a cut-off header", [](const auto& f) { WriteFile(f, std::string("SQLite format 3\0\x10", 18)); }},
        {"a foreign layout", [](const auto& f) { RunSql(f, "CREATE TABLE preferences (a, b); INSERT INTO preferences VALUES (1, 2)"); }},
        {"a damaged page",
         [](const auto& f) {
             {
                 PreferenceStore store(f);
                 for (int i = 0; i < 200; ++i) store.SetString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = ReadFile(f);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             for (std::size_t i = 4096 + 8; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             WriteFile(f, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(DataDirectory());
        std::filesystem::create_directories(DataDirectory());
        errors.clear();
        c.spoil(file);
        std::string spoiled = ReadFile(file);
        {
            PreferenceStore store(file);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_FALSE(store.HasKey("key1"));
            EXPECT_TRUE(store.SetInt("fresh", 1));
        }
        EXPECT_EQ(PreferenceStore(file).GetInt("fresh"), 1);
        auto aside = MovedAside(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), spoiled);  // kept as it was, for a person to look at
        ASSERT_FALSE(errors.empty());
        EXPECT_THAT(errors[0], HasSubstr(file.string()));
        EXPECT_THAT(errors[0], HasSubstr(aside[0].string()));
    }
}

TEST_F(PreferenceStoreTest, KeepsValuesInMemoryWhenNoFileCanBeMade) {
    WriteFile(DataDirectory() / "not-a-directory", "x");
    PreferenceStore store(DataDirectory() / "not-a-directory" / "prefs.sqlite");
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_TRUE(store.SetString("k", "v"));
    EXPECT_EQ(store.GetString("k"), "v");
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.back(), HasSubstr("memory"));
}

TEST(Preferences, UseTheStoreOfTheRunningEnginesDataDirectory) {
    std::filesystem::path shared = vtest::MakeTempDirectory();
    engine::EngineOptions options;
    options.dataDirectory = shared;
    {
        vtest::TestEngine run(options);
        EXPECT_FALSE(engine::Preferences::HasKey("vl.chat.nick"));
        engine::Preferences::SetString("vl.chat.nick", "bmljaw==");
        engine::Preferences::SetInt("vl.ads.appodealgdpg", 1);
    }
    EXPECT_TRUE(std::filesystem::exists(shared / engine::Preferences::FILE_NAME));
    {
        vtest::TestEngine again(options);  // a later run on the same data directory
        EXPECT_EQ(engine::Preferences::GetString("vl.chat.nick"), "bmljaw==");
        EXPECT_EQ(engine::Preferences::GetInt("vl.ads.appodealgdpg"), 1);
    }
    {
        vtest::TestEngine elsewhere;  // its own empty data directory
        EXPECT_FALSE(engine::Preferences::HasKey("vl.chat.nick"));
    }
    std::filesystem::remove_all(shared);
}

}  // namespace
