/*
 * Checks that bookmarks, recent pages, the reading place and the resume setting survive from one
 * engine run to the next. A run is a TestEngine in its own block over a shared data folder:
 * ReadingStore's static calls work on the running engine's store, and leaving the block ends the
 * run before the next one opens the same file. Two tests also tamper with "reading.sqlite" outside
 * a run, to see what the store makes of damaged files and odd values.
 */
#include "app/Contents/ReadingStore.h"

#include "support/FrameFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Vellor::Contents::ReadingStore;

// Two runs given the same folder see the same stored data; a fresh folder starts with an empty
// store.
engine::EngineOptions On(const std::filesystem::path& data) {
    engine::EngineOptions options;
    options.dataDirectory = data;
    return options;
}

// Works on the database file directly, so call it between runs, when no engine holds the store. A
// failed open returns from this helper only, not from the calling test.
void Sql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(ReadingStoreLists, BookmarksInTheOrderAddedAndTheLastPagesReadNewestFirstOutliveTheRun) {
    const std::filesystem::path data = vtest::MakeTempDirectory("vellor-reading");
    {
        vtest::TestEngine run(On(data));
        for (const char* id : {"c", "a", "b"}) EXPECT_TRUE(ReadingStore::Toggle(id));
        EXPECT_FALSE(ReadingStore::Toggle("a")) << "a second toggle removes it";
        EXPECT_TRUE(ReadingStore::Toggle("a")) << "and a third adds it again, at the end";
        // With the limit at 20 this reads p0 to p24, and p0 to p4 drop out. Reading p10 again
        // moves it to the front without a second entry, so the list is p10, p24, and so on down to
        // p5. The literal ids below depend on that limit.
        for (int i = 0; i < ReadingStore::RECENT_LIMIT + 5; ++i) ReadingStore::Read("p" + std::to_string(i));
        ReadingStore::Read("p10");  // read again: the newest
    }
    {
        vtest::TestEngine run(On(data));
        EXPECT_EQ(ReadingStore::Bookmarks(), (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_TRUE(ReadingStore::IsBookmarked("b"));
        EXPECT_FALSE(ReadingStore::IsBookmarked("p1"));
        const std::vector<std::string> recent = ReadingStore::Recent();
        ASSERT_EQ(recent.size(), static_cast<std::size_t>(ReadingStore::RECENT_LIMIT));
        EXPECT_EQ(recent.front(), "p10");
        EXPECT_EQ(recent[1], "p24");
        EXPECT_EQ(recent.back(), "p5") << "the oldest beyond the limit are gone";
        EXPECT_EQ(std::count(recent.begin(), recent.end(), "p10"), 1);
    }
    std::filesystem::remove_all(data);
}

TEST(ReadingStoreLists, ADamagedStoreIsMovedAsideAndWhatIsKeptAfterIsKept) {
    const std::filesystem::path data = vtest::MakeTempDirectory("vellor-reading");
    { std::ofstream(data / "reading.sqlite") << std::string(8192, 'x'); }
    {
        vtest::TestEngine run(On(data));
        EXPECT_TRUE(ReadingStore::Bookmarks().empty());
        EXPECT_TRUE(ReadingStore::Toggle("kept"));
    }
    int aside = 0;
    // rfind with start position 0 can match only at the beginning, so this adds 1 for a name that
    // starts with the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(data))
        aside += entry.path().filename().string().rfind("reading.sqlite.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1) << "the damaged file is kept for a look";
    {
        vtest::TestEngine run(On(data));
        EXPECT_EQ(ReadingStore::Bookmarks(), std::vector<std::string>{"kept"});
    }
    std::filesystem::remove_all(data);
}

TEST(ReadingStorePlace, ThePlaceAndTheResumeSettingOutliveTheRunAndForgetOnReset) {
    const std::filesystem::path data = vtest::MakeTempDirectory("vellor-place");
    {
        vtest::TestEngine run(On(data));
        EXPECT_TRUE(ReadingStore::ResumeEnabled()) << "on until turned off";
        ReadingStore::KeepPath({"guide-pictures", "pictures-zoom"});
        ReadingStore::KeepScroll(812.5f);
        // With an argument ResumeEnabled stores the setting; without one it reads it. Turning it
        // off, away from the default, is what lets the next run prove that it was saved.
        ReadingStore::ResumeEnabled(false);
    }
    {
        vtest::TestEngine run(On(data));
        const ReadingStore::Place place = ReadingStore::LastPlace();
        EXPECT_EQ(place.path, (std::vector<std::string>{"guide-pictures", "pictures-zoom"}));
        EXPECT_FLOAT_EQ(place.scroll, 812.5f);
        EXPECT_FALSE(ReadingStore::ResumeEnabled());
        // A new path starts at the top; a reset forgets the place but not the setting.
        ReadingStore::KeepPath({"guide-videos"});
        EXPECT_EQ(ReadingStore::LastPlace().scroll, 0);
        // A non-zero scroll is stored first, so that Clear has an offset to forget as well as a
        // path.
        ReadingStore::KeepScroll(40);
        ReadingStore::Clear();
    }
    {
        vtest::TestEngine run(On(data));
        EXPECT_TRUE(ReadingStore::LastPlace().path.empty());
        EXPECT_EQ(ReadingStore::LastPlace().scroll, 0);
        EXPECT_FALSE(ReadingStore::ResumeEnabled());
    }
    std::filesystem::remove_all(data);
}

TEST(ReadingStorePlace, AStoredScrollThatIsNotAnOffsetReadsAsTheTop) {
    // These are SQL literals, quotes included: words, a negative number, non-finite numbers, a
    // number with trailing text, a blob and an empty text. "12px" must give 0 and not 12, so a
    // number has to fill the whole value.
    for (const char* stored : {"'lots'", "'-5'", "'inf'", "'nan'", "'12px'", "x'00'", "''"}) {
        SCOPED_TRACE(stored);
        const std::filesystem::path data = vtest::MakeTempDirectory("vellor-place");
        {
            vtest::TestEngine run(On(data));
            // This first run also leaves the database with its state table, which the insert below
            // needs.
            ReadingStore::KeepPath({"p"});
        }
        Sql(data / "reading.sqlite", std::string("INSERT OR REPLACE INTO state(key, value) VALUES ('scroll', ") + stored + ")");
        {
            vtest::TestEngine run(On(data));
            // The path stays readable: a bad scroll costs the reader only the offset, not the
            // page.
            EXPECT_EQ(ReadingStore::LastPlace().path, std::vector<std::string>{"p"});
            EXPECT_EQ(ReadingStore::LastPlace().scroll, 0);
        }
        std::filesystem::remove_all(data);
    }
}

}  // namespace
