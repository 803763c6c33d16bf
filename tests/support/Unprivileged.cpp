/*
 * Builds the start of a command line that, under root, drops to uid and gid 65534 through setpriv,
 * once the program is known to be reachable by that user or has been linked or copied into a
 * shared directory.
 */
#include "support/Unprivileged.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vtest {

namespace {

// Whether a user who is neither owner nor in the group can run `file`: every directory on
// the way must let others through.
bool OthersReach(const std::filesystem::path& file) {
    std::filesystem::path absolute = std::filesystem::absolute(file);
    for (std::filesystem::path p = absolute.parent_path(); p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    }
    struct stat st {};
    return ::stat(absolute.c_str(), &st) == 0 && (st.st_mode & S_IXOTH);
}

}  // namespace

std::filesystem::path SharedTempDirectory(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp fills in the X's within the string itself, so afterwards `pattern` is the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    // mkdtemp creates the directory with mode 0700, which would stop the unprivileged user at its
    // door.
    std::filesystem::permissions(pattern, std::filesystem::perms(0755));
    return pattern;
}

std::vector<std::string> Unprivileged(const std::filesystem::path& sharedDirectory, const std::filesystem::path& program) {
    if (::geteuid() != 0) return {program.string()};
    std::filesystem::path reachable = program;
    if (!OthersReach(program)) {
        reachable = sharedDirectory / program.filename();
        // Taking the error as a value lets a failed link, for example across file systems, fall
        // through to a full copy instead of throwing.
        std::error_code error;
        std::filesystem::create_hard_link(program, reachable, error);
        if (error) std::filesystem::copy_file(program, reachable, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(reachable, std::filesystem::perms(0755));
    }
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", reachable.string()};
}

}  // namespace vtest
