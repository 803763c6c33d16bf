#include "engine/Preferences.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <system_error>

namespace engine {

namespace {

// The stored type of a value, in the `kind` column.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

constexpr int BUSY_TIMEOUT_MS = 2000;  // another process of ours may hold the file briefly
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

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string UtcStamp() {
    // A name for the moved-aside file, not a timing decision, so the wall clock is right here.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Renames `file` (and the journal files SQLite may keep next to it) out of the way. Returns
// the new name of the store, or an empty path when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file) {
    std::string suffix = ".corrupt-" + UtcStamp();
    std::error_code error;
    std::filesystem::path target = file.string() + suffix;
    for (int n = 2; std::filesystem::exists(target, error) && n < 100; ++n)
        target = file.string() + suffix + "-" + std::to_string(n);
    std::filesystem::rename(file, target, error);
    if (error) return {};
    // A journal left beside the replacement would be played into the new, empty store.
    for (const char* sibling : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = file.string() + sibling;
        if (std::filesystem::exists(side, error))
            std::filesystem::rename(side, target.string() + sibling, error);
    }
    return target;
}

}  // namespace

struct PreferenceStore::Impl {
    std::filesystem::path file;
    sqlite3* db = nullptr;
    bool persistent = false;
    Statement select, upsert, remove, removeAll;

    ~Impl() { Close(); }

    void Close() {
        select.reset();
        upsert.reset();
        remove.reset();
        removeAll.reset();
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    Statement Prepare(const char* sql, std::string& problem) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            problem = Error();
            return {};
        }
        return Statement(s);
    }

    // Opens `path` as a store; returns why it cannot serve as one, or an empty text.
    std::string TryOpen(const std::string& path) {
        Close();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string problem = Error();
            Close();
            return problem;
        }
        sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
        if (sqlite3_db_readonly(db, "main") == 1) return "the file is read-only";

        // A file that is no database fails here, at the first read.
        std::string problem;
        if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) return Error();
        Statement check = Prepare("PRAGMA quick_check", problem);
        if (!check) return problem;
        int rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return Error();
        const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
        std::string result = verdict ? reinterpret_cast<const char*>(verdict) : "";
        if (result != "ok") {
            // The verdict lists every damaged page; the first lines are enough for the log.
            std::replace(result.begin(), result.end(), '\n', ' ');
            if (result.size() > MAX_VERDICT_CHARS) result = result.substr(0, MAX_VERDICT_CHARS) + "...";
            return "integrity check failed: " + result;
        }
        check.reset();

        if (sqlite3_exec(db, SCHEMA, nullptr, nullptr, nullptr) != SQLITE_OK) return Error();
        // A table of this name with another layout makes one of these fail.
        select = Prepare("SELECT kind, value FROM preferences WHERE key = ?1", problem);
        upsert = Prepare(
            "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
            problem);
        remove = Prepare("DELETE FROM preferences WHERE key = ?1", problem);
        removeAll = Prepare("DELETE FROM preferences", problem);
        if (!select || !upsert || !remove || !removeAll) return "unexpected layout: " + problem;
        return {};
    }

    void OpenMemory(const std::string& why) {
        persistent = false;
        std::string problem = TryOpen(":memory:");
        if (!problem.empty()) LogError("preferences: cannot keep values even in memory: " + problem);
        if (!why.empty())
            LogError("preferences: " + why + "; values are kept in memory and will not survive this run");
    }

    void Open() {
        if (file.empty()) return OpenMemory({});
        std::string problem = TryOpen(file.string());
        if (problem.empty()) {
            persistent = true;
            return;
        }
        Replace(problem);
    }

    // The store at `file` is unusable: keep it aside for inspection and start an empty one.
    void Replace(const std::string& problem) {
        Close();
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return OpenMemory("cannot create " + file.string() + ": " + problem);
        std::filesystem::path aside = MoveAside(file);
        if (aside.empty())
            return OpenMemory("the store " + file.string() + " is unusable (" + problem + ") and cannot be moved aside");
        LogError("preferences: the store " + file.string() + " is unusable (" + problem + "); it was moved to " +
                 aside.string() + " and replaced by an empty store");
        std::string again = TryOpen(file.string());
        if (!again.empty()) return OpenMemory("cannot create " + file.string() + ": " + again);
        persistent = true;
    }

    // Runs a write statement; damage found on the way replaces the store and the write is
    // tried once more on the new one.
    template <class Bind>
    bool Write(Statement Impl::*which, Bind bind) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sqlite3_stmt* s = (this->*which).get();
            if (!s) return false;
            int rc;
            std::string problem;
            {
                StatementUse use(s);
                bind(s);
                rc = sqlite3_step(s);
                if (rc != SQLITE_DONE) problem = Error();
            }
            if (rc == SQLITE_DONE) return true;
            if (!IsDamage(rc) || !persistent || attempt == 1) {
                LogError("preferences: a write failed: " + problem);
                return false;
            }
            Replace(problem);
        }
        return false;
    }

    struct Stored {
        Kind kind = Kind::Int;
        int storageClass = SQLITE_NULL;
        sqlite3_int64 integer = 0;
        double real = 0;
        std::string text;
    };

    std::optional<Stored> Read(std::string_view key) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            sqlite3_stmt* s = select.get();
            if (!s) return std::nullopt;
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
            if (!IsDamage(rc) || !persistent || attempt == 1) {
                LogError("preferences: a read failed: " + problem);
                return std::nullopt;
            }
            Replace(problem);  // the statement was reset above, before its database goes
        }
        return std::nullopt;
    }

    static void Malformed(std::string_view key) {
        LogWarning("preferences: the stored value of \"" + std::string(key) + "\" has an unexpected form; the default is used");
    }
};

PreferenceStore::PreferenceStore(std::filesystem::path file) : impl(std::make_unique<Impl>()) {
    impl->file = std::move(file);
    impl->Open();
}

PreferenceStore::~PreferenceStore() = default;

const std::filesystem::path& PreferenceStore::File() const { return impl->file; }
bool PreferenceStore::IsPersistent() const { return impl->persistent; }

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
    return impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
        sqlite3_bind_int(s, 3, value);
    });
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
    return impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
        sqlite3_bind_double(s, 3, static_cast<double>(value));
    });
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    return impl->Write(&Impl::upsert, [&](sqlite3_stmt* s) {
        BindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::String));
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

bool PreferenceStore::DeleteKey(std::string_view key) {
    return impl->Write(&Impl::remove, [&](sqlite3_stmt* s) { BindKey(s, key); });
}

bool PreferenceStore::DeleteAll() {
    return impl->Write(&Impl::removeAll, [](sqlite3_stmt*) {});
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
        std::filesystem::path file;
        try {
            file = Paths::DataDirectory() / FILE_NAME;
        } catch (const std::exception& e) {
            LogError(std::string("preferences: ") + e.what());
        }
        current.store = std::make_unique<PreferenceStore>(file);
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
