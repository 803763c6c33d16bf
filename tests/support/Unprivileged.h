// Runs programs of this build as a user whom file permissions bind, also when the tests run
// as root (as CI does), so that a read-only file or directory really is one for them.
//
//     std::filesystem::path dir = vtest::SharedTempDirectory("vellor-ro");
//     auto argv = vtest::Unprivileged(dir, VELLOR_BINARY);   // {"/usr/bin/setpriv", ..., "<binary>"}
//     argv.push_back("--data-dir"); ...
//
// Threading: test code only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vtest {

// A new directory in /tmp that every user may enter (the build tree may sit under a
// private home directory); the caller removes it.
std::filesystem::path SharedTempDirectory(const char* prefix);

// The command line start that runs `program` unprivileged: as root, setpriv to uid/gid
// 65534 and a copy of the program in `sharedDirectory` when that user cannot reach the
// original; otherwise the program as it is.
std::vector<std::string> Unprivileged(const std::filesystem::path& sharedDirectory, const std::filesystem::path& program);

}  // namespace vtest
