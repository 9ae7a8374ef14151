#include "io/platform/folder_identity.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace adif2trovak {

std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::string below;
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return std::nullopt;
            }
            return FolderIdentity{static_cast<std::uint64_t>(info.st_dev),
                                  static_cast<std::uint64_t>(info.st_ino), below};
        }
        // Only a missing name is one that an export will make; "." and ".." below a missing
        // folder cannot be followed before it exists.
        const auto name = path.filename();
        if (errno != ENOENT || name.empty() || name == "." || name == ".." ||
            path == path.parent_path()) {
            return std::nullopt;
        }
        below = below.empty() ? name.string() : name.string() + "/" + below;
        path = path.parent_path();
    }
}

} // namespace adif2trovak
