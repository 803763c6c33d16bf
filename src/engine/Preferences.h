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
// with full synchronisation. A store that cannot be read or written as a preferences
// store (not a database, damaged, a foreign layout, read-only) is renamed to
// "<file>.corrupt-<UTC time>" and replaced by an empty one, with an error in the log; when
// even that fails, the values are kept in memory for this run only. Nothing here throws
// for a bad store, and a stored value of an unexpected form reads as the default.
//
// Threading: main thread only. A PreferenceStore belongs to the thread that uses it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// One preferences file. The Preferences facade below keeps the one of the data directory;
// tests and tools may open their own.
class PreferenceStore {
public:
    // Opens (or creates) the store in `file`; an empty path keeps the values in memory.
    explicit PreferenceStore(std::filesystem::path file);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0);
    float GetFloat(std::string_view key, float defaultValue = 0.0f);
    std::string GetString(std::string_view key, std::string_view defaultValue = {});

    // Each returns true when the value is stored durably (false: logged and not stored).
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key);
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    const std::filesystem::path& File() const;
    // False when the values live in memory only (by request, or because no file could be used).
    bool IsPersistent() const;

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
