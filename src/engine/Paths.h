// Where the application keeps its own files: the data directory.
//
//     std::filesystem::path prefs = engine::Paths::DataDirectory() / "preferences.sqlite";
//
// The data directory is, in this order of precedence:
//   1. EngineOptions::dataDirectory of the running engine (the shell's --data-dir);
//   2. $XDG_DATA_HOME/vellor/ when XDG_DATA_HOME is an absolute path;
//   3. ~/.local/share/vellor/ (the home directory from $HOME, else the password database).
// DataDirectory() creates it (and its parents) when it does not exist yet, so callers may
// open files in it at once. It fails with a std::runtime_error naming the directory when
// the directory cannot be made, or when no home directory is known.
//
// Threading: safe to call from any thread (it reads the options of the running engine,
// which do not change while it runs).
#pragma once

#include <filesystem>

namespace engine {

class Paths {
public:
    // The data directory, created on use.
    static std::filesystem::path DataDirectory();
    // A subdirectory of the data directory ("crash-reports"), created on use.
    static std::filesystem::path DataSubdirectory(const std::filesystem::path& name);
    // Where the data directory is when no engine option overrides it (not created).
    static std::filesystem::path DefaultDataDirectory();
};

}  // namespace engine
