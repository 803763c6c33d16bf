#include "engine/StoreFiles.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <string>
#include <system_error>

namespace engine {

bool IsStoreDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

namespace {

std::string UtcStamp() {
    // A name for the moved-aside file, not a timing decision, so the wall clock is right here.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

std::filesystem::path MoveDamagedStoreAside(const std::filesystem::path& file) {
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

}  // namespace engine
