// `vellor new DIR`: writes a small guide to start from — the settings, a catalogue of two
// sections and three pages, and a picture — that runs (`vellor --resources DIR`) and checks
// clean (`vellor check DIR`) as it is. Its files carry comments that point to the docs.
//
// An existing DIR must be empty: nothing of an author's is ever overwritten.
//
// Threading: any; writes files only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// Writes the starter guide; the error, or none.
std::optional<std::string> WriteStarterGuide(const std::filesystem::path& directory);

// The command: `args` are the arguments after "new". Exit status 0, or 2 with a message.
int RunNew(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace shell
