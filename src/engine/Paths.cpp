/*
 * Works out the application's data directory and makes sure it exists before handing it out.
 * DataDirectory prefers the running engine's option and otherwise asks DefaultDataDirectory, which
 * goes by the environment or the password database; either result passes through Ensure, which
 * creates it or throws. Nothing is cached, so each call checks the disk again.
 */
#include "engine/Paths.h"

#include "engine/Engine.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

constexpr const char* APP_DIRECTORY_NAME = "vellor";

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // HOME may be unset for services; the password database still knows the account.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account also returns 0 but leaves found null, so both are tested. pw_dir points
    // into buffer; the returned path copies it before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path Ensure(const std::filesystem::path& directory) {
    std::error_code error;
    // The bool result is ignored because it is false for a directory that already exists; error
    // and is_directory decide.
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory, error))
        throw std::runtime_error("cannot create the data directory " + directory.string() +
                                 (error ? ": " + error.message() : std::string(": not a directory")));
    return directory;
}

}  // namespace

std::filesystem::path Paths::DefaultDataDirectory() {
    // The XDG rules ignore relative values of XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        std::filesystem::path base(xdg);
        if (base.is_absolute()) return base / APP_DIRECTORY_NAME;
    }
    std::filesystem::path home = HomeDirectory();
    if (home.empty()) throw std::runtime_error("no data directory: neither XDG_DATA_HOME nor a home directory is set");
    return home / ".local" / "share" / APP_DIRECTORY_NAME;
}

std::filesystem::path Paths::DataDirectory() {
    if (Engine* engine = Engine::TryCurrent(); engine && !engine->Options().dataDirectory.empty())
        return Ensure(engine->Options().dataDirectory);
    return Ensure(DefaultDataDirectory());
}

std::filesystem::path Paths::DataSubdirectory(const std::filesystem::path& name) {
    // Pass a relative name: with an absolute one, operator/ drops the data directory from the
    // result.
    return Ensure(DataDirectory() / name);
}

}  // namespace engine
