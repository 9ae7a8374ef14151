// The parts of the file-system seam that every platform shares: what the standard library
// answers alike everywhere.

#include "io/platform/file_system.hpp"

#include "io/text/ascii.hpp"

#include <system_error>

namespace adif2trovak {

bool hasTxtExtension(std::string_view name) {
    return endsWithNoCase(name, ".txt");
}

bool liesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    const auto real = std::filesystem::canonical(file, error);
    if (error) {
        return false;
    }
    return std::filesystem::equivalent(real.parent_path(), folder, error) && !error;
}

} // namespace adif2trovak
