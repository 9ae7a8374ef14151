// The parts of the file-system seam that every platform shares: what the standard library
// answers alike everywhere.

#include "io/file_system.hpp"

#include <system_error>

namespace adif2trovak {

bool hasTxtExtension(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    constexpr std::string_view kTxt = ".txt";
    for (std::size_t i = 0; i < kTxt.size(); ++i) {
        const char c = name[name.size() - kTxt.size() + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kTxt[i]) {
            return false;
        }
    }
    return true;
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
