// The parts of the file-system seam that every platform shares: what the standard library
// answers alike everywhere.

#include "io/file_system.hpp"

#include "io/ascii.hpp"
#include "io/code_page.hpp"

#include <cerrno>
#include <system_error>

namespace adif2trovak {

namespace {
// The reason of a failed standard-library call, as the seam gives reasons.
bool failed(const std::error_code& error) {
    // Puts the reason in errno, where the seam's callers look for it, and returns false so that a
    // call reads `!error || failed(error)`.
    errno = error.value();
    return false;
}
} // namespace

bool FileSystem::listFolder(const std::filesystem::path& folder,
                            std::vector<FolderEntry>& entries) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A failed open or step sets `error` and ends the loop; entries read before it stay in
    // `entries`.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        // is_directory follows links, so the link test keeps a link to a folder from counting as
        // one; an error leaves it not a folder.
        const bool isFolder = it->is_directory(kind) && !it->is_symlink(kind);
        entries.push_back({pathUtf8(it->path().filename()), isFolder});
    }
    return !error || failed(error);
}

bool FileSystem::replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error || failed(error);
}

bool FileSystem::linkFile(const std::filesystem::path& existing,
                          const std::filesystem::path& name) {
    std::error_code error;
    std::filesystem::create_hard_link(existing, name, error);
    return !error || failed(error);
}

bool FileSystem::removeFile(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder is removed as a link while a
    // real folder gives EISDIR.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
        return failed(std::make_error_code(std::errc::is_a_directory));
    }
    // remove returns false without an error when nothing had the name, reported as ENOENT.
    if (!std::filesystem::remove(path, error)) {
        return failed(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return true;
}

bool hasTxtExtension(std::string_view name) {
    return endsWithNoCase(name, ".txt");
}

bool liesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    // canonical follows every link and fails on a missing file, which counts as not lying in the
    // folder.
    const auto real = std::filesystem::canonical(file, error);
    if (error) {
        return false;
    }
    return std::filesystem::equivalent(real.parent_path(), folder, error) && !error;
}

} // namespace adif2trovak
