// What the reader keeps (a bookmark, the page open and its scroll) survives the program being
// killed outright, with nothing written at an orderly end.
#include "ProcessRunner.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The first value `sql` yields from the store, or "" (no store yet, no row).
std::string Stored(const std::filesystem::path& file, const char* sql) {
    // A missing file is answered before SQLite is asked, so polling that begins before the program
    // has made its store just yields "" and goes on.
    if (!std::filesystem::exists(file)) return {};
    sqlite3* db = nullptr;
    std::string value;
    // Read-only, so a poll can neither create the store nor change what the running program has
    // written.
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The program may hold a lock while it writes. The query waits up to 500 ms for it, and if
        // that runs out the result is "" as for no row.
        sqlite3_busy_timeout(db, 500);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(stmt, 0)) value = reinterpret_cast<const char*>(text);
        // Finalizing a null statement does nothing, so a failed prepare may come here too. It has
        // to precede the close, which refuses a connection with open statements.
        sqlite3_finalize(stmt);
    }
    // Also reached after a failed open, since SQLite usually hands out a handle even then and it
    // must be released.
    sqlite3_close(db);
    return value;
}

TEST(VellorBinary, ABookmarkAndThePlaceReadSurviveAKill) {
    vtest::RunDirectory dir;
    const std::filesystem::path data = dir.Path() / "data";
    const std::filesystem::path store = data / "reading.sqlite";
    // Both runs share these arguments: the second finds the same data directory, and only the
    // script differs.
    const std::vector<std::string> args = {VELLOR_BINARY, "--headless", "--data-dir", data.string(), "--ads", "none",
                                           "--size", "540x480", "--script", dir.Script().string()};
    // The script ends in a long wait and has no quit, so the process is still busy when the kill
    // comes.
    dir.WriteScript(
        std::string(vtest::CONSENT_ANSWERED) +
        "tap \"Browsing the guide\"\n"
        "wait 1s\n"
        "tap \"Languages\"\n"
        "wait 1500ms\n"
        "tap @MasterCanvas/Content/TopBar/Bookmark\n"
        "wait 300ms\n"
        "expect text @MasterCanvas/Content/TopBar/Bookmark/Label \"★\"\n"
        "drag @MasterCanvas/Content/ItemView/Scroll 0 -700\n"
        "wait 120s\n");
    const pid_t first = vtest::StartProcess(args, (dir.Path() / "first.log").string());
    ASSERT_GT(first, 0);
    // Killed as soon as all three are stored.
    const vtest::KillResult killed = vtest::KillWhen(first, [&] {
        // The deepest place comes first in the second query, so the page opened last must be
        // stored, not just the guide above it.
        return Stored(store, "SELECT id FROM bookmarks") == "browsing-languages" &&
               Stored(store, "SELECT id FROM place ORDER BY depth DESC") == "browsing-languages" &&
               !Stored(store, "SELECT value FROM state WHERE key = 'scroll' AND value > 100").empty();
    });
    ASSERT_TRUE(killed.ready) << vtest::ReadText(dir.Path() / "first.log");
    ASSERT_TRUE(killed.killedRunning) << "still running when killed";

    // The greeting hidden and the emoji visible show that the scroll came back, the filled star
    // that the bookmark did. Escape then leads to the guide, so the page beneath was kept as well.
    dir.WriteScript(
        "wait 2500ms\n"
        "expect title \"Languages — Vellor\"\n"
        "expect hidden \"हिन्दी: नमस्ते दुनिया।\"\n"
        "expect visible \"Emoji: 🦊🎉🌍\"\n"
        "expect text @MasterCanvas/Content/TopBar/Bookmark/Label \"★\"\n"
        "key Escape\n"
        "wait 1s\n"
        "expect title \"Browsing the guide — Vellor\"\n"
        "quit\n");
    auto second = vtest::RunProcess(args, 60s);
    EXPECT_EQ(second.exitCode, 0) << second.err << second.out;
}

}  // namespace
