/*
 * Keeps one room's chat lines in a SQLite file that is opened on first need, not at construction.
 * Add only queues lines in memory; Flush takes the whole queue, inserts it in one transaction and
 * trims the room to its limit before the commit. Open checks the file, sets up the connection and
 * prepares the four statements that Load, Flush and Clear step and reset. Its first outcome holds
 * for the object's life: after a failure, Load returns nothing and writing returns false.
 */
#include "app/ExternalServices/Chat/ChatHistoryStore.h"

#include "engine/Log.h"
#include "engine/StoreFiles.h"

#include <sqlite3.h>

#include <chrono>

namespace Vellor::ExternalServices::Chat {

namespace {

constexpr int BUSY_TIMEOUT_MS = 2000;

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS lines ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " room TEXT NOT NULL,"
    " kind INTEGER NOT NULL,"
    " nick TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " time INTEGER NOT NULL,"  // milliseconds since the Unix epoch
    " mention INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS lines_room ON lines (room, seq);";

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

std::int64_t Millis(MessageTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The text is fetched before its length because sqlite3_column_text may convert the value, which
// changes the byte count. The copy is needed since SQLite's pointer dies with the next step, reset
// or finalize.
std::string Column(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go before the step. An empty string
// binds as '' and not as NULL, which the NOT NULL columns would refuse.
void BindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct ChatHistoryStore::Db {
    sqlite3* handle = nullptr;
    Statement insert, trim, load, clear;
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is unfinalized, and
    // the members' own destructors would run only after this body.
    ~Db() {
        insert.reset();
        trim.reset();
        load.reset();
        clear.reset();
        sqlite3_close(handle);
    }
    std::string Error() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }
    Statement Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &s, nullptr) != SQLITE_OK) return {};
        return Statement(s);
    }
    bool Exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

ChatHistoryStore::ChatHistoryStore(std::filesystem::path fileValue, std::string roomValue, std::size_t limitValue)
    : file(std::move(fileValue)), room(std::move(roomValue)), limit(limitValue ? limitValue : 1) {}

// Defined here, where Db is complete, as unique_ptr needs. Queued lines are dropped, not written,
// so call Flush first.
ChatHistoryStore::~ChatHistoryStore() = default;

void ChatHistoryStore::Warn(const std::string& why) {
    if (warned) return;
    warned = true;
    engine::LogWarning("chat history: " + why + "; the room's lines are kept for this run only");
}

bool ChatHistoryStore::Open() {
    if (db) return true;
    // One try per object: a failed opening can wait out BUSY_TIMEOUT_MS, which later calls must
    // not pay for again.
    if (tried) return false;
    tried = true;
    // Twice at most: a damaged file is moved aside and a new one made in its place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto opened = std::make_unique<Db>();
        int rc = sqlite3_open_v2(file.c_str(), &opened->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::string problem;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(opened->handle, 1);
            sqlite3_busy_timeout(opened->handle, BUSY_TIMEOUT_MS);
            // A file that is no database fails at the first read: here.
            Statement check = opened->Prepare("PRAGMA quick_check");
            rc = check ? sqlite3_step(check.get()) : sqlite3_errcode(opened->handle);
            if (rc == SQLITE_ROW) {
                const std::string verdict = Column(check.get(), 0);
                // The check is finalized before the switch to WAL, which SQLite refuses while
                // another statement is still reading.
                check.reset();
                if (verdict != "ok") {
                    // quick_check reports damage as an ordinary row, so no call has failed: the
                    // code is set by hand for the IsStoreDamage test below, and the text because
                    // the connection holds no error.
                    rc = SQLITE_CORRUPT;
                    problem = "integrity check failed";
                } else if (opened->Exec("PRAGMA journal_mode = WAL") && opened->Exec("PRAGMA synchronous = FULL") &&
                           opened->Exec("PRAGMA secure_delete = ON") && opened->Exec(SCHEMA)) {
                    rc = SQLITE_OK;
                } else {
                    rc = sqlite3_errcode(opened->handle);
                }
            }
            if (problem.empty() && rc != SQLITE_OK) problem = opened->Error();
        } else {
            problem = opened->Error();
        }
        if (rc == SQLITE_OK) {
            opened->insert = opened->Prepare(
                "INSERT INTO lines (room, kind, nick, text, time, mention) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            // The room's lines from the limit-th newest back go.
            opened->trim = opened->Prepare(
                "DELETE FROM lines WHERE room = ?1 AND seq <= "
                "(SELECT seq FROM lines WHERE room = ?1 ORDER BY seq DESC LIMIT 1 OFFSET ?2)");
            // The inner query picks the newest lines and the outer one turns them back to oldest
            // first: with limit 2 and seq 7, 8, 9 it picks 9, 8 and returns 8, 9.
            opened->load = opened->Prepare(
                "SELECT kind, nick, text, time, mention FROM "
                "(SELECT seq, kind, nick, text, time, mention FROM lines WHERE room = ?1 ORDER BY seq DESC LIMIT ?2) "
                "ORDER BY seq");
            opened->clear = opened->Prepare("DELETE FROM lines");
            if (opened->insert && opened->trim && opened->load && opened->clear) {
                db = std::move(opened);
                return true;
            }
            // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one with other
            // columns can get this far and then fail to prepare. The file stays in place, as it is
            // not damaged.
            Warn(file.string() + " has a layout this version does not know (" + opened->Error() + ")");
            return false;
        }
        opened.reset();  // closed before the file is moved
        if (attempt == 0 && engine::IsStoreDamage(rc)) {
            std::filesystem::path aside = engine::MoveDamagedStoreAside(file);
            if (aside.empty()) break;
            engine::LogError("chat history: " + file.string() + " is damaged (" + problem + "); it was moved to " +
                             aside.string() + " and replaced by an empty store");
            continue;
        }
        Warn("cannot use " + file.string() + " (" + problem + ")");
        return false;
    }
    Warn(file.string() + " is damaged and cannot be moved aside");
    return false;
}

std::vector<StoredChatLine> ChatHistoryStore::Load() {
    std::vector<StoredChatLine> lines;
    if (!Open()) return lines;
    sqlite3_stmt* s = db->load.get();
    BindText(s, 1, room);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int kind = sqlite3_column_int(s, 0);
        // A row of a kind this version does not show is left out.
        if (kind != static_cast<int>(MessageTypeAuthor::My) && kind != static_cast<int>(MessageTypeAuthor::Other)) continue;
        StoredChatLine line;
        line.typeAuthor = static_cast<MessageTypeAuthor>(kind);
        line.authorNick = Column(s, 1);
        line.message = Column(s, 2);
        line.time = MessageTime(std::chrono::milliseconds(sqlite3_column_int64(s, 3)));
        line.mention = sqlite3_column_int(s, 4) != 0;
        lines.push_back(std::move(line));
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return lines;
}

void ChatHistoryStore::Add(StoredChatLine line) {
    unflushed.push_back(std::move(line));
    // Lines beyond the limit would be dropped at the flush anyway.
    if (unflushed.size() > limit) unflushed.erase(unflushed.begin());
}

bool ChatHistoryStore::Flush() {
    if (unflushed.empty()) return true;
    // The queue is emptied before anything can fail, so a failed flush does not try the same lines
    // again.
    std::vector<StoredChatLine> lines = std::move(unflushed);
    unflushed.clear();
    if (!Open()) return false;
    // IMMEDIATE takes the write lock now, so a wait for another connection happens before the
    // first insert and not midway.
    if (!db->Exec("BEGIN IMMEDIATE")) {
        Warn("cannot write " + file.string() + " (" + db->Error() + ")");
        return false;
    }
    bool ok = true;
    for (const StoredChatLine& line : lines) {
        sqlite3_stmt* s = db->insert.get();
        BindText(s, 1, room);
        sqlite3_bind_int(s, 2, static_cast<int>(line.typeAuthor));
        BindText(s, 3, line.authorNick);
        BindText(s, 4, line.message);
        sqlite3_bind_int64(s, 5, Millis(line.time));
        sqlite3_bind_int(s, 6, line.mention ? 1 : 0);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (!ok) break;
    }
    if (ok) {
        // With limit 500 and 503 lines, OFFSET 500 from the newest finds the 501st, and it and the
        // two older ones go. With 500 or fewer the subquery is NULL and nothing matches.
        sqlite3_stmt* s = db->trim.get();
        BindText(s, 1, room);
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    if (ok) ok = db->Exec("COMMIT");
    if (!ok) {
        // The error text is read before ROLLBACK, which replaces it. The rollback also ends a
        // transaction whose COMMIT failed; left open, it would make the next BEGIN fail.
        Warn("cannot write " + file.string() + " (" + db->Error() + ")");
        db->Exec("ROLLBACK");
    }
    return ok;
}

bool ChatHistoryStore::Clear() {
    unflushed.clear();
    if (!Open()) return false;
    // This statement has no room filter and runs outside an explicit transaction, so it commits by
    // itself.
    sqlite3_stmt* s = db->clear.get();
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    if (!ok) Warn("cannot clear " + file.string() + " (" + db->Error() + ")");
    // The forgotten lines leave the write-ahead log too (secure_delete has zeroed their pages).
    else db->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return ok;
}

}  // namespace Vellor::ExternalServices::Chat
