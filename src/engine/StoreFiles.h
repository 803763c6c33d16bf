// What the SQLite stores of the data directory share about their files.
//
//     if (IsStoreDamage(rc)) aside = MoveDamagedStoreAside(file);   // "<file>.corrupt-<UTC time>"
//
// Threading: plain functions; each works on the file it is given.
#pragma once

#include <filesystem>

namespace engine {

// True for the SQLite result codes that say the file itself is damaged (not a database, a
// damaged page). A lock, a full disk, a read-only file or a missing permission say nothing
// about what is stored, so they never count.
bool IsStoreDamage(int sqliteResult);

// Renames a damaged `file` (and the journal files SQLite may keep next to it) to
// "<file>.corrupt-<UTC time>", kept for inspection. Returns the new name, or an empty path
// when it could not be moved.
std::filesystem::path MoveDamagedStoreAside(const std::filesystem::path& file);

}  // namespace engine
