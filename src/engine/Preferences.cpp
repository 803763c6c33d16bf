#include "engine/Preferences.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/StoreFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace engine {

namespace {

// The stored type of a value, in the `kind` column.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

constexpr std::size_t MAX_VERDICT_CHARS = 160;

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " value"  // no declared type: values keep the storage class they were bound with
    ") WITHOUT ROWID";

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets a statement when a use of it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : statement(s) {}
    ~StatementUse() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement;
};

bool IsDamage(int rc) { return IsStoreDamage(rc); }

bool IsBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DirectoryIsWritable(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    return ::access(dir.c_str(), W_OK) == 0;
}

// One value as stored (or as kept in memory when it could not be stored).
struct Stored {
    Kind kind = Kind::Int;
    int storageClass = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string text;
};

}  // namespace

struct PreferenceStore::Impl {
    // What the file is used for. Pending: it exists but was locked when last tried; every
    // use tries to open it again.
    enum class Mode { Memory, Pending, ReadWrite, ReadOnly, Unusable };

    std::filesystem::path file;
    std::chrono::milliseconds busyTimeout{};
    Mode mode = Mode::Memory;
    std::string unusable;  // why no file is used, for the write errors
    std::string lastError;
    bool saidLocked = false;
    sqlite3* db = nullptr;
    Statement select, upsert, remove, removeAll;

    // Values that did not reach the disk, kept for this run; an empty optional is a key
    // deleted in memory only. After a DeleteAll that failed, the file is not read at all.
    std::map<std::string, std::optional<Stored>, std::less<>> unsaved;
    bool clearedInMemory = false;

    ~Impl() { Close(); }

    void Close() {
        select.reset();
        upsert.reset();
        remove.reset();
        removeAll.reset();
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    // SQLite's message, with the system's reason when it has one ("disk I/O error (File too large)").
    std::string Error() const {
        if (!db) return "out of memory";
        std::string message = sqlite3_errmsg(db);
        if (int code = sqlite3_system_errno(db); code != 0) message += std::string(" (") + std::strerror(code) + ")";
        return message;
    }

    Statement Prepare(const char* sql, std::string& problem) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            problem = Error();
            return {};
        }
        return Statement(s);
    }

    // The result of trying a file: usable, damaged (moved aside), locked (try later) or
    // unusable for another reason (left alone).
    enum class Verdict { Ok, Damaged, Locked, Unusable };
    struct Check {
        Verdict verdict = Verdict::Ok;
        std::string problem;
    };
    Check Failed(int rc) const {
        Verdict v = IsDamage(rc) ? Verdict::Damaged : IsBusy(rc) ? Verdict::Locked : Verdict::Unusable;
        return {v, Error()};
    }

    // Opens `path` as a store.
    Check TryOpen(const std::string& path, bool readOnly) {
        Close();
        int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr); rc != SQLITE_OK) {
            Check failed = Failed(rc);
            Close();
            return failed;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
        if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed(sqlite3_errcode(db));

        // A file that is no database fails here, at the first read; a lock waits here.
        std::string problem;
        Statement check = Prepare("PRAGMA quick_check", problem);
        if (!check) return Failed(sqlite3_errcode(db));
        int rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return Failed(rc);
        const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
        std::string result = verdict ? reinterpret_cast<const char*>(verdict) : "";
        if (result != "ok") {
            // The verdict lists every damaged page; the first lines are enough for the log.
            std::replace(result.begin(), result.end(), '\n', ' ');
            if (result.size() > MAX_VERDICT_CHARS) result = result.substr(0, MAX_VERDICT_CHARS) + "...";
            return {Verdict::Damaged, "integrity check failed: " + result};
        }
        check.reset();

        Statement exists = Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'preferences'", problem);
        if (!exists) return Failed(sqlite3_errcode(db));
        rc = sqlite3_step(exists.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(rc);
        bool hasTable = rc == SQLITE_ROW;
        exists.reset();
        if (!hasTable) {
            if (readOnly || sqlite3_db_readonly(db, "main") == 1) return {};  // nothing stored yet, and nothing to store into
            if (sqlite3_exec(db, SCHEMA, nullptr, nullptr, nullptr) != SQLITE_OK) return Failed(sqlite3_errcode(db));
        }
        // A table of this name with another layout makes one of these fail.
        select = Prepare("SELECT kind, value FROM preferences WHERE key = ?1", problem);
        upsert = Prepare(
            "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
            problem);
        remove = Prepare("DELETE FROM preferences WHERE key = ?1", problem);
        removeAll = Prepare("DELETE FROM preferences", problem);
        if (!select || !upsert || !remove || !removeAll) {
            int code = sqlite3_errcode(db);
            if (IsBusy(code) || IsDamage(code)) return Failed(code);
            return {Verdict::Unusable, "a layout this version does not know: " + problem};
        }
        return {};
    }

    void Open() {
        if (file.empty()) {
            mode = Mode::Memory;
            return;
        }
        std::error_code error;
        bool exists = std::filesystem::exists(file, error);
        // SQLite needs to make its journal beside the file: in a directory it may not
        // write to, the file can only be read.
        bool readOnly = exists && !DirectoryIsWritable(file);
        Check check = TryOpen(file.string(), readOnly);
        if (check.verdict == Verdict::Unusable && exists && !readOnly) {
            // A file that cannot be opened for writing may still be read.
            Check again = TryOpen(file.string(), true);
            if (again.verdict != Verdict::Unusable) {
                check = again;
                readOnly = true;
            }
        }
        Settle(check, readOnly, exists);
    }

    void Settle(const Check& check, bool readOnly, bool existed) {
        switch (check.verdict) {
            case Verdict::Ok:
                readOnly = readOnly || sqlite3_db_readonly(db, "main") == 1;
                mode = readOnly ? Mode::ReadOnly : Mode::ReadWrite;
                if (readOnly)
                    LogWarning("preferences: " + file.string() +
                               " can only be read; changes are kept for this run and not saved");
                if (saidLocked) LogInfo("preferences: " + file.string() + " is no longer locked");
                saidLocked = false;
                return;
            case Verdict::Locked:
                Close();
                mode = Mode::Pending;
                if (!saidLocked)
                    LogWarning("preferences: " + file.string() + " is locked by another program (" + check.problem +
                               "); it is tried again at the next use");
                saidLocked = true;
                return;
            case Verdict::Damaged: return Replace(check.problem);
            case Verdict::Unusable:
                Close();
                mode = Mode::Unusable;
                unusable = existed ? file.string() + " cannot be used: " + check.problem
                                   : "cannot create " + file.string() + ": " + check.problem;
                LogError("preferences: " + unusable + "; it is left as it is and values are kept for this run only");
                return;
        }
    }

    // The store at `file` is damaged: keep it aside for inspection and start an empty one.
    void Replace(const std::string& problem) {
        Close();
        std::filesystem::path aside = MoveDamagedStoreAside(file);
        if (aside.empty()) {
            mode = Mode::Unusable;
            unusable = "the store " + file.string() + " is damaged (" + problem + ") and cannot be moved aside";
            LogError("preferences: " + unusable + "; values are kept for this run only");
            return;
        }
        LogError("preferences: the store " + file.string() + " is damaged (" + problem + "); it was moved to " +
                 aside.string() + " and replaced by an empty store");
        Check again = TryOpen(file.string(), false);
        if (again.verdict == Verdict::Damaged) again.verdict = Verdict::Unusable;  // a new file cannot be damaged: stop here
        Settle(again, false, false);
    }

    // A store that was locked is tried again; true when the file can be read now.
    bool Ready() {
        if (mode == Mode::Pending) Open();
        return mode == Mode::ReadWrite || mode == Mode::ReadOnly;
    }

    // Why a write cannot reach the disk now, or empty when it may.
    std::string WriteRefusal() {
        if (mode == Mode::Memory) return {};
        if (!Ready()) {
            if (mode == Mode::Pending) return file.string() + " is locked by another program";
            return unusable;
        }
        if (mode == Mode::ReadOnly) return file.string() + " can only be read";
        return {};
    }

    // Runs a write statement. Damage found on the way replaces the store and the write is
    // tried once more on the new one. Returns the reason when it did not reach the disk.
    template <class Bind>
    std::string Write(Statement Impl::*which, Bind bind) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string refusal = WriteRefusal();
            if (!refusal.empty() || mode == Mode::Memory) return refusal;
            sqlite3_stmt* s = (this->*which).get();
            std::string problem;
            int rc;
            {
                StatementUse use(s);
                bind(s);
                rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) problem = Error();
            }
            if (rc == SQLITE_DONE) return {};
            if (IsBusy(rc)) return file.string() + " is locked by another program (" + problem + ")";
            if (!IsDamage(rc) || attempt == 1) return problem;
            Replace(problem);
        }
        return "the store is damaged";
    }

    // Keeps the outcome of a write: on failure the value stays in memory for this run.
    bool Kept(std::string_view key, std::optional<Stored> value, std::string refusal) {
        lastError = std::move(refusal);
        bool stored = lastError.empty();
        if (stored && mode != Mode::Memory) {
            unsaved.erase(std::string(key));
            return true;
        }
        unsaved[std::string(key)] = std::move(value);
        if (!stored) LogError("preferences: \"" + std::string(key) + "\" could not be saved (" + lastError + "); it is kept for this run only");
        return stored;
    }

    std::optional<Stored> Read(std::string_view key) {
        if (auto it = unsaved.find(key); it != unsaved.end()) return it->second;
        if (clearedInMemory || !Ready() || !select) return std::nullopt;
        for (int attempt = 0; attempt < 2; ++attempt) {
            sqlite3_stmt* s = select.get();
            int rc;
            std::string problem;
            {
                StatementUse use(s);
                sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(s);
                if (rc == SQLITE_ROW) {
                    Stored v;
                    v.kind = static_cast<Kind>(sqlite3_column_int(s, 0));
                    v.storageClass = sqlite3_column_type(s, 1);
                    v.integer = sqlite3_column_int64(s, 1);
                    v.real = sqlite3_column_double(s, 1);
                    if (v.storageClass == SQLITE_TEXT) {
                        auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                        v.text.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
                    }
                    return v;
                }
                if (rc != SQLITE_DONE) problem = Error();
            }
            if (rc == SQLITE_DONE) return std::nullopt;
            if (!IsDamage(rc) || attempt == 1) {
                LogError("preferences: reading \"" + std::string(key) + "\" failed: " + problem);
                return std::nullopt;
            }
            Replace(problem);  // the statement was reset above, before its database goes
            if (!Ready() || !select) return std::nullopt;
        }
        return std::nullopt;
    }

    static void Malformed(std::string_view key) {
        LogWarning("preferences: the stored value of \"" + std::string(key) + "\" has an unexpected form; the default is used");
    }
};

PreferenceStore::PreferenceStore(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
    : impl(std::make_unique<Impl>()) {
    impl->file = std::move(file);
    impl->busyTimeout = busyTimeout;
    impl->Open();
}

std::unique_ptr<PreferenceStore> PreferenceStore::Unavailable(std::string reason) {
    auto store = std::make_unique<PreferenceStore>(std::filesystem::path{});
    store->impl->mode = Impl::Mode::Unusable;
    store->impl->unusable = std::move(reason);
    return store;
}

PreferenceStore::~PreferenceStore() = default;

const std::filesystem::path& PreferenceStore::File() const { return impl->file; }
bool PreferenceStore::IsPersistent() const { return impl->mode != Impl::Mode::Memory && impl->mode != Impl::Mode::Unusable; }
bool PreferenceStore::IsReadOnly() const { return impl->mode == Impl::Mode::ReadOnly; }
const std::string& PreferenceStore::LastError() const { return impl->lastError; }

int PreferenceStore::GetInt(std::string_view key, int defaultValue) {
    auto v = impl->Read(key);
    if (!v || v->kind != Kind::Int) return defaultValue;
    if (v->storageClass != SQLITE_INTEGER || v->integer < std::numeric_limits<int>::min() ||
        v->integer > std::numeric_limits<int>::max()) {
        Impl::Malformed(key);
        return defaultValue;
    }
    return static_cast<int>(v->integer);
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) {
    auto v = impl->Read(key);
    if (!v || v->kind != Kind::Float) return defaultValue;
    // SQLite stores a NaN as NULL.
    if (v->storageClass == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
    if (v->storageClass != SQLITE_FLOAT && v->storageClass != SQLITE_INTEGER) {
        Impl::Malformed(key);
        return defaultValue;
    }
    return static_cast<float>(v->real);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) {
    auto v = impl->Read(key);
    if (!v || v->kind != Kind::String) return std::string(defaultValue);
    if (v->storageClass != SQLITE_TEXT) {
        Impl::Malformed(key);
        return std::string(defaultValue);
    }
    return std::move(v->text);
}

bool PreferenceStore::HasKey(std::string_view key) { return impl->Read(key).has_value(); }

namespace {
void BindKey(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

bool PreferenceStore::SetInt(std::string_view key, int value) {
    std::string refusal = impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
        sqlite3_bind_int(s, 3, value);
    });
    return impl->Kept(key, Stored{Kind::Int, SQLITE_INTEGER, value, 0, {}}, std::move(refusal));
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
    std::string refusal = impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
        sqlite3_bind_double(s, 3, static_cast<double>(value));
    });
    return impl->Kept(key, Stored{Kind::Float, SQLITE_FLOAT, 0, static_cast<double>(value), {}}, std::move(refusal));
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    std::string refusal = impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::String));
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
    return impl->Kept(key, Stored{Kind::String, SQLITE_TEXT, 0, 0, std::string(value)}, std::move(refusal));
}

bool PreferenceStore::DeleteKey(std::string_view key) {
    std::string refusal = impl->Write(&Impl::remove, [&](sqlite3_stmt* s) { BindKey(s, key); });
    return impl->Kept(key, std::nullopt, std::move(refusal));
}

bool PreferenceStore::DeleteAll() {
    std::string refusal = impl->Write(&Impl::removeAll, [](sqlite3_stmt*) {});
    impl->lastError = refusal;
    impl->unsaved.clear();
    if (refusal.empty()) {
        impl->clearedInMemory = false;
        return true;
    }
    impl->clearedInMemory = true;
    LogError("preferences: clearing every value could not be saved (" + refusal + "); the values are cleared for this run only");
    return false;
}

// --- The facade ---------------------------------------------------------------------------

namespace {

struct Current {
    std::unique_ptr<PreferenceStore> store;
    std::uint64_t runId = 0;
};
Current current;

}  // namespace

PreferenceStore& Preferences::Store() {
    // A new engine run may use another data directory; the store follows it.
    if (!current.store || current.runId != Engine::RunId()) {
        current.store.reset();
        try {
            current.store = std::make_unique<PreferenceStore>(Paths::DataDirectory() / FILE_NAME);
        } catch (const std::exception& e) {
            LogError(std::string("preferences: ") + e.what() + "; values are kept for this run only");
            current.store = PreferenceStore::Unavailable(e.what());
        }
        current.runId = Engine::RunId();
    }
    return *current.store;
}

int Preferences::GetInt(std::string_view key, int defaultValue) { return Store().GetInt(key, defaultValue); }
float Preferences::GetFloat(std::string_view key, float defaultValue) { return Store().GetFloat(key, defaultValue); }
std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
    return Store().GetString(key, defaultValue);
}
bool Preferences::SetInt(std::string_view key, int value) { return Store().SetInt(key, value); }
bool Preferences::SetFloat(std::string_view key, float value) { return Store().SetFloat(key, value); }
bool Preferences::SetString(std::string_view key, std::string_view value) { return Store().SetString(key, value); }
bool Preferences::HasKey(std::string_view key) { return Store().HasKey(key); }
bool Preferences::DeleteKey(std::string_view key) { return Store().DeleteKey(key); }
bool Preferences::DeleteAll() { return Store().DeleteAll(); }

}  // namespace engine
