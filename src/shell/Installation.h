// Where an installed or a freshly built vellor finds the guide it ships with.
//
// An installed program (bin/vellor) keeps its guide in ../share/vellor/resources beside
// its own binary, wherever the tree was installed or unpacked; a program run from its build
// tree uses the source tree's resources/ that it was built from.
//
// Threading: any thread (it reads /proc/self/exe and the file system).
#pragma once

#include <filesystem>

namespace shell {

// The shipped guide's folder: the installed one when the binary sits in an installed tree,
// otherwise the build's source folder.
std::filesystem::path ShippedResourcesDirectory();

}  // namespace shell
