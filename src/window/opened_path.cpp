/*
 * Makes the path absolute; a path with no file name or naming a directory becomes the app folder,
 * anything else the file with its parent as folder.
 */
#include "window/opened_path.hpp"

#include "io/platform/file_system.hpp"

#include <system_error>

namespace adif2trovak {

OpenedPath openedPath(const std::filesystem::path& path) {
    // A device path ("\\?\C:\...") stays whole.
    const std::filesystem::path absolute = absolutePath(path);
    // With an error code, is_directory returns false instead of throwing, so a missing or
    // unreadable path is taken as a file.
    std::error_code error;
    if (!absolute.has_filename() || std::filesystem::is_directory(absolute, error)) {
        return {absolute, std::nullopt};
    }
    return {absolute.parent_path(), absolute};
}

} // namespace adif2trovak
