/*
 * Keeps the reader's lists, place and resume setting twice: in memory, which answers the reads,
 * and in a SQLite file, which carries them to the next start. Public calls go through Current(),
 * which makes one Store per engine run and loads it from the file on first use. A change is made
 * in memory first and then written as one transaction, so a failed write costs what the next start
 * finds, not what this run shows. The two copies must stay in step: an edit to how a list is
 * ordered or trimmed belongs in both the vector code and the SQL.
 */
#include "app/Contents/ReadingStore.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/StoreFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <memory>
#include <string_view>

namespace Vellor::Contents {

namespace {

// State of one engine run. A null `db` means memory only: Transaction returns at once and the
// lists go on working.
struct Store {
    std::uint64_t runId = 0;
    sqlite3* db = nullptr;
    // Means that opening was tried, not that it succeeded; a failed open is not tried again in the
    // same run.
    bool opened = false;
    bool warned = false;
    // The lists as they are, also when the database cannot be written.
    std::vector<std::string> bookmarks;
    std::vector<std::string> recent;  // newest first
    ReadingStore::Place place;
    bool resume = true;

    // sqlite3_close takes null as a no-op, so a store that never opened needs no special case.
    ~Store() { sqlite3_close(db); }
};

// Runs several statements from one string and stops at the first that fails; a null connection
// gives false.
bool Exec(sqlite3* db, const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void Warn(Store& s, const std::string& what) {
    if (s.warned) return;
    s.warned = true;
    engine::LogWarning("bookmarks and recent pages are kept for this run only: " + what);
}

// Takes the first column of each row and skips NULLs. A query that cannot be prepared gives an
// empty list, and an error while stepping ends it with the rows read so far.
std::vector<std::string> ReadList(sqlite3* db, const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(stmt, 0)) out.emplace_back(reinterpret_cast<const char*>(text));
    sqlite3_finalize(stmt);
    return out;
}

// Opens the store and makes its tables. A file SQLite reports as damaged is moved aside once
// and the store starts empty (else nothing the reader keeps would be kept again).
bool Open(Store& s, const std::string& file) {
    // The second pass runs only after a damaged file was moved away; the other ways out return
    // from the loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int rc = sqlite3_open_v2(file.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            // Waits up to two seconds for a lock held by another connection before a statement
            // fails as busy.
            sqlite3_busy_timeout(s.db, 2000);
            // A store that can only be read (a read-only data directory) keeps its journal mode.
            const bool journal = Exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
            if ((journal || !engine::IsStoreDamage(sqlite3_errcode(s.db))) &&
                Exec(s.db, "CREATE TABLE IF NOT EXISTS bookmarks(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS recent(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS place(depth INTEGER PRIMARY KEY, id TEXT NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value NOT NULL);"))
                return true;
            rc = sqlite3_errcode(s.db);
        }
        // Copied into a string before the close, because the message belongs to the connection.
        // SQLite can fail without giving a handle, and then the text comes from the code alone.
        const std::string problem = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc);
        sqlite3_close(s.db);
        s.db = nullptr;
        if (attempt == 0 && engine::IsStoreDamage(rc)) {
            const std::filesystem::path aside = engine::MoveDamagedStoreAside(file);
            if (!aside.empty()) {
                engine::LogError("bookmarks and recent pages: " + file + " is damaged (" + problem + "); it was moved to " +
                                 aside.string() + " and replaced by an empty store");
                continue;
            }
        }
        Warn(s, problem);
        return false;
    }
    return false;
}

// The reference holds until the first call in a later engine run, which replaces the Store and
// closes the old connection.
Store& Current() {
    static std::unique_ptr<Store> store;
    if (!store || store->runId != engine::Engine::RunId()) {
        store = std::make_unique<Store>();
        store->runId = engine::Engine::RunId();
    }
    Store& s = *store;
    if (!s.opened) {
        s.opened = true;
        std::string file;
        try {
            file = (engine::Paths::DataDirectory() / "reading.sqlite").string();
        } catch (const std::exception& e) {
            Warn(s, e.what());
            return s;
        }
        // On failure the lists stay empty, the scroll 0 and resume on, as in a first start.
        if (!Open(s, file)) return s;
        s.bookmarks = ReadList(s.db, "SELECT id FROM bookmarks ORDER BY seq");
        s.recent = ReadList(s.db, "SELECT id FROM recent ORDER BY seq DESC");
        s.place.path = ReadList(s.db, "SELECT id FROM place ORDER BY depth");
        // Stored values are checked before use: a number that is not one reads as the default.
        for (const std::string& v : ReadList(s.db, "SELECT CAST(value AS TEXT) FROM state WHERE key = 'scroll'")) {
            float offset = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), offset);
            // The number must use up the whole text: "840" is taken, while "840px" stops early and
            // "-5" is negative, so both leave the scroll at 0.
            if (ec == std::errc() && end == v.data() + v.size() && std::isfinite(offset) && offset >= 0) s.place.scroll = offset;
        }
        // Only "0" turns resuming off; without a row the default stays on.
        for (const std::string& v : ReadList(s.db, "SELECT CAST(value AS TEXT) FROM state WHERE key = 'resume'")) s.resume = v != "0";
    }
    return s;
}

// One statement with its text parameters bound as ?1, ?2, ... (values past the statement's
// parameters are not used).
bool Step(sqlite3* db, const char* sql, std::initializer_list<std::string_view> values) {
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    int n = 0;
    const int count = ok ? sqlite3_bind_parameter_count(stmt) : 0;
    for (std::string_view v : values)
        if (ok && n < count) ok = sqlite3_bind_text(stmt, ++n, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    // Success means the statement ran to its end, so one that returns a row counts as failed here.
    if (ok) ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// One change as one transaction: `change` runs its statements and says whether all went well.
template <class Change>
void Transaction(Store& s, Change&& change) {
    if (!s.db) return;
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy database shows up before any
    // statement of the change has run.
    if (Exec(s.db, "BEGIN IMMEDIATE") && change(s.db) && Exec(s.db, "COMMIT")) return;
    // Read before ROLLBACK, which would replace the message with its own result.
    const std::string why = sqlite3_errmsg(s.db);
    Exec(s.db, "ROLLBACK");
    Warn(s, why);
}

// One change as one transaction: `sql` with the id bound as ?1 for each statement.
void Write(Store& s, std::initializer_list<const char*> statements, const std::string& id) {
    Transaction(s, [&](sqlite3* db) {
        for (const char* sql : statements)
            if (!Step(db, sql, {id})) return false;
        return true;
    });
}

}  // namespace

bool ReadingStore::IsBookmarked(const std::string& id) {
    const Store& s = Current();
    return std::find(s.bookmarks.begin(), s.bookmarks.end(), id) != s.bookmarks.end();
}

bool ReadingStore::Toggle(const std::string& id) {
    Store& s = Current();
    auto it = std::find(s.bookmarks.begin(), s.bookmarks.end(), id);
    if (it != s.bookmarks.end()) {
        s.bookmarks.erase(it);
        Write(s, {"DELETE FROM bookmarks WHERE id = ?1"}, id);
        return false;
    }
    // Appending matches the table, where AUTOINCREMENT gives the new row the highest seq and
    // loading sorts by it.
    s.bookmarks.push_back(id);
    Write(s, {"INSERT OR IGNORE INTO bookmarks(id) VALUES (?1)"}, id);
    return true;
}

std::vector<std::string> ReadingStore::Bookmarks() { return Current().bookmarks; }

void ReadingStore::Read(const std::string& id) {
    Store& s = Current();
    // Removing the id before putting it in front keeps the list free of duplicates: reading C in
    // [A, B, C] gives [C, A, B].
    s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), id), s.recent.end());
    s.recent.insert(s.recent.begin(), id);
    if (s.recent.size() > RECENT_LIMIT) s.recent.resize(RECENT_LIMIT);
    static const std::string trim = "DELETE FROM recent WHERE seq NOT IN (SELECT seq FROM recent ORDER BY seq DESC LIMIT " +
                                    std::to_string(RECENT_LIMIT) + ")";
    // The old row must go first: ids are unique, and only a fresh insert gives the page the
    // highest seq. With 20 rows and a new id the table reaches 21, and the trim drops the lowest
    // seq.
    Write(s, {"DELETE FROM recent WHERE id = ?1", "INSERT INTO recent(id) VALUES (?1)", trim.c_str()}, id);
}

std::vector<std::string> ReadingStore::Recent() { return Current().recent; }

// The resume setting survives, since it is the reader's choice and not part of the history.
void ReadingStore::Clear() {
    Store& s = Current();
    s.bookmarks.clear();
    s.recent.clear();
    s.place = {};
    Transaction(s, [](sqlite3* db) {
        return Exec(db, "DELETE FROM bookmarks; DELETE FROM recent; DELETE FROM place; DELETE FROM state WHERE key = 'scroll';");
    });
}

ReadingStore::Place ReadingStore::LastPlace() { return Current().place; }

void ReadingStore::KeepPath(const std::vector<std::string>& path) {
    Store& s = Current();
    // The same path is written again when the page was scrolled, since keeping a path also resets
    // its scroll.
    if (s.place.path == path && s.place.scroll == 0) return;
    s.place = {path, 0};
    Transaction(s, [&path](sqlite3* db) {
        // Old rows go first because depth is the key and a shorter path would leave deeper rows
        // behind. A missing scroll row loads as 0.
        if (!Exec(db, "DELETE FROM place; DELETE FROM state WHERE key = 'scroll';")) return false;
        for (std::size_t depth = 0; depth < path.size(); ++depth)
            if (!Step(db, "INSERT INTO place(depth, id) VALUES (?1, ?2)", {std::to_string(depth), path[depth]})) return false;
        return true;
    });
}

void ReadingStore::KeepScroll(float offset) {
    Store& s = Current();
    // Cleaning comes before the comparison: NaN equals nothing, so it would otherwise pass as a
    // change each time.
    if (!std::isfinite(offset) || offset < 0) offset = 0;
    if (offset == s.place.scroll) return;
    s.place.scroll = offset;
    char text[32];
    // to_chars writes the shortest text that from_chars reads back as the same float. It adds no
    // terminator, hence the length from `written.ptr`.
    auto written = std::to_chars(text, text + sizeof text, offset);
    const std::string_view value(text, static_cast<std::size_t>(written.ptr - text));
    Transaction(s, [value](sqlite3* db) { return Step(db, "INSERT OR REPLACE INTO state(key, value) VALUES ('scroll', ?1)", {value}); });
}

bool ReadingStore::ResumeEnabled() { return Current().resume; }

void ReadingStore::ResumeEnabled(bool value) {
    Store& s = Current();
    if (s.resume == value) return;
    s.resume = value;
    Transaction(s, [value](sqlite3* db) {
        return Step(db, "INSERT OR REPLACE INTO state(key, value) VALUES ('resume', ?1)", {value ? "1" : "0"});
    });
}

}  // namespace Vellor::Contents
