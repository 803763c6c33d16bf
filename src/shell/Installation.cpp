/*
 * Locates the shipped resources from the running binary's own path, falling back to the folder
 * compiled in.
 */
#include "shell/Installation.h"

#include <system_error>

#ifndef VELLOR_DEFAULT_RESOURCES
#define VELLOR_DEFAULT_RESOURCES "resources"
#endif

namespace shell {

std::filesystem::path ShippedResourcesDirectory() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // /opt/v/bin/vellor leads to /opt/v/share/vellor/resources. The settings file must exist
    // there; a failed link or lookup sets `error` rather than throwing and ends in the fallback.
    if (!error) {
        // The install rules put the guide at share/vellor/resources beside bin/.
        const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "vellor" / "resources";
        if (std::filesystem::is_regular_file(installed / "AppSettings.yaml", error))
            return installed.lexically_normal();
    }
    return VELLOR_DEFAULT_RESOURCES;
}

}  // namespace shell
