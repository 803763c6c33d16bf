// The preferences store: small values kept across runs under string keys.
//
//     engine::Preferences::SetInt("vl.ads.appodealgdpg", 1);
//     if (engine::Preferences::HasKey("vl.chat.nick")) nick = engine::Preferences::GetString("vl.chat.nick");
//
// Values are 32-bit integers, floats or UTF-8 strings (any bytes are kept as they are).
// Each key holds one value of one type; setting a key with another type replaces both.
// Reading a key with a getter of another type than the stored one yields the getter's
// default value (the key still counts for HasKey); so does reading a missing key.
// A float NaN is kept as NaN.
//
// The values live in an SQLite file, preferences.sqlite in the data directory (Paths.h).
// Every write is durable when the call returns: each one is its own transaction, committed
// with full synchronisation, so two programs on one data directory may share the file (the
// last write wins, and neither loses what the other stored).
//
// Nothing stored is thrown away because it cannot be used right now:
//   - only a store that SQLite reports as damaged (not a database, a damaged page, a failed
//     integrity check) is renamed to "<file>.corrupt-<UTC time>" and replaced by an empty one;
//   - a store locked by another program is waited for (BUSY_TIMEOUT) and tried again at
//     the next use;
//   - a read-only file or directory is read, with a warning, and every write fails;
//   - a store of a layout this version does not know is left as it is, unused.
// A write that did not reach the disk returns false and says why (LastError, and the log);
// its value is kept in memory, so the rest of this run reads it. Nothing here throws for a
// bad store, and a stored value of an unexpected form reads as the default.
//
// Threading: main thread only. A PreferenceStore belongs to the thread that uses it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// One preferences file. The Preferences facade below keeps the one of the data directory;
// tests and tools may open their own.
class PreferenceStore {
public:
    // How long one use waits for another program's lock before it gives up.
    static constexpr std::chrono::milliseconds BUSY_TIMEOUT{3000};

    // Opens (or creates) the store in `file`; an empty path keeps the values in memory (and
    // a write then counts as stored).
    explicit PreferenceStore(std::filesystem::path file, std::chrono::milliseconds busyTimeout = BUSY_TIMEOUT);
    // A store without a file, because none can be used: writes fail with `reason`.
    static std::unique_ptr<PreferenceStore> Unavailable(std::string reason);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0);
    float GetFloat(std::string_view key, float defaultValue = 0.0f);
    std::string GetString(std::string_view key, std::string_view defaultValue = {});

    // Each returns true when the value is stored durably; false (with LastError) when it
    // is only kept for this run.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    const std::filesystem::path& File() const;
    // False when no file is used: by request, or because none could be opened or made.
    bool IsPersistent() const;
    // True when the file is used for reading only (read-only file or directory).
    bool IsReadOnly() const;
    // Why the last write did not reach the disk; empty after one that did.
    const std::string& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The store of the running engine's data directory, opened on first use in each run.
class Preferences {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();

    static PreferenceStore& Store();
    // The file name inside the data directory.
    static constexpr const char* FILE_NAME = "preferences.sqlite";
};

}  // namespace engine
