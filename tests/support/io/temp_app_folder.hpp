#pragma once

// A temporary app folder for tests that touch the disk, and what a test reads back from it.

#include "io/text/code_page.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace adif2trovak::testing_support {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempAppFolder {
public:
    TempAppFolder() {
        std::random_device device;
        m_path = std::filesystem::temp_directory_path() /
                 ("adif2trovak-test-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(m_path);
    }
    ~TempAppFolder() {
        std::error_code error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(m_path, error);
    }
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    /// Writes `bytes` to the file `name` (UTF-8) below the folder, creating folders on the way.
    void write(const std::string& name, const std::string& bytes) const {
        const auto file = m_path / utf8Path(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }

private:
    std::filesystem::path m_path;
};

/// The bytes of a file, or "<missing>".
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// The names (UTF-8) of the regular files in a folder, sorted; empty when the folder is missing.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(pathUtf8(item.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace adif2trovak::testing_support
