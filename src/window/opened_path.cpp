#include "window/opened_path.hpp"

#include <system_error>

namespace adif2trovak {

OpenedPath openedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    if (!absolute.has_filename() || std::filesystem::is_directory(absolute, error)) {
        return {absolute, std::nullopt};
    }
    return {absolute.parent_path(), absolute};
}

} // namespace adif2trovak
